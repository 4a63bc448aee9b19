#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The samples script on the real stroke data (fetched with npm), and the
# tool's sweep of the core's sensitivities beside the line segmenter on what
# it makes: identical figures for 1 and 4 jobs. The tool's own tests run
# with ctest in 10-core.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$(nproc)" --target vardelo_cli
vardelo=build/ci/tools/vardelo

if ! command -v npm >/dev/null; then
  echo "npm is not installed: the samples script cannot fetch its data; skipped"
  exit 0
fi
(cd tools/samples && npm install --no-audit --no-fund --loglevel=error)
python3 tests/tool/samples_test.py --vardelo "$vardelo"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
python3 tools/samples/make_samples.py --fast --count 200 --seed 5 --out "$out"
"$vardelo" eval --method both --sweep --jobs 1 "$out" >"$out/one.txt"
"$vardelo" eval --method both --sweep --jobs 4 "$out" >"$out/four.txt"
cmp "$out/one.txt" "$out/four.txt"
tail -n 2 "$out/one.txt"
