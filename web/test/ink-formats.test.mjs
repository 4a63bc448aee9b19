// SPDX-License-Identifier: Apache-2.0
// JSON ink, fitting into range and the writers. InkML reading needs a DOM
// parser and is tested in the browser (test/browser/).
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { fitToRange, InkError, parseInk, parseJsonInk, parseUnipen, writeJson } from '../ink-formats.js';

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
      const { strokes, truth } = parseJsonInk(c.text);
      assert.deepEqual({ strokes, truth }, { strokes: c.strokes, truth: c.truth });
    });
  }

  const bad = [
    { name: 'malformed JSON', text: '{"strokes": [', message: /malformed JSON/ },
    { name: 'an array at the top', text: '[[1, 2]]', message: /must be an object/ },
    { name: 'neither strokes nor points', text: '{"ink": []}', message: /exactly one of "strokes" and "points"/ },
    { name: 'both strokes and points', text: '{"strokes": [[[1, 1]]], "points": [[1, 1, 64]]}', message: /exactly one of/ },
    { name: 'strokes that are no list', text: '{"strokes": {"0": []}}', message: /\/strokes: must be an array/ },
    { name: 'a flag of two characters', text: '{"points": [[1, 1, "@@"]]}', message: /\/points\/0\/2: a flag is one character/ },
    { name: 'a flag beyond a byte', text: '{"points": [[1, 1, 320]]}', message: /\/points\/0\/2/ },
    // One character, but not one byte: its low byte would be '@'.
    { name: 'a flag character beyond a byte', text: '{"points": [[1, 1, "\\u0140"], [2, 2, 64]]}', message: /\/points\/0\/2: a flag is one character/ },
    { name: 'a flag character beyond ASCII', text: '{"points": [[1, 1, "\\u00e9"], [2, 2, 64]]}', message: /\/points\/0\/2/ },
    { name: 'a point with four values', text: '{"points": [[1, 1, 64, 0]]}', message: /\/points\/0: a point must be \[x, y, flag\]/ },
    { name: 'no stroke', text: '{"strokes": []}', message: /no stroke/ },
    { name: 'an empty stroke', text: '{"strokes": [[[1, 1]], []]}', message: /\/strokes\/1: stroke has no points/ },
    { name: 'a point with one coordinate', text: '{"strokes": [[[1, 1], [5]]]}', message: /\/strokes\/0\/1: a point must be \[x, y\]/ },
    { name: 'a string coordinate', text: '{"strokes": [[[1, "2"]]]}', message: /\/strokes\/0\/0\/1/ },
    { name: 'points without flags', text: '{"points": [[1, 1], [2, 2]]}', message: /\/points\/0: a point must be \[x, y, flag\]/ },
    { name: 'truth not starting at 0', text: '{"strokes": [[[1, 1], [2, 2]]], "char_starts": [1]}', message: /char_starts/ },
    { name: 'truth past the points', text: '{"strokes": [[[1, 1], [2, 2]]], "char_starts": [0, 2]}', message: /\/char_starts\/1: start 2 is past the last point 1/ },
    { name: 'stroke_chars with a gap', text: '{"strokes": [[[1, 1]], [[2, 2]], [[3, 3]]], "stroke_chars": [0, 2, 2]}', message: /character 1 has no stroke/ },
  ];
  for (const c of bad) {
    it(`rejects ${c.name}`, () => {
      assert.throws(() => parseJsonInk(c.text), (error) => error instanceof InkError && c.message.test(error.message));
    });
  }

  it('names the file in errors and refuses an empty one', () => {
    assert.throws(() => parseInk('  \n', 'line.json'), /line\.json: empty file/);
    assert.throws(() => parseInk('{"strokes": 3}', 'line.json'), /^InkError: line\.json: /);
  });

  it('round-trips through writeJson', () => {
    const strokes = [[[10, 10], [20, 20]], [[100, 10], [120, 30]]];
    assert.deepEqual(parseJsonInk(writeJson(strokes, [0, 2])), { strokes, truth: [0, 2], strokeChars: [0, 1], labels: null });
  });

  it('keeps stroke_chars truth, a late stroke with its character, and the labels', () => {
    const text = '{"strokes": [[[1, 1]], [[5, 1]], [[1, 0]]], "stroke_chars": [1, 0, 1], "char_labels": ["b", "a"]}';
    assert.deepEqual(parseJsonInk(text), {
      strokes: [[[1, 1]], [[5, 1]], [[1, 0]]], truth: [0, 1], strokeChars: [0, 1, 0], labels: ['a', 'b'],
    });
  });
});

