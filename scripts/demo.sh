#!/usr/bin/env bash
# The main job: build the tool, segment a bundled sample, print and draw the result.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
vardelo=build/release/tools/vardelo
sample=examples/hanzi/neat.inkml
out=build/demo/neat.svg
mkdir -p "$(dirname "$out")"
echo
echo "== segmentation of $sample (characters: start points)"
"$vardelo" split "$sample"
echo
echo "== scored against the file's ground truth"
"$vardelo" eval "$sample"
"$vardelo" render -o "$out" "$sample"
echo
echo "== picture: $out (open it in a browser)"
