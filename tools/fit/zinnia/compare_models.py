#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Character rate of the line segmenter by geometry and with each zinnia model.

Scores folders of lines with ground truth by `vardelo eval --method line`,
alone and with `--recognizer zinnia --recognizer-model M` for every model
asked for, and prints one row per folder:

    python3 tools/fit/zinnia/compare_models.py --tool build/ci/tools/vardelo \\
        --model zh --model ja --model all --model own=build/zinnia/vardelo.model \\
        hard=/tmp/lines/hard latin=/tmp/lines/latin

A model is zh, ja, all or a path, optionally named (NAME=PATH); a folder
likewise (NAME=FOLDER). Each cell is the character rate (share of true
characters whose exact strokes are one predicted character), with the
recogniser's classifications per character of the answer after a slash.
"""

import argparse
import json
import subprocess
import sys


def named(text):
    name, sep, value = text.partition("=")
    return (name, value) if sep else (text, text)


def run(tool, folder, model, extra):
    command = [tool, "eval", "--method", "line", "--json", "--no-progress"]
    if model is not None:
        command += ["--recognizer", "zinnia", "--recognizer-model", model] + extra
    done = subprocess.run(command + [folder], capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)} {folder}: {done.stderr.strip()}")
    doc = json.loads(done.stdout)
    return doc["result"]["char_rate"], doc.get("recognizer", {}).get("classifications_per_character"), doc


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folders", nargs="+", help="NAME=FOLDER or FOLDER of lines with ground truth")
    parser.add_argument("--tool", required=True, help="the vardelo tool")
    parser.add_argument("--model", action="append", default=[], help="zh, ja, all, PATH or NAME=PATH (repeatable)")
    parser.add_argument("--weight", help="--recognizer-weight to pass (default: the fitted one)")
    parser.add_argument("--margin", help="--recognizer-margin to pass")
    parser.add_argument("--expected", help="--recognizer-expected to pass")
    parser.add_argument("--json", help="also write the figures to this file")
    args = parser.parse_args(argv)
    extra = []
    for option, value in (("--recognizer-weight", args.weight), ("--recognizer-margin", args.margin),
                          ("--recognizer-expected", args.expected)):
        if value is not None:
            extra += [option, value]
    models = [named(m) for m in args.model]
    header = ["set", "lines", "chars", "geometry"] + [name for name, _ in models]
    rows, figures = [], {}
    for name, folder in (named(f) for f in args.folders):
        rate, _, doc = run(args.tool, folder, None, [])
        row = [name, str(doc["lines"]), str(doc["result"]["true_characters"]), f"{rate:.4f}"]
        figures[name] = {"lines": doc["lines"], "characters": doc["result"]["true_characters"], "geometry": rate}
        for model_name, model in models:
            rate, cost, _ = run(args.tool, folder, model, extra)
            row.append(f"{rate:.4f}/{cost:.2f}" if cost is not None else f"{rate:.4f}")
            figures[name][model_name] = {"char_rate": rate, "classifications_per_character": cost}
        rows.append(row)
        print(" ".join(rows[-1]), file=sys.stderr)
    widths = [max(len(r[i]) for r in [header] + rows) for i in range(len(header))]
    print("| " + " | ".join(h.ljust(w) for h, w in zip(header, widths)) + " |")
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for row in rows:
        print("| " + " | ".join(c.ljust(w) for c, w in zip(row, widths)) + " |")
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump(figures, f, indent=1, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
