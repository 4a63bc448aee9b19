// Times split() of the JavaScript module over the tool's examples and the
// playground sample: the whole call (packing, copying, the WebAssembly
// segmentation, reading back) per line. A benchmark, not a test.
// Usage: node web/bench/split-bench.mjs [vardelo.wasm]
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import process from 'node:process';
import { fileURLToPath } from 'node:url';

import { load, pointsFromStrokes } from '../vardelo.js';
import { parseJsonInk } from '../ink-formats.js';

const web = fileURLToPath(new URL('..', import.meta.url));
const vardelo = await load(process.argv[2] || join(web, 'vardelo.wasm'));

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

console.log('ink                      points strokes  chars   µs/call   Mpoints/s');
for (const { name, points } of inks) {
  const strokes = points.filter((p) => p[2] === 64).length;
  const chars = vardelo.split(points).length;
  for (let i = 0; i < 200; ++i) vardelo.split(points); // warm up
  let calls = 0;
  const start = process.hrtime.bigint();
  let elapsed = 0n;
  while (elapsed < 500_000_000n) {
    for (let i = 0; i < 100; ++i) vardelo.split(points, { sensitivity: 50 });
    calls += 100;
    elapsed = process.hrtime.bigint() - start;
  }
  const micro = Number(elapsed) / 1000 / calls;
  console.log(
    `${name.padEnd(24)} ${String(points.length).padStart(6)} ${String(strokes).padStart(7)} ${String(chars).padStart(6)}` +
      ` ${micro.toFixed(2).padStart(9)} ${(points.length / micro).toFixed(2).padStart(11)}`,
  );
}
