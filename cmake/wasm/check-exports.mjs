// SPDX-License-Identifier: Apache-2.0
// Checks that a built module exports its calls (by default the core's three),
// malloc/free and its memory, plus the WASI reactor's _initialize, and
// imports nothing (so a browser can instantiate it without a WASI shim).
// Usage: node check-exports.mjs MODULE.wasm [CALL,CALL,...]
import { readFile } from 'node:fs/promises';
import process from 'node:process';

const file = process.argv[2];
if (!file) {
  console.error('usage: node check-exports.mjs MODULE.wasm [CALL,CALL,...]');
  process.exit(2);
}
const module = await WebAssembly.compile(await readFile(file));
const exported = WebAssembly.Module.exports(module).map((e) => `${e.kind} ${e.name}`).sort();
const calls = (process.argv[3] ?? 'SetSplitThreshold,SplitChar,SplitChar2').split(',');
const expected = [
  ...calls.map((name) => `function ${name}`),
  'function _initialize', 'function free', 'function malloc', 'memory memory',
].sort();
const imported = WebAssembly.Module.imports(module).map((i) => `${i.kind} ${i.module}.${i.name}`);

let failed = false;
if (JSON.stringify(exported) !== JSON.stringify(expected)) {
  console.error(`exports differ:\n  got      ${exported.join(', ')}\n  expected ${expected.join(', ')}`);
  failed = true;
}
if (imported.length > 0) {
  console.error(`the module imports ${imported.join(', ')}`);
  failed = true;
}
if (failed) process.exit(1);
console.log(`${file}: exports ${exported.join(', ')}; no imports`);
