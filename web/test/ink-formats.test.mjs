// JSON ink, fitting into range and the writers. InkML reading needs a DOM
// parser and is tested in the browser (test/browser/).
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { fitToRange, InkError, parseInk, parseJsonInk, writeJson } from '../ink-formats.js';

describe('JSON ink', () => {
  const good = [
    {
      name: 'strokes',
      text: '{"strokes": [[[10, 10], [20, 20]], [[100, 10], [120, 30]]]}',
      strokes: [[[10, 10], [20, 20]], [[100, 10], [120, 30]]],
      truth: null,
    },
    {
      name: 'points with flags and truth',
      text: '{"points": [[10, 10, 0], [20, 20, 64], [100, 10, 0], [120, 30, "@"]], "char_starts": [0, 2]}',
      strokes: [[[10, 10], [20, 20]], [[100, 10], [120, 30]]],
      truth: [0, 2],
    },
    {
      name: 'points after the last end of stroke are dropped',
      text: '{"points": [[1, 1, 0], [2, 2, 64], [3, 3, 0]]}',
      strokes: [[[1, 1], [2, 2]]],
      truth: null,
    },
    {
      name: 'extra values after x and y are ignored',
      text: '{"strokes": [[[1, 2, 0.5, 17]]]}',
      strokes: [[[1, 2]]],
      truth: null,
    },
  ];
  for (const c of good) {
    it(`reads ${c.name}`, () => {
      assert.deepEqual(parseJsonInk(c.text), { strokes: c.strokes, truth: c.truth });
    });
  }

  const bad = [
    { name: 'malformed JSON', text: '{"strokes": [', message: /malformed JSON/ },
    { name: 'an array at the top', text: '[[1, 2]]', message: /must be an object/ },
    { name: 'neither strokes nor points', text: '{"ink": []}', message: /exactly one of "strokes" and "points"/ },
    { name: 'both strokes and points', text: '{"strokes": [[[1, 1]]], "points": [[1, 1, 64]]}', message: /exactly one of/ },
    { name: 'strokes that are no list', text: '{"strokes": {"0": []}}', message: /"strokes" must be a list/ },
    { name: 'a flag of two characters', text: '{"points": [[1, 1, "@@"]]}', message: /points\[0\]\[2\]: a flag is one character/ },
    { name: 'a flag beyond a byte', text: '{"points": [[1, 1, 320]]}', message: /points\[0\]\[2\]/ },
    { name: 'a point with four values', text: '{"points": [[1, 1, 64, 0]]}', message: /points\[0\]: expected \[x, y, flag\]/ },
    { name: 'no stroke', text: '{"strokes": []}', message: /no stroke/ },
    { name: 'an empty stroke', text: '{"strokes": [[[1, 1]], []]}', message: /strokes\[1\]/ },
    { name: 'a point with one coordinate', text: '{"strokes": [[[1, 1], [5]]]}', message: /strokes\[0\]\[1\]: expected \[x, y\]/ },
    { name: 'a string coordinate', text: '{"strokes": [[[1, "2"]]]}', message: /strokes\[0\]\[0\]\[1\]/ },
    { name: 'points without flags', text: '{"points": [[1, 1], [2, 2]]}', message: /points\[0\]: expected \[x, y, flag\]/ },
    { name: 'truth not starting at 0', text: '{"strokes": [[[1, 1], [2, 2]]], "char_starts": [1]}', message: /char_starts/ },
    { name: 'truth past the points', text: '{"strokes": [[[1, 1], [2, 2]]], "char_starts": [0, 2]}', message: /char_starts\[1\]/ },
  ];
  for (const c of bad) {
    it(`rejects ${c.name}`, () => {
      assert.throws(() => parseJsonInk(c.text), (error) => error instanceof InkError && c.message.test(error.message));
    });
  }

  it('names the file in errors and refuses an empty one', () => {
    assert.throws(() => parseInk('  \n', 'line.json'), /line\.json is empty/);
    assert.throws(() => parseInk('{"strokes": 3}', 'line.json'), /^InkError: line\.json: /);
  });

  it('round-trips through writeJson', () => {
    const strokes = [[[10, 10], [20, 20]], [[100, 10], [120, 30]]];
    assert.deepEqual(parseJsonInk(writeJson(strokes, [0, 2])), { strokes, truth: [0, 2] });
  });
});

describe('fitting into 0..2037', () => {
  const cases = [
    { name: 'ink in range stays as it is', strokes: [[[0, 0], [2037, 5]]], fitted: [[[0, 0], [2037, 5]]], transform: null },
    { name: 'negative ink is moved', strokes: [[[-10, -5], [10, 5]]], fitted: [[[0, 0], [20, 10]]], transform: { dx: 10, dy: 5, scale: 1 } },
    { name: 'decimal ink is rounded', strokes: [[[1.4, 2.6], [3.5, 4]]], fitted: [[[0, 0], [2, 1]]], transform: { dx: -1.4, dy: -2.6, scale: 1 } },
    {
      name: 'large ink is scaled down uniformly',
      strokes: [[[0, 0], [4074, 1000]]],
      fitted: [[[0, 0], [2037, 500]]],
      transform: { dx: -0, dy: -0, scale: 0.5 },
    },
  ];
  it('takes a line longer than the call stack', () => {
    const stroke = Array.from({ length: 300_000 }, (_, i) => [i % 5000, -(i % 7)]);
    const { strokes, transform } = fitToRange([stroke]);
    assert.equal(transform.scale, 2037 / 4999);
    assert.equal(strokes[0][4999][0], 2037);
    assert.ok(strokes[0].every(([x, y]) => x >= 0 && x <= 2037 && y >= 0 && y <= 2037));
  });

  for (const c of cases) {
    it(c.name, () => {
      const { strokes, transform } = fitToRange(c.strokes);
      assert.deepEqual(strokes, c.fitted);
      if (c.transform === null) assert.equal(transform, null);
      else {
        assert.ok(Math.abs(transform.dx - c.transform.dx) < 1e-9 && Math.abs(transform.dy - c.transform.dy) < 1e-9);
        assert.equal(transform.scale, c.transform.scale);
      }
    });
  }
});
