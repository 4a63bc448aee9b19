#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the benchmarks with warnings as errors and runs each one briefly to
# prove it runs, then renders its JSON with the report script. Nothing here
# is timed against a target: figures come from scripts/bench.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
build=build/bench-ci
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARDELO_BUILD_BENCHMARKS=ON \
  -DVARDELO_BUILD_TESTS=OFF -DVARDELO_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs" --target vardelo_bench line_bench
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$build/bench/vardelo_bench" --benchmark_min_time=0.0001 --benchmark_out="$out/run.json" \
  --benchmark_out_format=json >/dev/null
"$build/bench/line/line_bench" --benchmark_min_time=0.0001 >/dev/null
# The recogniser benchmark exists where zinnia and its model are installed.
if cmake --build "$build" --target help | grep -q '^line_zinnia_bench:'; then
  cmake --build "$build" -j "$jobs" --target line_zinnia_bench
  "$build/bench/line/line_zinnia_bench" --benchmark_min_time=0.0001 >/dev/null
  echo "line and recogniser benchmarks run"
fi
python3 bench/report.py "$out/run.json" --table "$out/run.md" --chart "$out/run.svg"
grep -q 'median line' "$out/run.md"
grep -q '<polyline' "$out/run.svg"
echo "benchmarks build and run; report renders"
