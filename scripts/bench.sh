#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the benchmarks (preset bench), runs them all, keeps the JSON in
# build/bench/ and writes the markdown table and the chart into
# docs/performance/.
#
# Usage: scripts/bench.sh [extra benchmark flags...]
#   e.g. scripts/bench.sh --benchmark_filter='line|scale'
# Environment: VARDELO_BENCH_OUT (default docs/performance/results) names the
# table and chart; VARDELO_BENCH_REPETITIONS (default 9) and
# VARDELO_BENCH_MIN_TIME (default 0.05 seconds per repetition) set the run.
# Repetitions of all benchmarks are interleaved at random, so that a call
# and the scan it is read against see the same spells of a busy machine.
#
# Lines of 1, 5, 10, 20 and 30 characters come from the samples script when
# its stroke data can be installed with npm; without it those rows are left
# out and the generated lines of the benchmark program stand in.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${VARDELO_BENCH_OUT:-docs/performance/results}
repetitions=${VARDELO_BENCH_REPETITIONS:-9}
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

cmake --preset bench >/dev/null
cmake --build --preset bench -j "$jobs"

lines=build/bench/lines
if [ ! -d tools/samples/node_modules/hanzi-writer-data ] && command -v npm >/dev/null; then
  (cd tools/samples && npm install --no-package-lock --no-audit --no-fund >/dev/null 2>&1) ||
    echo "npm could not install the stroke data; running without the script's lines" >&2
fi
if [ -d tools/samples/node_modules/hanzi-writer-data ]; then
  rm -rf "$lines"
  for n in 1 5 10 20 30; do
    python3 tools/samples/make_samples.py --count 1 --chars "$n-$n" --seed $((100 + n)) --style neat \
      --fast --out "$lines" --prefix "$(printf 'chars%02d' "$n")" >/dev/null
  done
  export VARDELO_BENCH_LINES=$lines
fi

json=build/bench/$(basename "$out").json
mkdir -p "$(dirname "$out")"
build/bench/bench/vardelo_bench --benchmark_out="$json" --benchmark_out_format=json \
  --benchmark_min_time="${VARDELO_BENCH_MIN_TIME:-0.05}" \
  --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
  --benchmark_display_aggregates_only=true "$@"
# The context names the machine; keep only what describes the run.
python3 - "$json" <<'PY'
import json, sys
path = sys.argv[1]
with open(path, encoding="utf-8") as f:
    data = json.load(f)
for key in ("host_name", "executable"):
    data.get("context", {}).pop(key, None)
with open(path, "w", encoding="utf-8") as f:
    json.dump(data, f, indent=1)
    f.write("\n")
PY
python3 bench/report.py "$json" --table "$out.md" --chart "$out.svg"
echo "wrote $json, $out.md and $out.svg"
