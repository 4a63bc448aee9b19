#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# How much of the line segmenter (src/line/) each fuzz target's corpus
# reaches: builds the targets with clang's source-based coverage and their
# replay main (no libFuzzer, no sanitizers) in build/fuzz-coverage, replays
# the committed corpus and, where exploring kept one, build/fuzz/corpus/<t>/,
# and prints llvm-cov's line coverage of the src/line/ files each target
# links (all the line library's sources but the WebAssembly allocator).
#   scripts/fuzz-coverage.sh [target...]    # default: every fuzz target
# Needs clang, llvm-profdata and llvm-cov (Debian: clang, llvm).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/fuzz-coverage
jobs=$(nproc); [ "$jobs" -gt 6 ] && jobs=6
flags="-fprofile-instr-generate -fcoverage-mapping"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" \
  -DVARDELO_BUILD_FUZZERS=ON -DVARDELO_BUILD_TESTS=OFF -DVARDELO_BUILD_TOOLS=ON >/dev/null
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  mapfile -t names < <(find fuzz -name '*_fuzzer.cpp' -printf '%f\n' | sed 's/\.cpp$//' | sort)
fi
cmake --build "$build" -j "$jobs" --target "${names[@]}" >/dev/null

profiles=$build/profiles
rm -rf "$profiles"
mkdir -p "$profiles"
printf '%-24s %8s %18s   %s\n' target inputs "src/line/ lines" "(covered / lines of the files it links)"
for name in "${names[@]}"; do
  binary=$(find "$build" -type f -name "$name" -perm -u+x | head -n 1)
  corpora=(fuzz/corpus/"$name")
  [ -d "build/fuzz/corpus/$name" ] && corpora+=("build/fuzz/corpus/$name")
  inputs=$(find -L "${corpora[@]}" -type f | wc -l)
  LLVM_PROFILE_FILE="$profiles/$name-%p.profraw" "$binary" "${corpora[@]}" >/dev/null
  llvm-profdata merge -sparse "$profiles/$name"-*.profraw -o "$profiles/$name.profdata"
  # Lines of the src/line/ files the target links, summed from llvm-cov's
  # per-file summaries.
  read -r covered lines < <(llvm-cov export -summary-only "$binary" \
    -instr-profile="$profiles/$name.profdata" | python3 -c '
import json, sys
prefix = sys.argv[1]
files = [f for f in json.load(sys.stdin)["data"][0]["files"] if f["filename"].startswith(prefix)]
print(sum(f["summary"]["lines"]["covered"] for f in files), sum(f["summary"]["lines"]["count"] for f in files))
' "$PWD/src/line/")
  if [ "$lines" -eq 0 ]; then
    printf '%-24s %8s %18s\n' "$name" "$inputs" "none linked"
  else
    awk -v n="$name" -v i="$inputs" -v c="$covered" -v l="$lines" \
      'BEGIN { printf "%-24s %8s %17.2f%%   (%d / %d)\n", n, i, 100 * c / l, c, l }'
  fi
done
echo "per file: llvm-cov report $build/fuzz/line_segmenter_fuzzer -instr-profile=$profiles/line_segmenter_fuzzer.profdata $PWD/src/line/"
