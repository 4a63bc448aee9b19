#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the fuzz preset (clang, libFuzzer, ASan + UBSan) and runs one fuzz
# target for a while, keeping what it learns in build/fuzz/corpus/<target>.
# Findings are written to build/fuzz/findings/; a finding worth keeping goes
# into fuzz/corpus/<target>/ (with a fix) so that it replays as a test.
# Usage: scripts/fuzz.sh <target> [seconds] [libFuzzer flags...]
#   e.g. scripts/fuzz.sh model_ink_fuzzer 1800
#        scripts/fuzz.sh raw_ink_fuzzer 600 -max_len=1024 -fork=4
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: scripts/fuzz.sh <target> [seconds]}
seconds=${2:-600}
shift $(($# < 2 ? $# : 2))
jobs=$(nproc); [ "$jobs" -gt 8 ] && jobs=8

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target "$target"
binary=$(find build/fuzz -type f -name "$target" -perm -u+x | head -n 1)
[ -n "$binary" ] || { echo "no fuzz target $target" >&2; exit 1; }

corpus=build/fuzz/corpus/$target
findings=build/fuzz/findings
mkdir -p "$corpus" "$findings"
seeds=$(find fuzz -type d -path "*/corpus/$target" | head -n 1)
args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
      -artifact_prefix="$findings/$target-")
dict=$(find fuzz -type f -name "$target.dict" | head -n 1)
[ -n "$dict" ] && args+=(-dict="$dict")
exec "$binary" "${args[@]}" "$@" "$corpus" ${seeds:+"$seeds"}
