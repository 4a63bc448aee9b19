// SPDX-License-Identifier: Apache-2.0
// The JavaScript module against the WebAssembly build, on the inks of the
// core tests and on what the wrapper adds (packing, validation, memory).
// VARDELO_WASM names the module to test (default: web/vardelo.wasm).
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { describe, it, before } from 'node:test';

import * as module from '../vardelo.js';
import { characters, load, pointsFromStrokes, strokesFromPoints, END_OF_STROKE } from '../vardelo.js';

let vardelo;
before(async () => {
  vardelo = await load(process.env.VARDELO_WASM || undefined);
});

const inks = [
  {
    name: 'two strokes far apart',
    strokes: [[[10, 10], [20, 20], [30, 30]], [[100, 10], [110, 20], [120, 30]]],
    starts: [0, 3],
  },
  { name: 'one stroke', strokes: [[[10, 10], [20, 20], [30, 30]]], starts: [0] },
  { name: 'endpoint boxes share an edge', strokes: [[[10, 10], [30, 30]], [[30, 10], [50, 30]]], starts: [0] },
  { name: 'endpoint boxes one unit apart', strokes: [[[10, 10], [30, 30]], [[31, 10], [50, 30]]], starts: [0, 2] },
  { name: 'two vertical strokes close together', strokes: [[[10, 10], [10, 40]], [[20, 10], [20, 40]]], starts: [0] },
  {
    name: 'two pairs of vertical strokes',
    strokes: [[[10, 10], [10, 60]], [[30, 10], [30, 60]], [[70, 10], [70, 60]], [[90, 10], [90, 60]]],
    starts: [0, 4],
  },
  {
    // SplitChar2 would stop at 20 entries; the wrapper must not.
    name: 'more than twenty characters in a row',
    strokes: Array.from({ length: 25 }, (_, k) => [[k * 80 + 5, 10], [k * 80 + 25, 30]]),
    starts: Array.from({ length: 25 }, (_, k) => 2 * k),
  },
  {
    name: 'coordinates at both ends of the range',
    strokes: [[[0, 0], [20, 20]], [[2017, 2017], [2037, 2037]]],
    starts: [0, 2],
  },
];

describe('split', () => {
  for (const ink of inks) {
    it(ink.name, () => {
      assert.deepEqual(vardelo.split(pointsFromStrokes(ink.strokes)), ink.starts);
    });
  }

  it('ignores points after the last end of stroke', () => {
    const points = pointsFromStrokes(inks[0].strokes);
    assert.deepEqual(vardelo.split([...points, [500, 500, 0], [900, 40, 0]]), [0, 3]);
  });

  it('gives one character for ink without any end of stroke', () => {
    assert.deepEqual(vardelo.split([]), [0]);
    assert.deepEqual(vardelo.split([[10, 10, 0], [400, 10, 0]]), [0]);
  });

  it('accepts points as objects and flags as "@" or booleans', () => {
    const points = [
      { x: 10, y: 10 }, { x: 20, y: 20 }, { x: 30, y: 30, flag: '@' },
      [100, 10], [110, 20, false], [120, 30, true],
    ];
    assert.deepEqual(vardelo.split(points), [0, 3]);
  });
});

describe('sensitivity', () => {
  // Four short vertical strokes 20 apart: two characters when eager, one when reluctant.
  const row = pointsFromStrokes(Array.from({ length: 4 }, (_, k) => [[10 + 20 * k, 10], [10 + 20 * k, 50]]));
  const cases = [
    { sensitivity: 0, starts: [0, 4] },
    { sensitivity: 50, starts: [0, 4] },
    { sensitivity: 75, starts: [0] },
    { sensitivity: 100, starts: [0] },
    // Outside 0..100 and decimals are refused: tests/fixtures/cases/arguments.json.
  ];
  for (const c of cases) {
    it(`${c.sensitivity} gives ${JSON.stringify(c.starts)}`, () => {
      assert.deepEqual(vardelo.split(row, { sensitivity: c.sensitivity }), c.starts);
    });
  }

  it('belongs to the call: a call without one uses the default, not the last one set', () => {
    assert.deepEqual(vardelo.split(row, { sensitivity: 100 }), [0]);
    assert.deepEqual(vardelo.split(row), [0, 4]);
  });

  it('must be a number', () => {
    assert.throws(() => vardelo.split(row, { sensitivity: 'high' }), TypeError);
    assert.throws(() => vardelo.split(row, { sensitivity: NaN }), TypeError);
  });
});

