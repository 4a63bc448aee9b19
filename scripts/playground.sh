#!/usr/bin/env bash
# Builds the WebAssembly module and serves the playground on
# http://127.0.0.1:${PORT:-8080}/ (Ctrl+C stops).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset wasm >/dev/null
cmake --build --preset wasm --target vardelo
cp build/wasm/vardelo.wasm web/vardelo.wasm
exec node web/serve.mjs --port "${PORT:-8080}"
