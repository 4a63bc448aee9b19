#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Fits the zinnia recogniser's weight, margin and expected confidence.

Sweeps a grid with `vardelo eval --method line --recognizer zinnia` on
tuning lines and prints, for every point, the character rate and
zinnia's classifications per character of the answer (reading included, so
1.0 is the least any host that wants text pays). With several folders each
counts alike: the rate and the count are their means. The fit is the
cheapest point within the classification budget (--budget) whose rate is
within --tolerance of the best rate there: smaller differences are a few
characters of the set, noise. Make the tuning sets with seeds of their own,
never ones that an evaluation uses; the shipped values were fitted on the
real-ink tuning lines of both writers (every regime a folder) and hard font
lines:

  for w in kana-writer1 kanji-native; do
    python3 tools/realink/make_lines.py ../shared/realink --out /tmp/tune/real-$w --writer $w \\
        --seed 9011 --count 200
  done
  python3 tools/samples/make_samples.py --out /tmp/tune/hard --count 300 --chars 1-30 \\
      --seed 9002 --style hard
  python3 tools/fit/line_fit_recognizer.py --tool build/release/tools/vardelo \\
      /tmp/tune/real-*/{lone,loose,normal,tight,overlapping} /tmp/tune/hard \\
      --weights 1.5,3,5,8 --margins 0.6,1.5,3 --expected 0.3,0.5

Put the result into kDefaultWeight, kDefaultMargin and kDefaultExpected of
src/line/zinnia/zinnia_recognizer.h.
"""

import argparse
import itertools
import json
import subprocess


def evaluate(tool, folder, weight, margin, expected, jobs):
    out = subprocess.run([tool, "eval", "--method", "line", "--recognizer", "zinnia", "--json", "--no-progress",
                          "-j", str(jobs), "--recognizer-weight", str(weight), "--recognizer-margin", str(margin),
                          "--recognizer-expected", str(expected), folder],
                         check=True, capture_output=True, text=True).stdout
    doc = json.loads(out)
    return doc["result"]["char_rate"], doc["recognizer"]["classifications_per_character"]


def grid(text):
    return [float(v) for v in text.split(",")]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--tool", required=True, help="path of the vardelo tool, built with zinnia")
    ap.add_argument("folders", nargs="+", help="folders of tuning lines with ground truth")
    ap.add_argument("--weights", type=grid, default=grid("1,1.5,2"))
    ap.add_argument("--margins", type=grid, default=grid("0.45,0.6,0.8"))
    ap.add_argument("--expected", type=grid, default=grid("0.4,0.5,0.6"))
    ap.add_argument("--budget", type=float, default=1.3, help="classifications per character (default 1.3)")
    ap.add_argument("--tolerance", type=float, default=0.001, help="rates this close count as equal")
    ap.add_argument("-j", "--jobs", type=int, default=8)
    args = ap.parse_args()
    points = []
    for weight, margin, expected in itertools.product(args.weights, args.margins, args.expected):
        each = [evaluate(args.tool, folder, weight, margin, expected, args.jobs) for folder in args.folders]
        rate = sum(r for r, _ in each) / len(each)
        cost = sum(c for _, c in each) / len(each)
        print(f"weight {weight} margin {margin} expected {expected}: rate {rate:.4f}, "
              f"{cost:.3f} classifications per character", flush=True)
        if cost <= args.budget:
            points.append((rate, cost, weight, margin, expected))
    if not points:
        print(f"no point of the grid stays within {args.budget} classifications per character")
        return 1
    top = max(rate for rate, *_ in points)
    best = min((p for p in points if p[0] >= top - args.tolerance), key=lambda p: p[1])
    print("best within the budget: weight {2} margin {3} expected {4} (rate {0:.4f}, {1:.3f})".format(*best))
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
