#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the fuzz preset and runs every fuzz target it built for a bounded
# time, from the committed seeds: about a minute for each core target, 20 s
# for every other. Any crash, sanitizer report, leak, broken invariant or
# input slower than the timeout fails the job.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mapfile -t targets < <(find build/fuzz -type f -name '*_fuzzer' -perm -u+x | sort)
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets built" >&2; exit 1; }

failed=()
for binary in "${targets[@]}"; do
  name=$(basename "$binary")
  extra=()
  case "$name" in
    # Raw ink stays below 1 KB (some 200 strokes, still past the 100-stroke
    # tables): random records seldom end strokes, and slow ink is what
    # slow_ink_fuzzer hunts.
    raw_ink_fuzzer) seconds=60 extra=(-max_len=1024) ;;
    # Hunts for slow ink: patterns repeated into up to 4,096 points. The
    # sanitizers make a call some 28 times slower than a release build, so
    # the budget of 1,200 ms per thousand strokes is some 43 ms in release:
    # above the worst hostile family known (about 30 ms per thousand strokes
    # at 4,096), far below the cubic rounds that once took 33 s.
    slow_ink_fuzzer) seconds=60 extra=(-max_len=4096 -report_slow_units=1) ;;
    model_ink_fuzzer) seconds=60 ;;
    # At most 48 strokes of 8 points; the recogniser's margin may be huge.
    line_segmenter_fuzzer) seconds=60 extra=(-max_len=2048) ;;
    *) seconds=20 ;;
  esac
  # A scratch corpus: the committed seeds stay as they are.
  mkdir -p "$work/$name"
  seeds=$(find fuzz -type d -path "*/corpus/$name" | head -n 1)
  [ -n "$seeds" ] && cp -r "$seeds"/. "$work/$name"/
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$work/$name-" "${extra[@]}")
  dict=$(find fuzz -type f -name "$name.dict" | head -n 1)
  [ -n "$dict" ] && args+=(-dict="$dict")
  echo "--- $name for $seconds s"
  if VARDELO_FUZZ_MS_PER_KILOSTROKE=${VARDELO_FUZZ_MS_PER_KILOSTROKE:-1200} \
    "$binary" "${args[@]}" "$work/$name" >"$work/$name.log" 2>&1; then
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log")
    echo "$name: ${executions:-?} executions, no findings"
  else
    tail -n 60 "$work/$name.log"
    for finding in "$work/$name"-*; do
      [ -e "$finding" ] && { echo "finding $(basename "$finding"):"; od -A d -t x1 "$finding" | head -n 20; }
    done
    echo "$name: FINDING"
    failed+=("$name")
  fi
done

[ ${#failed[@]} -eq 0 ] || { echo "fuzz targets with findings: ${failed[*]}"; exit 1; }