describe('bad points', () => {
  const cases = [
    { name: 'negative x', points: [[-1, 10, END_OF_STROKE]], error: RangeError },
    { name: 'y past the range', points: [[10, 2038, END_OF_STROKE]], error: RangeError },
    // 40000 would wrap to a negative int16 if it were packed as given.
    { name: 'x beyond int16', points: [[40000, 10, END_OF_STROKE]], error: RangeError },
    { name: 'decimal coordinate', points: [[10.5, 10, END_OF_STROKE]], error: TypeError },
    { name: 'missing y', points: [[10]], error: TypeError },
    { name: 'flag beyond a byte', points: [[10, 10, 300]], error: TypeError },
    // U+0140's low byte is '@': cut down to a byte, it would end a stroke.
    { name: 'a flag character beyond a byte', points: [[10, 10, 0], [20, 20, '\u0140'], [30, 30, '@']], error: TypeError },
    { name: 'a flag of two characters', points: [[10, 10, '@@']], error: TypeError },
    { name: 'a negative flag', points: [[10, 10, -64]], error: TypeError },
    { name: 'a decimal flag', points: [[10, 10, 64.5]], error: TypeError },
    { name: 'a number for a point', points: [7], error: TypeError },
    // A hole once became a point at (0, 0, 0): forEach skips it.
    { name: 'a hole for a point', points: [[500, 500, 0], , [520, 520, 64]], error: TypeError },
    { name: 'not an array', points: 'ink', error: TypeError },
  ];
  for (const c of cases) {
    it(`rejects ${c.name}`, () => {
      assert.throws(() => vardelo.split(c.points), c.error);
    });
  }

  it('names a hole, in points and in strokes', () => {
    assert.throws(() => vardelo.split([[500, 500, 0], , [520, 520, 64]]), /point 1: expected \[x, y, flag\]/);
    assert.throws(() => pointsFromStrokes([[[1, 1], , [3, 3]]]), /stroke point 1: expected \[x, y\]/);
  });

  it('names the point at fault', () => {
    assert.throws(() => vardelo.split([[1, 1, 0], [1, 1, 0], [1, 9999, 64]]), /point 2: y = 9999/);
    assert.throws(() => vardelo.split([[1, 1, 0], { x: 5, y: 5, flag: '\u0140' }]), /point 1: flag must be a byte/);
  });
});

describe('flags', () => {
  // Ink far apart on either side of point 1, whose flag is under test: the
  // library sees two characters only if that flag ends a stroke.
  const withFlag = (flag) => [[10, 10, 0], [40, 40, flag], [600, 10, 0], [630, 40, 64]];
  const cases = [
    { flag: 64, ends: true },
    { flag: '@', ends: true },
    { flag: true, ends: true },
    // Any other byte, as a number or a character up to U+00FF, ends nothing.
    { flag: 0, ends: false },
    { flag: 'A', ends: false },
    { flag: '\u00c0', ends: false },
    { flag: 255, ends: false },
    { flag: false, ends: false },
  ];
  for (const c of cases) {
    it(`${JSON.stringify(c.flag)} ${c.ends ? 'ends' : 'does not end'} a stroke`, () => {
      assert.deepEqual(vardelo.split(withFlag(c.flag)), c.ends ? [0, 2] : [0]);
      assert.equal(characters(withFlag(c.flag), [0])[0].strokeEnd, c.ends ? 2 : 1);
    });
  }
});

describe('memory', () => {
  it('frees the ink, the result slot and the result array of every call', () => {
    // 90 strokes of 40 points each: 18 kB of packed ink per call.
    const strokes = Array.from({ length: 90 }, (_, k) =>
      Array.from({ length: 40 }, (_, j) => [20 * k + (j % 3), 10 + j]));
    const points = pointsFromStrokes(strokes);
    vardelo.split(points);
    const before = vardelo.memoryBytes;
    // 1000 calls would take 18 MB if any buffer were kept.
    for (let i = 0; i < 1000; ++i) vardelo.split(points, { sensitivity: i % 101 });
    assert.equal(vardelo.memoryBytes, before);
  });
});

describe('characters', () => {
  it('gives point ranges, stroke ranges and boxes', () => {
    const points = pointsFromStrokes(inks[0].strokes);
    assert.deepEqual(characters(points, vardelo.split(points)), [
      { start: 0, end: 3, strokeStart: 0, strokeEnd: 1, box: { left: 10, top: 10, right: 30, bottom: 30 } },
      { start: 3, end: 6, strokeStart: 1, strokeEnd: 2, box: { left: 100, top: 10, right: 120, bottom: 30 } },
    ]);
  });

  it('puts every point in exactly one character, trailing points in the last but in no box', () => {
    const points = [...pointsFromStrokes(inks[5].strokes), [900, 900, 0]];
    const parts = characters(points, vardelo.split(points));
    assert.deepEqual(parts.map((c) => [c.start, c.end]), [[0, 4], [4, 9]]);
    assert.deepEqual(parts[1].box, { left: 70, top: 10, right: 90, bottom: 60 });
    assert.deepEqual(parts.map((c) => [c.strokeStart, c.strokeEnd]), [[0, 2], [2, 4]]);
  });

  const badStarts = [
    { name: 'empty', starts: [] },
    { name: 'not starting at 0', starts: [1] },
    { name: 'descending', starts: [0, 4, 2] },
    { name: 'repeated', starts: [0, 2, 2] },
    { name: 'past the last point', starts: [0, 6] },
  ];
  for (const c of badStarts) {
    it(`rejects starts ${c.name}`, () => {
      assert.throws(() => characters(pointsFromStrokes(inks[0].strokes), c.starts), RangeError);
    });
  }
});

describe('strokes and points', () => {
  it('round-trip', () => {
    const strokes = inks[5].strokes;
    assert.deepEqual(strokesFromPoints(pointsFromStrokes(strokes)), strokes);
  });
});

describe('type declarations', () => {
  it('declare exactly what the module exports', async () => {
    const declarations = await readFile(new URL('../vardelo.d.ts', import.meta.url), 'utf8');
    const declared = [...declarations.matchAll(/^export (?:const|function|class) (\w+)/gm)].map((m) => m[1]).sort();
    assert.deepEqual(declared, Object.keys(module).sort());
  });
});
