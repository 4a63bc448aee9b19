// SPDX-License-Identifier: Apache-2.0
// The line segmenter's WebAssembly module through the JavaScript wrapper:
// its answers against the native library's (fixtures/line-answers.json, made
// and checked by line-fixture.mjs with the native `vardelo` tool), the
// per-stroke assignment, the weights, and running out of memory.
// VARDELO_LINE_WASM names the module to test (default: web/vardelo_line.wasm).
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { before, describe, it } from 'node:test';

import {
  InkTooLargeError, LINE_PARAMETERS, load, loadLine, OutOfMemoryError, pointsFromStrokes, VardeloLine,
} from '../vardelo.js';

const modulePath = process.env.VARDELO_LINE_WASM || new URL('../vardelo_line.wasm', import.meta.url);
const fixture = JSON.parse(await readFile(new URL('./fixtures/line-answers.json', import.meta.url), 'utf8'));

let line;
before(async () => {
  line = await loadLine(modulePath);
});

const shifted = (strokes, dx, dy) => strokes.map((s) => s.map(([x, y]) => [x + dx, y + dy]));

describe('line segmenter against the native library', () => {
  for (const ink of fixture.inks) {
    it(`${ink.name}: the same starts`, () => {
      assert.deepEqual(line.split(pointsFromStrokes(ink.strokes)), ink.starts);
    });
  }

  for (const ink of fixture.inks) {
    it(`${ink.name}: every stroke in exactly one character, each beginning at its start`, () => {
      const points = pointsFromStrokes(ink.strokes);
      const { strokeCharacter, characters } = line.assign(points);
      assert.equal(strokeCharacter.length, ink.strokes.length);
      assert.deepEqual(characters.map((c) => c.start), ink.starts);
      const owned = characters.flatMap((c, k) => c.strokes.map((s) => [s, k])).sort((a, b) => a[0] - b[0]);
      assert.deepEqual(owned, strokeCharacter.map((k, s) => [s, k]));
    });
  }

  it('places the strokes that were written late with an earlier character', () => {
    // The late-stroke lines of the samples script: somewhere a stroke goes
    // back to a character begun before the one written just before it.
    const late = fixture.inks.filter((ink) => ink.name.startsWith('late-'));
    assert.ok(late.length > 0);
    const backwards = late.filter((ink) => {
      const { strokeCharacter } = line.assign(pointsFromStrokes(ink.strokes));
      return strokeCharacter.some((k, s) => s > 0 && k < strokeCharacter[s - 1]);
    });
    assert.ok(backwards.length > 0);
  });

  it('gives ink moved to negative or large int16 coordinates the same cut', () => {
    const ink = fixture.inks.find((i) => i.name === 'neat.inkml');
    for (const [dx, dy] of [[-30000, -500], [30000, 20000]]) {
      assert.deepEqual(line.split(pointsFromStrokes(shifted(ink.strokes, dx, dy))), ink.starts);
    }
  });
});

describe('line segmenter edge cases', () => {
  const cases = [
    { name: 'no points', points: [], starts: [], strokeCharacter: [] },
    { name: 'points without an end of stroke', points: [[10, 10, 0], [400, 10, 0]], starts: [], strokeCharacter: [] },
    { name: 'one stroke', points: pointsFromStrokes([[[10, 10], [30, 40]]]), starts: [0], strokeCharacter: [0] },
    { name: 'a single point', points: [[5, 5, 64]], starts: [0], strokeCharacter: [0] },
    {
      name: 'points after the last end of stroke',
      points: [...pointsFromStrokes([[[10, 10], [30, 40]]]), [900, 40, 0], [1900, 40, 0]],
      starts: [0],
      strokeCharacter: [0],
    },
  ];
  for (const c of cases) {
    it(c.name, () => {
      assert.deepEqual(line.split(c.points), c.starts);
      const { strokeCharacter, characters } = line.assign(c.points);
      assert.deepEqual(strokeCharacter, c.strokeCharacter);
      assert.equal(characters.length, c.starts.length);
    });
  }

  it('boxes a character over all points of its strokes', () => {
    const { characters } = line.assign(pointsFromStrokes([[[10, 10], [60, 90], [20, 30]]]));
    assert.deepEqual(characters, [{ start: 0, strokes: [0], box: { left: 10, top: 10, right: 60, bottom: 90 } }]);
  });

  const bad = [
    { name: 'x beyond int16', points: [[32768, 10, 64]], error: RangeError },
    { name: 'y below int16', points: [[10, -32769, 64]], error: RangeError },
    { name: 'a decimal coordinate', points: [[1.5, 10, 64]], error: TypeError },
    // Its low byte is '@'; the flag is a byte, so the character is refused, not cut down.
    { name: 'a flag character beyond a byte', points: [[1, 1, '\u0140'], [600, 600, 64]], error: TypeError },
    // A hole once became a point at (0, 0, 0).
    { name: 'a hole for a point', points: [[500, 500, 0], , [520, 520, 64]], error: TypeError },
    { name: 'not an array', points: 'ink', error: TypeError },
  ];
  for (const c of bad) {
    it(`rejects ${c.name}`, () => {
      assert.throws(() => line.split(c.points), c.error);
      assert.throws(() => line.assign(c.points), c.error);
    });
  }

  it('frees what every call takes', () => {
    const points = pointsFromStrokes(fixture.inks.find((i) => i.name.startsWith('mixed-')).strokes);
    line.assign(points);
    const bytes = line.memoryBytes;
    // The ink is 10 kB a call; 500 calls would grow the memory if any block were kept.
    for (let i = 0; i < 250; ++i) {
      line.split(points);
      line.assign(points);
    }
    assert.equal(line.memoryBytes, bytes);
  });
});

