#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Writes the generated lines of the line segmenter's fixed-answer table
# (inks.bin beside this script), from the samples script and the bundled
# samples. Run once to pin the table; the test reads the committed file and
# needs none of the inputs here:
#
#   tests/line/answers/make_inks.sh BUILD_DIR
#
# The font lines need tools/samples' stroke data (npm install there), the
# Latin and mixed lines Debian's hershey-fonts-data; the tool converts
# every ink as it would segment it.
set -euo pipefail
cd "$(dirname "$0")/../../.."
build=${1:?build folder with the vardelo tool}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
samples() { python3 tools/samples/make_samples.py --format json "$@" >/dev/null; }
ordinary=neat,tight,loose,slanted,back-slanted,drifting,shaky,sparse-samples,dense-samples,small,large,uneven
samples --out "$work/ordinary" --count 200 --chars 1-16 --seed 7001 --style "$ordinary"
samples --out "$work/hard" --count 200 --chars 1-16 --seed 7002 --style hard
samples --out "$work/late" --count 200 --chars 1-16 --seed 7003 --style late --late-strokes
samples --out "$work/latin" --script latin --count 200 --chars 1-16 --seed 7004 --style neat,tight,loose,slanted,shaky
samples --out "$work/cursive" --script latin --font scripts,cursive,greek,mathlow,mathupp --count 100 --chars 1-16 --seed 7005 --style neat
samples --out "$work/mixed" --script mixed --count 200 --chars 1-16 --seed 7006 --style neat,tight,loose
mkdir -p "$work/bundled"
for f in examples/hanzi/*.inkml examples/hanzi/*.json examples/hanzi/*.zpt web/samples/* \
         tests/fixtures/ink/good/* tests/fixtures/ink/range/*; do
  name=$(echo "$f" | tr / _)
  # Inks the tool refuses as they are (fractional points) are left out.
  "$build/tools/vardelo" convert --to zpt -o "$work/bundled/$name.zpt" "$f" 2>/dev/null || true
done
for set in ordinary hard late latin cursive mixed; do
  for f in "$work/$set"/*.json; do
    "$build/tools/vardelo" convert --to zpt -o "${f%.json}.zpt" "$f"
  done
done
python3 tests/line/answers/pack_inks.py "$work" tests/line/answers/inks.bin \
  bundled ordinary hard late latin cursive mixed
