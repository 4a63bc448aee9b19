#!/usr/bin/env bash
# The main job: build the tool, segment a bundled sample, print and draw the result.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
echo "(the vardelo tool is not built yet)"