describe('line segmenter weights', () => {
  it('names the parameters of the library\'s one table, in its order, with the fitted values', async () => {
    // The module's table, this wrapper's list and the typings' list agree.
    assert.deepEqual(line.parameters().map((p) => p.name), LINE_PARAMETERS);
    assert.deepEqual(line.parameters().map((p) => p.number), LINE_PARAMETERS.map((_, k) => k));
    const typings = await readFile(new URL('../vardelo.d.ts', import.meta.url), 'utf8');
    const listed = typings.match(/export const LINE_PARAMETERS: readonly \[([\s\S]*?)\];/)[1];
    assert.deepEqual([...listed.matchAll(/'(\w+)'/g)].map((m) => m[1]), LINE_PARAMETERS);
    // The header numbers them as the table does.
    const header = await readFile(new URL('../../include/vardelo_line.h', import.meta.url), 'utf8');
    const numbers = [...header.matchAll(/VARDELO_LINE_([A-Z_]+) = (\d+)/g)].map((m) => Number(m[2]));
    assert.deepEqual(numbers, LINE_PARAMETERS.map((_, k) => k));
    // The defaults are the generated fitted values.
    const source = await readFile(new URL('../../src/line/fitted/weights.cpp', import.meta.url), 'utf8');
    const fitted = Object.fromEntries([...source.matchAll(/\/\*(\w+)=\*\/([-0-9.e]+)/g)].map((m) => [m[1], Number(m[2])]));
    assert.deepEqual(line.defaults(), fitted);
    for (const p of line.parameters()) {
      assert.ok(p.lowestExcluded ? p.fallback > p.lowest : p.fallback >= p.lowest, p.name);
      assert.ok(p.fallback <= p.highest, p.name);
    }
  });

  it('hands the weights to the library: the fitted ones change nothing, others do', () => {
    const ink = fixture.inks.find((i) => i.name === 'touching.inkml');
    const points = pointsFromStrokes(ink.strokes);
    assert.deepEqual(line.split(points, { params: line.defaults() }), ink.starts);
    // A reward for every character, or a narrow widest character, cuts more.
    assert.ok(line.split(points, { params: { perCharacter: -5 } }).length > ink.starts.length);
    assert.ok(line.split(points, { params: { maxWidth: 0.3 } }).length > ink.starts.length);
  });

  it('keeps its defaults when a caller changes the copy it was given', () => {
    const copy = line.defaults();
    copy.maxWidth = 0;
    assert.ok(line.defaults().maxWidth > 0);
  });

  const bad = [
    { name: 'an unknown weight', params: { sizefit: 1 } },
    { name: 'a weight that is no number', params: { cutGap: '2' } },
    { name: 'an infinite weight', params: { cutGap: Infinity } },
    { name: 'an array', params: [1, 2, 3] },
  ];
  it('rejects a weight out of its bounds, as the library would', () => {
    const points = pointsFromStrokes([[[1, 1], [5, 5]]]);
    assert.throws(() => line.split(points, { params: { maxWidth: 0 } }), RangeError);
    assert.throws(() => line.split(points, { params: { percentile: 1.5 } }), RangeError);
  });
  for (const c of bad) {
    it(`rejects ${c.name}`, () => {
      assert.throws(() => line.split(pointsFromStrokes([[[1, 1], [5, 5]]]), { params: c.params }), TypeError);
    });
  }
});

