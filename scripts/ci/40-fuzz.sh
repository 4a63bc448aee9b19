#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the fuzz preset and runs every fuzz target it built on one worker,
# from a fixed seed for a fixed number of executions, after replaying the
# committed corpus (fuzz/corpus/<target>/). Every run of the same commit
# makes the same executions, so the verdict depends on the commit alone:
# any crash, sanitizer report, leak or broken invariant fails the job.
#
# Nothing here depends on the machine's speed: the timeout and memory limit
# are far above what any input takes on a sound build, and the slow-input
# target runs without its time budget (it still checks every answer).
# Exploring with fresh seeds and hunting for slow input is scripts/fuzz.sh's
# work; what it finds goes into the corpus this job replays.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mapfile -t targets < <(find build/fuzz -type f -name '*_fuzzer' -perm -u+x | sort)
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets built" >&2; exit 1; }

# Heap addresses reach libFuzzer's comparison tables (sorting by pointer,
# hashing); without address randomisation they, too, are the same each run.
norandom=()
setarch "$(uname -m)" -R true 2>/dev/null && norandom=(setarch "$(uname -m)" -R)

# shellcheck source=../../fuzz/target_flags.sh
source fuzz/target_flags.sh

failed=()
for binary in "${targets[@]}"; do
  name=$(basename "$binary")
  # Executions per target, the corpus's replay included: some 10-40 s each
  # under the sanitizers. The slow-input target's inks reach 4,096 points,
  # a few dozen a second: its corpus alone is more than its run.
  case "$name" in
    slow_ink_fuzzer) runs=400 ;;
    *) runs=30000 ;;
  esac
  # New inputs go to a scratch folder; the committed corpus stays as it is.
  mkdir -p "$work/$name"
  corpus=fuzz/corpus/$name
  [ -d "$corpus" ] || { echo "$name has no corpus at $corpus" >&2; exit 1; }
  args=(-seed=1 -runs="$runs" -reload=0 -timeout=120 -rss_limit_mb=4096 -print_final_stats=1
        -artifact_prefix="$work/$name-")
  read -r -a flags <<<"$(fuzz_target_flags "$name" | tr '\n' ' ')"
  args+=("${flags[@]}")
  echo "--- $name: $runs executions from seed 1"
  # The pace is per second of the process's own CPU time, which other load
  # on the machine changes less than the wall clock's.
  TIMEFORMAT='%U %S'
  if { time env -u VARDELO_FUZZ_MS_PER_KILOSTROKE "${norandom[@]}" \
    "$binary" "${args[@]}" "$work/$name" "$corpus" >"$work/$name.log" 2>&1; } 2>"$work/$name.cpu"; then
    cpu=$(cat "$work/$name.cpu")
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log")
    coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$work/$name.log" | tail -n 1)
    found=$(sed -n 's/^stat::new_units_added: *//p' "$work/$name.log")
    echo "$name: ${executions:-?} executions, ${coverage:-cov ?}, ${found:-?} new inputs, no findings"
    awk -v n="$name" -v e="${executions:-0}" -v u="${cpu% *}" -v s="${cpu#* }" \
      'BEGIN { printf "%s: %.1f s of CPU, %.0f executions per CPU second\n", n, u + s, e / (u + s) }'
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
