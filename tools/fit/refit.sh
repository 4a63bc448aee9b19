#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The one refit of the line segmenter's fitted values: makes the tuning
# lines, runs the fits in their order and writes the generated files
#
#   src/line/fitted/weights.cpp       the hand-written terms' weights (tools/fit/line_fit.py)
#   src/line/fitted/model_tables.cpp  the learned model's tables (tools/fit/line_train)
#
# each with a header that records what produced it. Run twice, it writes the
# same bytes.
#
#   tools/fit/refit.sh [--realink DIR] [--work DIR] [--fit-weights] [--part K/N] [--writer W]
#
# --part and --writer fit the tables on part of each writer's characters or
# on one writer only, for the figures on characters or a writer the fit
# never saw (docs/line-segmenter.md); those tables are measured, never
# committed.
#
# Inputs: the real ink of ../shared/realink (read there, never copied; GPL),
# the npm package hanzi-writer-data 2.0.1 (tools/samples/package.json,
# installed here with npm), Debian's hershey-fonts-data, and a build of the
# library and the fitting programs (preset ci, made here).
#
# The order: the tables are fitted on top of the weights (each line costed
# as the library's second pass costs it), so the weights come first and the
# library is built with them before line_train runs. The weights are taken as
# they stand unless --fit-weights is given: their coordinate search starts
# from the weights it finds, and the shipped ones came from searches of
# earlier builds (docs/line-segmenter.md), so a search moves them and with
# them every answer. --fit-weights runs the search (three rounds, the
# recipe of line_fit.py) and then refits the tables on the new weights.
set -euo pipefail
cd "$(dirname "$0")/../.."
realink=../shared/realink
work=build/refit
fit_weights=0
held=()
while [ $# -gt 0 ]; do
  case $1 in
    --realink) realink=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --fit-weights) fit_weights=1; shift ;;
    --part | --writer) held+=("$1" "$2"); shift 2 ;;
    *) sed -n '3,32p' "$0" >&2; exit 2 ;;
  esac
done
[ -d "$realink" ] || { echo "refit: no real ink at $realink (--realink DIR)" >&2; exit 2; }
jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))
build() {
  cmake --preset ci >/dev/null
  cmake --build --preset ci -j "$jobs" --target vardelo_line line_train >/dev/null
}
(cd tools/samples && npm install --no-audit --no-fund --silent)
build

# 1. The tuning lines, and a digest of every file of them.
rm -rf "$work"
tools/fit/make_tuning_lines.sh "$realink" "$work/lines" "${held[@]}"
digest=$(cd "$work/lines" && find . -type f | LC_ALL=C sort | xargs sha256sum | sha256sum | cut -c1-16)
hershey=$(dpkg-query -W -f '${Version}' hershey-fonts-data 2>/dev/null || echo unknown)

# 2. The weights.
weights=src/line/fitted/weights.cpp
if [ "$fit_weights" = 1 ]; then
  lines=$work/weights
  samples() { python3 tools/samples/make_samples.py --format json "$@" >/dev/null; }
  samples --out "$lines/hard/late" --count 200 --chars 1-30 --seed 9003 --style late --late-strokes
  mkdir -p "$lines/hard" && cp -r "$work/lines/font-hard" "$lines/hard/hard"
  for w in kanji-native kana-writer1; do
    python3 tools/realink/make_lines.py "$realink" --out "$lines/real-$w" --count 100 --seed 9011 --writer "$w" >/dev/null
  done
  python3 tools/fit/line_fit.py --library build/ci/src/line/libvardelo_line.so --plain "$work/lines/font-plain" \
    --hard "$lines/hard" --hard-weight 0.5 --real "$lines/real-kanji-native" --real "$lines/real-kana-writer1" \
    --real-weight 1.5 --latin "$work/lines/latin" --latin "$work/lines/mixed" --fixed maxWidth --rounds 3 \
    --write "$weights"
else
  python3 tools/fit/line_fit.py --library build/ci/src/line/libvardelo_line.so --plain "$work/lines/font-lone" \
    --score --write "$weights" >/dev/null
fi
build

# 3. The tables, on top of those weights.
cd "$work/lines"
real=()
for set in real realv realw; do
  for w in kanji-native kana-writer1; do
    [ -d "$set-$w" ] || continue
    if [ "$set" = real ]; then real+=("$set-$w=4"); else real+=("$set-$w"); fi
  done
done
"$OLDPWD/build/ci/tools/fit/line_train" --rate 0.05 --margin 0.25 --epochs 8 --seed 1 \
  "${real[@]}" font-plain font-hard mixed font-lone \
  font-short font-touching=3 font-plain2=2 font-hard2=2 latin latin2 latin-cursive \
  font-narrow latin3 mixed2 mixed3=4 latin4=2 latin5 mixed5 lone-narrow \
  latin-9063 latin-9064 latin-9065 latin-9066 \
  --note "Tuning lines: tools/fit/make_tuning_lines.sh (seeds 9001-9066), digest $digest." \
  --note "Sources: hanzi-writer-data 2.0.1 (npm), hershey-fonts-data $hershey (Debian)," \
  --note "../shared/realink (writers kanji-native, kana-writer1)." \
  --note "Real-ink lines: ${held[*]:-every character of both writers}; on the weights of fitted/weights.cpp." \
  --write "$OLDPWD/src/line/fitted/model_tables.cpp" >"$OLDPWD/$work/line_train.txt"
cd "$OLDPWD"
build
echo "refit: wrote $weights and src/line/fitted/model_tables.cpp (tuning lines $digest; figures in $work/line_train.txt)"
