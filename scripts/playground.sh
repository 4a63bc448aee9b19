#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the WebAssembly modules and serves the playground on
# http://127.0.0.1:${PORT:-8080}/ (Ctrl+C stops).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh playground
cmake --preset wasm >/dev/null
cmake --build --preset wasm --target vardelo vardelo_line
cp build/wasm/vardelo.wasm web/vardelo.wasm
cp build/wasm/src/line/vardelo_line.wasm web/vardelo_line.wasm
exec node web/serve.mjs --port "${PORT:-8080}"
