#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# WebAssembly build, warnings as errors; the core and line-stage tests, the
# modules' exports and the JavaScript module's tests under Node (ctest); the
# line segmenter's JavaScript fixture against the native tool; the npm
# package's contents; then the playground in Chromium (Playwright).
# Screenshots land in build/playground/.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/install-deps.sh playground line-web
jobs=$(nproc)
cmake --preset wasm >/dev/null
cmake --build --preset wasm -j "$jobs"
ctest --preset wasm -j "$jobs"

# The WebAssembly line segmenter is held to answers of the native one; they
# must still be what the native tool says.
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs" --target vardelo_cli
node web/test/line-fixture.mjs --tool build/ci/tools/vardelo --check

cp build/wasm/vardelo.wasm web/vardelo.wasm
cp build/wasm/src/line/vardelo_line.wasm web/vardelo_line.wasm
cp LICENSE NOTICE web/
cd web
npm ci --no-audit --no-fund --prefer-offline
packed=$(npm pack --dry-run --json)
for file in vardelo.js vardelo.d.ts vardelo.wasm vardelo_line.wasm package.json LICENSE NOTICE; do
  grep -q "\"path\": \"$file\"" <<<"$packed" || { echo "npm package lacks $file" >&2; exit 1; }
done
# A consumer installs the packed tarball and segments with it.
consumer=$(mktemp -d)
trap 'rm -rf "$consumer"' EXIT
npm pack --silent --pack-destination "$consumer" >/dev/null
(
  cd "$consumer"
  echo '{"name": "consumer", "private": true, "type": "module"}' >package.json
  npm install --no-audit --no-fund --offline ./vardelo-*.tgz >/dev/null
  node --input-type=module -e "
    import { load, loadLine, pointsFromStrokes } from 'vardelo';
    const vardelo = await load();
    const points = pointsFromStrokes([[[10, 10], [20, 20], [30, 30]], [[100, 10], [110, 20], [120, 30]]]);
    const starts = vardelo.split(points);
    if (starts.join() !== '0,3') throw new Error('installed package answered ' + starts);
    const line = (await loadLine()).split(points);
    if (line.join() !== '0,3') throw new Error('installed package line segmenter answered ' + line);
    console.log('installed package: split gives', starts.join(', '), '; the line segmenter', line.join(', '));"
)
if grep -q -E '"(resolved|registry)"|https?://' package-lock.json; then
  echo "package-lock.json names a download address" >&2
  exit 1
fi
VARDELO_SCREENSHOT_DIR="$PWD/../build/playground" VARDELO_TOOL="$PWD/../build/ci/tools/vardelo" node --test test/browser/
