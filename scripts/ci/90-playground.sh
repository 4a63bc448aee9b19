#!/usr/bin/env bash
# WebAssembly build, warnings as errors; the core tests, the module's exports
# and the JavaScript module's tests under Node (ctest); the npm package's
# contents; then the playground in Chromium (Playwright). Screenshots land in
# build/playground/.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc)
cmake --preset wasm >/dev/null
cmake --build --preset wasm -j "$jobs"
ctest --preset wasm -j "$jobs"

cp build/wasm/vardelo.wasm web/vardelo.wasm
cd web
npm ci --no-audit --no-fund --prefer-offline
packed=$(npm pack --dry-run --json)
for file in vardelo.js vardelo.d.ts vardelo.wasm package.json; do
  grep -q "\"path\": \"$file\"" <<<"$packed" || { echo "npm package lacks $file" >&2; exit 1; }
done
if grep -q -E '"(resolved|registry)"|https?://' package-lock.json; then
  echo "package-lock.json names a download address" >&2
  exit 1
fi
VARDELO_SCREENSHOT_DIR="$PWD/../build/playground" node --test test/browser/
