// SPDX-License-Identifier: Apache-2.0
// Times split() of the JavaScript module over the tool's examples and the
// playground sample: the whole call (packing, copying, the WebAssembly
// segmentation, reading back) per line, for the core and for the line
// segmenter. A benchmark, not a test.
// Usage: node web/bench/split-bench.mjs [vardelo.wasm [vardelo_line.wasm]]
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import process from 'node:process';
import { fileURLToPath } from 'node:url';

import { load, loadLine, pointsFromStrokes } from '../vardelo.js';
import { parseJsonInk } from '../ink-formats.js';

const web = fileURLToPath(new URL('..', import.meta.url));
const vardelo = await load(process.argv[2] || join(web, 'vardelo.wasm'));
const line = await loadLine(process.argv[3] || join(web, 'vardelo_line.wasm'));

const inks = [];
const examples = join(web, '../examples/hanzi');
for (const name of readdirSync(examples).filter((n) => n.endsWith('.json'))) {
  inks.push({ name, points: pointsFromStrokes(parseJsonInk(readFileSync(join(examples, name), 'utf8')).strokes) });
}
inks.push({ name: 'six-characters.json', points: pointsFromStrokes(parseJsonInk(readFileSync(join(web, 'samples/six-characters.json'), 'utf8')).strokes) });
// A long line beyond the 100-stroke table: 60 copies of two strokes far apart.
inks.push({
  name: '120 strokes',
  points: pointsFromStrokes(Array.from({ length: 120 }, (_, k) => [[(k * 17) % 2000, 10], [(k * 17) % 2000 + 9, 60]])),
});

// Microseconds per call of `run`, over half a second after a warm-up.
function time(run) {
  for (let i = 0; i < 200; ++i) run();
  let calls = 0;
  const start = process.hrtime.bigint();
  let elapsed = 0n;
  while (elapsed < 500_000_000n) {
    for (let i = 0; i < 100; ++i) run();
    calls += 100;
    elapsed = process.hrtime.bigint() - start;
  }
  return Number(elapsed) / 1000 / calls;
}

console.log('ink                      points strokes  chars   µs/call   Mpoints/s   line µs/call  line/core');
for (const { name, points } of inks) {
  const strokes = points.filter((p) => p[2] === 64).length;
  const chars = vardelo.split(points).length;
  const micro = time(() => vardelo.split(points, { sensitivity: 50 }));
  const lineMicro = time(() => line.split(points));
  console.log(
    `${name.padEnd(24)} ${String(points.length).padStart(6)} ${String(strokes).padStart(7)} ${String(chars).padStart(6)}` +
      ` ${micro.toFixed(2).padStart(9)} ${(points.length / micro).toFixed(2).padStart(11)}` +
      ` ${lineMicro.toFixed(2).padStart(14)} ${(lineMicro / micro).toFixed(2).padStart(10)}`,
  );
}
