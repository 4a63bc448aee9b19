// SPDX-License-Identifier: Apache-2.0
// The answers of the native line segmenter, for the JavaScript tests to hold
// the WebAssembly build to. The fixture keeps each ink's strokes, so the
// answers can be checked again with nothing but the native `vardelo` tool:
//
//   node web/test/line-fixture.mjs --tool build/release/tools/vardelo --check
//   node web/test/line-fixture.mjs --tool build/release/tools/vardelo --write [INK FILES...]
//
// --write with files makes the fixture from them (InkML or JSON; their truth
// groups are dropped, since the tool refuses out-of-order truth); without
// files it renews the answers of the inks already there.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import process from 'node:process';

const fixturePath = new URL('./fixtures/line-answers.json', import.meta.url);

function usage(message) {
  console.error(`${message}\nusage: node line-fixture.mjs --tool VARDELO (--check | --write [INK FILES...])`);
  process.exit(2);
}

const args = process.argv.slice(2);
const toolAt = args.indexOf('--tool');
if (toolAt < 0 || !args[toolAt + 1]) usage('no --tool');
const tool = args[toolAt + 1];
const mode = args.includes('--write') ? 'write' : args.includes('--check') ? 'check' : usage('neither --check nor --write');
const files = args.filter((a, i) => !a.startsWith('--') && i !== toolAt + 1);

const scratch = mkdtempSync(join(tmpdir(), 'vardelo-line-fixture-'));
const run = (...toolArgs) => execFileSync(tool, toolArgs, { encoding: 'utf8', maxBuffer: 64 << 20 });

// The native answer for strokes, through a JSON file of the tool's format.
function nativeStarts(strokes) {
  const file = join(scratch, 'ink.json');
  writeFileSync(file, JSON.stringify({ strokes }));
  return JSON.parse(run('split', '--method', 'line', '--json', file)).starts;
}

function strokesOf(file) {
  let text = readFileSync(file, 'utf8');
  if (/\.inkml$/i.test(file)) {
    // Innermost groups first, until none is left.
    const group = /<traceGroup\b[^>]*>(?:(?!<traceGroup\b)[\s\S])*?<\/traceGroup>/g;
    while (group.test(text)) text = text.replace(group, '');
  }
  const stripped = join(scratch, basename(file));
  writeFileSync(stripped, text);
  const json = JSON.parse(run('convert', '--to', 'json', '--no-segmentation', stripped, '-o', '-'));
  return json.strokes;
}

let failed = false;
try {
  if (mode === 'write' && files.length > 0) {
    const inks = files.map((file) => ({ name: basename(file), strokes: strokesOf(file) }));
    for (const ink of inks) ink.starts = nativeStarts(ink.strokes);
    writeFileSync(fixturePath, `${JSON.stringify({ tool: 'vardelo split --method line --json', inks })}\n`);
    console.log(`wrote ${inks.length} inks`);
  } else {
    const fixture = JSON.parse(readFileSync(fixturePath, 'utf8'));
    for (const ink of fixture.inks) {
      const starts = nativeStarts(ink.strokes);
      if (JSON.stringify(starts) !== JSON.stringify(ink.starts)) {
        if (mode === 'check') {
          console.error(`${ink.name}: the native line segmenter now answers ${starts}, the fixture says ${ink.starts}`);
          failed = true;
        }
        ink.starts = starts;
      }
    }
    if (mode === 'write') writeFileSync(fixturePath, `${JSON.stringify(fixture)}\n`);
    console.log(`${mode === 'check' ? 'checked' : 'renewed'} ${fixture.inks.length} inks against ${tool}`);
  }
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
if (failed) {
  console.error('renew the fixture with --write if the change is meant');
  process.exit(1);
}
