#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The main job: build the tool (only it), cut two bundled samples with both
# methods, score them and draw the harder one.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh core tool
cmake --preset release >/dev/null
cmake --build --preset release --target vardelo_cli
vardelo=build/release/tools/vardelo
out=$PWD/build/demo/touching.svg
mkdir -p "$(dirname "$out")"
for sample in examples/hanzi/neat.inkml examples/hanzi/touching.inkml; do
  echo
  echo "== $sample: characters and the first point of each"
  echo "-- the line segmenter (the default)"
  "$vardelo" split "$sample"
  echo "-- the library's three calls (--method core, sensitivity 50)"
  "$vardelo" split --method core "$sample"
  echo "-- scored against the file's ground truth"
  "$vardelo" eval --method both "$sample"
done
"$vardelo" render -o "$out" examples/hanzi/touching.inkml
echo
echo "== picture of examples/hanzi/touching.inkml cut by the line segmenter:"
echo "$out"
