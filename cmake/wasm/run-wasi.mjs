// SPDX-License-Identifier: Apache-2.0
// Runs a WASI command module under Node: node run-wasi.mjs PROGRAM.wasm [ARGS...]
// The exit status is the program's own; a missing program is an error, never
// a silent success.
import { readFile } from 'node:fs/promises';
import { WASI } from 'node:wasi';
import process from 'node:process';

const [program, ...args] = process.argv.slice(2);
if (!program) {
  console.error('usage: node run-wasi.mjs PROGRAM.wasm [ARGS...]');
  process.exit(2);
}

const wasi = new WASI({
  version: 'preview1',
  args: [program, ...args],
  env: {},
  // Test programs read fixtures and corpora by absolute path, as natively.
  preopens: { '/': '/' },
  returnOnExit: true,
});
const module = await WebAssembly.compile(await readFile(program));
const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
process.exitCode = wasi.start(instance);
