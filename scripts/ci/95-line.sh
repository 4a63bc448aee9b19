#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The line segmenter end to end: generated lines of ordinary and hard writing,
# scored by `vardelo eval --method both`, and lines with strokes written out
# of order scored by tools/fit/line_fit.py (the tool's truth model has no room
# for them). Fails if the line segmenter falls well below the figures in the
# README; the seeds are neither the tuning seeds nor the README's.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc)
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs" --target vardelo_cli vardelo_line vardelo line_report

if ! command -v npm >/dev/null; then
  echo "npm is missing: no samples, so the line segmenter is left to the ctest suite"
  exit 0
fi
(cd tools/samples && npm install --no-audit --no-fund --silent)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ordinary=neat,tight,loose,slanted,back-slanted,drifting,shaky,sparse-samples,dense-samples,small,large,uneven
python3 tools/samples/make_samples.py --out "$work/ordinary" --count 200 --chars 1-30 --seed 71 --style "$ordinary"
python3 tools/samples/make_samples.py --out "$work/hard" --count 200 --chars 1-30 --seed 72 \
  --style touching,overlapping,marks,varying-widths
python3 tools/samples/make_samples.py --out "$work/late" --count 100 --chars 1-30 --seed 73 --style late-strokes \
  --late-strokes

for set in ordinary hard; do
  build/ci/tools/vardelo eval --method both --sweep --json "$work/$set" >"$work/$set.json"
done
python3 - "$work" <<'PY'
import json, sys
work = sys.argv[1]
failed = False
for name, floor in (("ordinary", 0.98), ("hard", 0.82)):
    doc = json.load(open(f"{work}/{name}.json"))
    core = max(row["char_rate"] for row in doc["sweep"])
    line = doc["line"]["char_rate"]
    print(f"{name}: {doc['lines']} lines, character rate: line {line:.4f}, core at its best {core:.4f}")
    if line < floor or (name == "hard" and line < 2 * core):
        print(f"{name}: below the floor {floor}" + (" or twice the core" if name == "hard" else ""))
        failed = True
sys.exit(1 if failed else 0)
PY
python3 tools/fit/line_fit.py --library build/ci/src/line/libvardelo_line.so --core build/ci/libvardelo.so \
  --plain "$work/late" --score | tee "$work/late.txt"
python3 - "$work/late.txt" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
line = float(re.search(r"plain: \d+ lines, character rate ([0-9.]+)", text).group(1))
core = float(re.search(r"SplitChar at its best sensitivity \d+: character rate ([0-9.]+)", text).group(1))
sys.exit(0 if line >= 0.93 and line >= 2 * core else 1)
PY

# Printed Latin letters, digits and symbols, and Chinese lines with Latin
# inside (the Hershey fonts come from a Debian package of the package lists).
passed=3
if [ -d /usr/share/hershey-fonts ]; then
  for script in latin mixed; do
    python3 tools/samples/make_samples.py --script "$script" --style neat --format json --out "$work/$script" \
      --count 200 --chars 1-16 --seed 75 >/dev/null
  done
  python3 tools/fit/line_fit.py --library build/ci/src/line/libvardelo_line.so --core build/ci/libvardelo.so \
    --report "$work/latin" "$work/mixed" | tee "$work/latin.txt"
  build/ci/tools/fit/line_report "$work/latin" "$work/mixed"
  python3 - "$work/latin.txt" <<'PY'
import re, sys
rows = re.findall(r"\| \S+/(\w+) \| \d+ \| \d+ \| ([0-9.]+) \| ([0-9.]+)", open(sys.argv[1]).read())
floors = {"latin": 0.90, "mixed": 0.91}
bad = [name for name, line, core in rows if float(line) < floors[name] or float(line) < float(core)]
print("latin and mixed lines: below the floor or the core:", bad if bad else "none")
sys.exit(1 if bad or len(rows) != 2 else 0)
PY
  passed=$((passed + 1))
fi

# Lines of real handwriting, where a copy of the shared data lies beside the
# repository: each writer alone, every density regime. Optional: nothing in
# the project needs that data.
realink=${VARDELO_SHARED:-../shared}/realink
if [ -d "$realink" ]; then
  for writer in kanji-native kana-writer1; do
    python3 tools/realink/make_lines.py "$realink" --out "$work/real/$writer" --writer "$writer" --count 100 \
      --seed 76 >/dev/null
  done
  build/ci/tools/fit/line_report "$work"/real/*/* | tee "$work/real.txt"
  python3 - "$work/real.txt" <<'PY'
import re, sys
floors = {"lone": 0.95, "loose": 0.98, "normal": 0.93, "tight": 0.80, "overlapping": 0.65}
bad = []
for writer, regime, rate, recall in re.findall(r"\| \S+/real/([\w-]+)/(\w+) \| \d+ \| ([0-9.]+) \| ([0-9.]+)",
                                               open(sys.argv[1]).read()):
    if float(rate) < floors[regime] or float(recall) < 0.99:
        bad.append(f"{writer}/{regime}")
print("real ink: below the floor:", bad if bad else "none")
sys.exit(1 if bad else 0)
PY
  passed=$((passed + 1))
else
  echo "no $realink beside the repository: real-ink lines skipped"
fi

# The zinnia recogniser, where the build has it: on hard lines of GB2312
# characters (the model's), it must lift the rate above geometry alone and
# cost little more than reading the answer; on top of the character model
# (the default), it must not lose against the model alone.
if build/ci/tools/vardelo eval --help | grep -q -- '(not in this build)'; then
  echo "line: $passed passed, 0 failed (no zinnia in this build)"
  exit 0
fi
cmake --build --preset ci -j "$jobs" --target line-to-text
build/ci/tools/line-to-text/line-to-text --stats examples/hanzi/neat.inkml examples/hanzi/touching.inkml
python3 tools/samples/make_samples.py --out "$work/zinnia" --count 200 --chars 1-30 --seed 74 \
  --style touching,overlapping,marks,varying-widths --charset gb2312
build/ci/tools/vardelo eval --method line --shape-weight 0 --json "$work/zinnia" >"$work/geometry.json"
build/ci/tools/vardelo eval --method line --shape-weight 0 --recognizer zinnia --json "$work/zinnia" \
  >"$work/zinnia.json"
build/ci/tools/vardelo eval --method line --json "$work/zinnia" >"$work/model.json"
build/ci/tools/vardelo eval --method line --recognizer zinnia --json "$work/zinnia" >"$work/both.json"
python3 - "$work" <<'PY'
import json, sys
work = sys.argv[1]
rate = lambda name: json.load(open(f"{work}/{name}.json"))["result"]["char_rate"]
alone, model, both = rate("geometry"), rate("model"), rate("both")
doc = json.load(open(f"{work}/zinnia.json"))
zinnia = doc["result"]["char_rate"]
cost = doc["recognizer"]["classifications_per_character"]
print(f"zinnia: {doc['lines']} lines, character rate {zinnia:.4f} (geometry alone {alone:.4f}), "
      f"{cost:.3f} classifications per character; the character model {model:.4f}, with zinnia {both:.4f}")
sys.exit(0 if zinnia >= 0.84 and zinnia >= alone + 0.01 and cost <= 1.35 and model >= alone + 0.01
         and both >= model - 0.005 else 1)
PY
echo "line: $((passed + 1)) passed, 0 failed"
