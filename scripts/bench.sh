#!/usr/bin/env bash
# Builds the benchmarks (preset bench), runs them all and writes the JSON,
# the markdown table and the chart into docs/performance/.
# Usage: scripts/bench.sh [output-name] [extra benchmark flags...]
#   output-name defaults to "results"; e.g. scripts/bench.sh results --benchmark_min_time=0.2
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:-results}
shift || true
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(( $(nproc) < 8 ? $(nproc) : 8 ))"
out=docs/performance
mkdir -p "$out"
build/bench/bench/vardelo_bench --benchmark_out="$out/$name.json" --benchmark_out_format=json \
  --benchmark_repetitions=3 --benchmark_report_aggregates_only=true "$@"
python3 bench/report.py "$out/$name.json" --table "$out/$name.md" --chart "$out/$name.svg"
echo "wrote $out/$name.json, $out/$name.md, $out/$name.svg"