describe('line segmenter out of memory', () => {
  // Takes every byte the module's memory can grow to, but `reserve` bytes,
  // which are freed for the wrapper's own block. Returns a function that
  // gives it all back.
  function exhaust(instance, reserve) {
    const { malloc, free } = instance.exports;
    const kept = malloc(reserve);
    const taken = [];
    for (let size = 1 << 30; size >= 16;) {
      const block = malloc(size);
      if (block === 0) size >>>= 1;
      else taken.push(block);
    }
    free(kept);
    return () => taken.forEach((block) => free(block));
  }
  const bytesOf = (values) => new Uint8Array(new Float64Array(values).buffer);
  function find(haystack, needle) {
    for (let i = 0; i + needle.length <= haystack.length; ++i) {
      if (needle.every((b, k) => haystack[i + k] === b)) return i;
    }
    return -1;
  }
  // 16,384 strokes (the limit) of 12 points: about 1 MB for the ink and the
  // answer, which fit the reserve, and more for the segmenter, which does not.
  const big = pointsFromStrokes(Array.from({ length: 16384 }, (_, k) =>
    Array.from({ length: 12 }, (_, j) => [(k % 128) * 15 + j, 15 * Math.floor(k / 128) + j])));
  const small = fixture.inks.find((i) => i.name === 'neat.inkml');

  it('stops the call with a trap, writes nothing over the module, and goes on afresh', async () => {
    const module = await WebAssembly.compile(await readFile(modulePath));
    const instance = await WebAssembly.instantiate(module, {});
    const fresh = new VardeloLine(instance, module);
    // The fitted weights lie in the module's data: find them, to see that
    // they are untouched after the failure.
    const memory = instance.exports.memory;
    const signature = bytesOf(LINE_PARAMETERS.map((n) => fresh.defaults()[n]));
    const at = find(new Uint8Array(memory.buffer, 0, 1 << 16), [...signature]);
    assert.ok(at > 0, 'fitted weights not found in the module data');

    exhaust(instance, 2 << 20);
    assert.throws(() => fresh.split(big), (error) => {
      assert.ok(error instanceof OutOfMemoryError);
      // The deliberate trap, not a fault met after writing through null.
      assert.match(error.cause?.message ?? '', /unreachable/);
      return true;
    });
    assert.deepEqual([...new Uint8Array(memory.buffer, at, signature.length)], [...signature]);
    // The next call runs on a new instance with all of its memory.
    assert.ok(fresh.memoryBytes < 1 << 24);
    assert.deepEqual(fresh.split(pointsFromStrokes(small.strokes)), small.starts);
  });

  it('without its module, refuses every later call', async () => {
    const instance = await WebAssembly.instantiate(await WebAssembly.compile(await readFile(modulePath)), {});
    const alone = new VardeloLine(instance);
    exhaust(instance, 2 << 20);
    assert.throws(() => alone.assign(big), OutOfMemoryError);
    assert.throws(() => alone.split(pointsFromStrokes(small.strokes)), OutOfMemoryError);
  });

  it('reports memory the wrapper cannot get for the ink', async () => {
    const instance = await WebAssembly.instantiate(await WebAssembly.compile(await readFile(modulePath)), {});
    const alone = new VardeloLine(instance);
    const release = exhaust(instance, 16);
    assert.throws(() => alone.split(big), (error) => error instanceof OutOfMemoryError && /for \d+ bytes/.test(error.message));
    // Nothing trapped: the same instance works once memory is free again
    // (after a trap, without its module, it would refuse).
    release();
    assert.deepEqual(alone.split(pointsFromStrokes(small.strokes)), small.starts);
  });
});

// The table every interface is tested with: tests/fixtures/ink_limits.txt.
const limitRows = (await readFile(new URL('../../tests/fixtures/ink_limits.txt', import.meta.url), 'utf8'))
  .split('\n').filter((l) => l.trim() && !l.startsWith('#')).map((l) => l.trim().split(/\s+/));

describe('ink limits, through the core and the line segmenter', () => {
  const rows = limitRows;
  const inkOf = (strokes, points, after) => {
    const ink = [];
    for (let k = 0; k < strokes; ++k) {
      for (let j = 0; j < points; ++j) {
        ink.push([(15 * (k % 128) + j) % 2038, (15 * Math.floor(k / 128) + Math.floor(j / 2038)) % 2038, j === points - 1 ? 64 : 0]);
      }
    }
    for (let a = 0; a < after; ++a) ink.push([0, 0, 0]);
    return ink;
  };
  let core;
  before(async () => {
    core = await load(process.env.VARDELO_WASM || undefined);
  });
  it('has its six rows', () => assert.equal(rows.length, 6));
  for (const [name, strokes, points, after, calls] of rows) {
    it(`${name}: ${calls === 'yes' ? 'answered' : 'refused as too large'}`, () => {
      const ink = inkOf(Number(strokes), Number(points), Number(after));
      if (calls === 'yes') {
        assert.equal(line.assign(ink).strokeCharacter.length, Number(strokes));
        assert.equal(core.split(ink)[0], 0);
        return;
      }
      const before = line.memoryBytes;
      assert.throws(() => line.split(ink), InkTooLargeError);
      assert.throws(() => line.assign(ink), InkTooLargeError);
      assert.throws(() => core.split(ink), /more than the limit of (16384|1048576)/);
      assert.equal(line.memoryBytes, before);
    });
  }
});
