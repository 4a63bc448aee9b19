// SPDX-License-Identifier: Apache-2.0
// The table of argument cases that every interface runs
// (tests/fixtures/cases/arguments.json): the core through Vardelo.split, the
// line segmenter through VardeloLine.split. VARDELO_WASM and
// VARDELO_LINE_WASM name the modules (default: beside vardelo.js).
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { before, describe, it } from 'node:test';

import { load, loadLine } from '../vardelo.js';

const table = JSON.parse(await readFile(new URL('../../tests/fixtures/cases/arguments.json', import.meta.url), 'utf8'));

let core;
let line;
before(async () => {
  core = await load(process.env.VARDELO_WASM || new URL('../vardelo.wasm', import.meta.url));
  line = await loadLine(process.env.VARDELO_LINE_WASM || new URL('../vardelo_line.wasm', import.meta.url));
});

describe('the shared argument cases', () => {
  for (const c of table.cases.filter((c) => (c.interfaces ?? ['js']).includes('js'))) {
    it(c.name, () => {
      const points = table.inks[c.ink];
      const options = 'sensitivity' in c ? { sensitivity: c.sensitivity } : {};
      const call = () => (c.method === 'core' ? core.split(points, options) : line.split(points, options));
      if (c.starts) {
        assert.deepEqual(call(), c.starts);
      } else if (c.error === 'sensitivity') {
        assert.throws(call, (error) => (error instanceof TypeError || error instanceof RangeError) && /sensitivity/.test(error.message));
      } else {
        assert.throws(call, (error) => (error instanceof TypeError || error instanceof RangeError) && /point \d+: [xy]/.test(error.message));
      }
    });
  }
});
