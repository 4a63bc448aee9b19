#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Explores: builds the fuzz preset (clang, libFuzzer, ASan + UBSan) and runs
# fuzz targets with fresh random seeds for as long as asked, then merges
# what they learnt into the corpus the CI job replays (fuzz/corpus/<target>/).
#
#   scripts/fuzz.sh [options] [target...] [-- libFuzzer flags...]
#     -t SECONDS  time per target (default 600)
#     -w WORKERS  worker processes per target (libFuzzer -fork; default 1)
#     -p COUNT    targets run at once (default 1)
#     -n          no merge: leave fuzz/corpus/ as it is
#   e.g. scripts/fuzz.sh -t 1800 model_ink_fuzzer
#        scripts/fuzz.sh -t 3600 -w 2 -p 3          # every target, 6 processes
#
# Each target keeps what it learns across runs in build/fuzz/corpus/<target>/
# (the committed corpus is read too, never written while fuzzing). At the
# end, libFuzzer's merge adds to fuzz/corpus/<target>/ the smallest inputs
# that reach coverage the committed corpus does not; commit them.
#
# Findings (crash-*, leak-*, timeout-*, oom-*, slow-unit-*) go to
# build/fuzz/findings/. Fix the fault, then copy the input into
# fuzz/corpus/<target>/ under a name that says what it broke, with a test
# of the fault where it lives. Unlike the CI job, the slow-input target runs
# here with its time budget (VARDELO_FUZZ_MS_PER_KILOSTROKE, 1,200 ms per
# thousand strokes unless set): a call slower than that is a finding.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=600 workers=1 parallel=1 merge=1
while getopts "t:w:p:nh" option; do
  case "$option" in
    t) seconds=$OPTARG ;;
    w) workers=$OPTARG ;;
    p) parallel=$OPTARG ;;
    n) merge=0 ;;
    *) sed -n '3,13p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
names=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do names+=("$1"); shift; done
[ "${1:-}" = "--" ] && shift
flags=("$@")

jobs=$(nproc); [ "$jobs" -gt 6 ] && jobs=6
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
if [ ${#names[@]} -eq 0 ]; then
  mapfile -t names < <(find build/fuzz -type f -name '*_fuzzer' -perm -u+x -printf '%f\n' | sort)
fi

findings=build/fuzz/findings
mkdir -p "$findings"
stamp=$(mktemp)
trap 'rm -f "$stamp"' EXIT

# Flags every run of a target takes, here and in the CI job.
# shellcheck source=../fuzz/target_flags.sh
source fuzz/target_flags.sh

explore() {
  local name=$1 binary corpus=fuzz/corpus/$1 learnt=build/fuzz/corpus/$1 log=build/fuzz/$1.log
  binary=$(find build/fuzz -type f -name "$name" -perm -u+x | head -n 1)
  [ -n "$binary" ] || { echo "no fuzz target $name" >&2; return 1; }
  mkdir -p "$learnt" "$corpus"
  local args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
              -artifact_prefix="$findings/$name-" $(fuzz_target_flags "$name"))
  # Fork mode, even on one worker: a finding is written out and the search
  # goes on, so that a long run is not cut short by its first finding.
  args+=(-fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  local status=0
  echo "--- $name for $seconds s on $workers worker(s), log $log"
  VARDELO_FUZZ_MS_PER_KILOSTROKE=${VARDELO_FUZZ_MS_PER_KILOSTROKE:-1200} \
    nice "$binary" "${args[@]}" "${flags[@]}" "$learnt" "$corpus" >"$log" 2>&1 || status=$?
  # Fork mode's last status line has the count and the findings.
  local last
  last=$(grep -E '^#[0-9]+:' "$log" | tail -n 1)
  echo "$name: ${last:-no status line} (exit status $status)"
  if [ "$merge" = 1 ]; then
    local before after
    before=$(find "$corpus" -type f | wc -l)
    nice "$binary" -merge=1 -timeout=60 -rss_limit_mb=4096 $(fuzz_target_flags "$name") \
      "$corpus" "$learnt" >"build/fuzz/$name.merge.log" 2>&1 ||
      echo "$name: merge failed, see build/fuzz/$name.merge.log"
    after=$(find "$corpus" -type f | wc -l)
    echo "$name: $((after - before)) inputs of new coverage added to $corpus"
  fi
}

running=0
for name in "${names[@]}"; do
  explore "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then wait -n || true; running=$((running - 1)); fi
done
wait || true

mapfile -t found < <(find "$findings" -type f -newer "$stamp" 2>/dev/null | sort)
if [ ${#found[@]} -gt 0 ]; then
  echo "findings in $findings:"
  printf '  %s\n' "${found[@]}"
fi