describe('UNIPEN ink', () => {
  const head = '.VERSION 1.0\n.COORD X Y\n';
  const pen = (...blocks) => blocks.map((b) => `.PEN_DOWN\n${b}\n.PEN_UP\n`).join('');
  const good = [
    {
      name: 'strokes and truth in any order',
      text: `${head}${pen('10 10\n20 20', '30 5.5', '90 10')}.SEGMENT CHARACTER 2 ? "b"\n.SEGMENT CHARACTER 0-1 ? "a"\n`,
      result: { strokes: [[[10, 10], [20, 20]], [[30, 5.5]], [[90, 10]]], truth: [0, 3], strokeChars: [0, 0, 1], labels: ['a', 'b'] },
    },
    {
      name: 'channels in another order, point parts read as strokes',
      text: '.COORD T Y X\n.PEN_DOWN\n0 5 7\n1 6 8\n.PEN_UP\n.SEGMENT CHARACTER 0:0-0:1\n',
      result: { strokes: [[[7, 5], [8, 6]]], truth: [0], strokeChars: [0], labels: [''] },
    },
    { name: 'no segments', text: `${head}${pen('1 2\n3 4')}`, result: { strokes: [[[1, 2], [3, 4]]], truth: null, strokeChars: null, labels: null } },
    {
      name: 'pen-up movement ignored, CRLF lines',
      text: `${head}.PEN_UP\r\n50 50\r\n.PEN_DOWN\r\n1 2\r\n.PEN_UP\r\n`,
      result: { strokes: [[[1, 2]]], truth: null, strokeChars: null, labels: null },
    },
  ];
  for (const c of good) {
    it(`reads ${c.name}`, () => {
      assert.deepEqual(parseUnipen(c.text), c.result);
      assert.deepEqual(parseInk(c.text, 'line.unp'), c.result);
    });
  }
  const bad = [
    { name: '.PEN_DOWN before .COORD', text: '.PEN_DOWN\n1 2\n', message: /line 1: \.PEN_DOWN before any \.COORD/ },
    { name: 'a .COORD without Y', text: '.COORD X T\n', message: /\.COORD names no X and Y/ },
    { name: 'a value too many', text: `${head}${pen('1 2 3')}`, message: /line 4: has 3 values, \.COORD names 2/ },
    { name: 'a value that is no number', text: `${head}${pen('1 x')}`, message: /line 4: not a number: "x"/ },
    { name: 'an empty block', text: `${head}.PEN_DOWN\n.PEN_UP\n`, message: /line 4: \.PEN_DOWN block has no points/ },
    { name: 'a backwards list', text: `${head}${pen('1 1', '2 2')}.SEGMENT CHARACTER 1-0\n`, message: /bad delineation "1-0"/ },
    // Refused at once, not after counting to four billion.
    { name: 'a stroke that does not exist', text: `${head}${pen('1 1')}.SEGMENT CHARACTER 0-4000000000\n`, message: /names component 4000000000, which does not exist/ },
    { name: 'no strokes', text: head, message: /no stroke/ },
  ];
  for (const c of bad) {
    it(`rejects ${c.name}`, () => {
      assert.throws(() => parseInk(c.text, 'line.unp'), (error) => error instanceof InkError && /^line\.unp: /.test(error.message) && c.message.test(error.message));
    });
  }
});

describe('raw records', () => {
  it('reads .zpt bytes: int16 little-endian, a tail after the last @ dropped', () => {
    const bytes = Uint8Array.from([1, 0, 2, 0, 0, 0xff, 0xff, 0xfe, 0xff, 64, 9, 0, 9, 0, 0]);
    assert.deepEqual(parseInk(bytes, 'line.zpt'), { strokes: [[[1, 2], [-1, -2]]], truth: null, strokeChars: null, labels: null });
  });
});

describe('formats by name and content', () => {
  const strokes = [[[1, 2], [3, 4]]];
  const cases = [
    { name: 'a.inkml', text: '<ink xmlns="http://www.w3.org/2003/InkML"><trace>1 2, 3 4</trace></ink>', needsDom: true },
    { name: 'a.json', text: '{"strokes": [[[1, 2], [3, 4]]]}' },
    { name: 'a.unipen', text: '.COORD X Y\n.PEN_DOWN\n1 2\n3 4\n' },
    { name: 'no-extension', text: '.VERSION 1.0\n.COORD X Y\n.PEN_DOWN\n1 2\n3 4\n' },
    { name: 'no-extension', text: '{"strokes": [[[1, 2], [3, 4]]]}' },
  ];
  for (const c of cases.filter((k) => !k.needsDom)) {
    it(`reads ${c.name} starting ${JSON.stringify(c.text.slice(0, 6))}`, () => {
      assert.deepEqual(parseInk(c.text, c.name).strokes, strokes);
    });
  }
  const named = [
    { name: 'line.zpt', text: '\u0001\u0000\u0002\u0000@\u0001', message: /^line\.zpt: record 1 \(byte 5\): truncated/ },
    { name: 'notes.txt', text: 'ten ten', message: /^notes\.txt: not ink this page reads: InkML \(\.inkml\), JSON \(\.json\) or UNIPEN \(\.unp\)/ },
    // UNIPEN is read, not taken for broken JSON.
    { name: 'line.unp', text: '.COORD X Y\n.PEN_DOWN\n1 x\n', message: /^line\.unp: line 3: not a number/ },
  ];
  for (const c of named) {
    it(`names what is wrong with ${c.name}`, () => {
      assert.throws(() => parseInk(c.text, c.name), (error) => error instanceof InkError && c.message.test(error.message) && !/malformed JSON/.test(error.message));
    });
  }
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
