#!/usr/bin/env bash
# The line segmenter end to end: generated lines of ordinary and hard writing,
# scored by `vardelo eval --method both`, and lines with strokes written out
# of order scored by tools/line_fit.py (the tool's truth model has no room
# for them). Fails if the line segmenter falls well below the figures in the
# README; the seeds are neither the tuning seeds nor the README's.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc)
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs" --target vardelo_cli vardelo_line vardelo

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
for name, floor in (("ordinary", 0.97), ("hard", 0.65)):
    doc = json.load(open(f"{work}/{name}.json"))
    core = max(row["char_rate"] for row in doc["sweep"])
    line = doc["line"]["char_rate"]
    print(f"{name}: {doc['lines']} lines, character rate: line {line:.4f}, core at its best {core:.4f}")
    if line < floor or (name == "hard" and line < 2 * core):
        print(f"{name}: below the floor {floor}" + (" or twice the core" if name == "hard" else ""))
        failed = True
sys.exit(1 if failed else 0)
PY
python3 tools/line_fit.py --library build/ci/src/line/libvardelo_line.so --core build/ci/libvardelo.so \
  --plain "$work/late" --score | tee "$work/late.txt"
python3 - "$work/late.txt" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
line = float(re.search(r"plain: \d+ lines, character rate ([0-9.]+)", text).group(1))
core = float(re.search(r"SplitChar at its best sensitivity \d+: character rate ([0-9.]+)", text).group(1))
sys.exit(0 if line >= 0.9 and line >= 2 * core else 1)
PY

# The zinnia recogniser, where the build has it: on hard lines of GB2312
# characters (the model's), it must lift the rate well above geometry alone
# and cost little more than reading the answer.
if build/ci/tools/vardelo eval --help | grep -q -- '(not in this build)'; then
  echo "line: 3 passed, 0 failed (no zinnia in this build)"
  exit 0
fi
cmake --build --preset ci -j "$jobs" --target line-to-text
build/ci/tools/line-to-text/line-to-text --stats examples/hanzi/neat.inkml examples/hanzi/touching.inkml
python3 tools/samples/make_samples.py --out "$work/zinnia" --count 200 --chars 1-30 --seed 74 \
  --style touching,overlapping,marks,varying-widths --charset gb2312
build/ci/tools/vardelo eval --method line --json "$work/zinnia" >"$work/geometry.json"
build/ci/tools/vardelo eval --method line --recognizer zinnia --json "$work/zinnia" >"$work/zinnia.json"
python3 - "$work" <<'PY'
import json, sys
work = sys.argv[1]
alone = json.load(open(f"{work}/geometry.json"))["result"]["char_rate"]
doc = json.load(open(f"{work}/zinnia.json"))
rate = doc["result"]["char_rate"]
cost = doc["recognizer"]["classifications_per_character"]
print(f"zinnia: {doc['lines']} lines, character rate {rate:.4f} (geometry alone {alone:.4f}), "
      f"{cost:.3f} classifications per character")
sys.exit(0 if rate >= 0.78 and rate >= alone + 0.03 and cost <= 1.35 else 1)
PY
echo "line: 4 passed, 0 failed"
