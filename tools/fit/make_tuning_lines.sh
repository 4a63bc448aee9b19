#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Makes the tuning lines tools/fit/line_train fits the shipped tables on, one
# folder per set, named as in the refit command of docs/line-segmenter.md:
#
#   tools/fit/make_tuning_lines.sh REALINK OUT [--part 1/2] [--writer W]
#
# REALINK is a folder of Tegaki characters (such as ../shared/realink); it is
# read, never copied. --part and --writer go to the real-ink lines only, for
# the fits that are scored on characters or a writer they never saw. The font
# and letter lines need the stroke data of tools/samples (npm install there).
set -euo pipefail
cd "$(dirname "$0")/../.."
[ $# -ge 2 ] || { sed -n '3,11p' "$0" >&2; exit 2; }
realink=$1
out=$2
shift 2
part=()
writers=(kanji-native kana-writer1)
while [ $# -gt 0 ]; do
  case $1 in
    --part) part=(--part "$2"); shift 2 ;;
    --writer) writers=("$2"); shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done

real() { python3 tools/realink/make_lines.py "$realink" --count 200 "${part[@]}" "$@"; }
samples() { python3 tools/samples/make_samples.py --format json "$@"; }
ordinary=neat,tight,loose,slanted,back-slanted,drifting,shaky,sparse-samples,dense-samples,small,large,uneven
narrow=川儿小八二三六介以心兆非仆卜什州顺训引北丫水少乡灬氵刂
lone_narrow=川儿小八卜仆引旧外北州介兆非行竹羽双从比什化代认训川顺训い林村材朴江河以心二三

pids=()
run() { "$@" >/dev/null & pids+=($!); }
for w in "${writers[@]}"; do
  run real --writer "$w" --seed 9011 --out "$out/real-$w"
  run real --writer "$w" --seed 9015 --vary 0.1 --out "$out/realv-$w"
  run real --writer "$w" --seed 9016 --vary 0.1 --out "$out/realw-$w"
done
run samples --out "$out/font-plain" --count 300 --chars 1-30 --seed 9001 --style "$ordinary"
run samples --out "$out/font-hard" --count 300 --chars 1-30 --seed 9002 --style hard
run samples --out "$out/font-lone" --count 300 --chars 1-1 --seed 9004 --style "$ordinary"
run samples --out "$out/font-short" --count 300 --chars 2-4 --seed 9005 --style "$ordinary"
run samples --out "$out/font-plain2" --count 300 --chars 4-12 --seed 9006 --style "$ordinary"
run samples --out "$out/font-hard2" --count 300 --chars 4-12 --seed 9007 --style hard
run samples --out "$out/font-touching" --count 300 --chars 4-12 --seed 9008 --style touching
run samples --out "$out/font-narrow" --count 300 --chars 4-12 --seed 9009 --from-text "$narrow"
run samples --out "$out/lone-narrow" --count 300 --chars 1-1 --seed 9054 --from-text "$lone_narrow" --style mixed
# Letters: --chars 1-16 throughout, as the test sets.
latin() { run samples --script latin --chars 1-16 "$@"; }
mixed() { run samples --script mixed --chars 1-16 --style neat,tight,loose "$@"; }
latin --out "$out/latin" --style neat,tight,loose,slanted,shaky --count 300 --seed 9021
latin --out "$out/latin2" --style neat,tight,loose --count 300 --seed 9025
latin --out "$out/latin-cursive" --font scripts,cursive,greek,mathlow,mathupp --style neat --count 300 --seed 9026
latin --out "$out/latin3" --style neat,tight,loose,slanted,shaky --count 600 --seed 9031
latin --out "$out/latin4" --style neat,tight,loose,slanted,shaky --count 600 --seed 9034
latin --out "$out/latin5" --style neat,tight,loose --count 600 --seed 9035
for seed in 9063 9064 9065 9066; do
  latin --out "$out/latin-$seed" --style neat,loose,slanted,shaky --count 600 --seed "$seed"
done
mixed --out "$out/mixed" --count 200 --seed 9022
mixed --out "$out/mixed2" --count 400 --seed 9032
mixed --out "$out/mixed3" --count 600 --seed 9033
mixed --out "$out/mixed5" --count 600 --seed 9036
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status
