#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Scores the line segmenter and the core on lines of real handwritten characters.

Builds the five density regimes of make_lines.py (lone, loose, normal, tight,
overlapping) for every writer alone and for all writers together, in a
temporary folder, and scores them with `vardelo eval --method both --sweep
--json` (and `--recognizer zinnia` where the tool has it). Prints one table
per writer, a row per regime and one for all regimes together: the line
segmenter by geometry, with the recogniser, and the core at the sensitivity
that gives it its best character rate on that row.

    python3 tools/realink/evaluate.py DATA --tool build/release/tools/vardelo --seeds 1,2

Character rate: the share of true characters whose exact strokes are one
predicted character.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_lines  # noqa: E402


def run_eval(tool, paths, jobs, recognizer):
    command = [tool, "eval", "--method", "both", "--sweep", "--json", "--no-progress"]
    if jobs:
        command += ["--jobs", str(jobs)]
    if recognizer:
        command += ["--recognizer", recognizer]
    result = subprocess.run(command + paths, capture_output=True, text=True)
    if result.returncode != 0:
        return None, result.stderr.strip()
    return json.loads(result.stdout), ""


def has_recognizer(tool, name):
    """Whether the tool was built with the recogniser (its help lists it)."""
    help_text = subprocess.run([tool, "eval", "--help"], capture_output=True, text=True).stdout
    line = next((l for l in help_text.splitlines() if "--recognizer " in l), "")
    return name in line


def summarise(geometry, recognised):
    """The figures of one row: the line segmenter, with the recogniser, the core at its best."""
    core = max(geometry["sweep"], key=lambda s: (s["char_rate"], s["f1"], -s["sensitivity"]))
    row = {"lines": geometry["lines"], "characters": geometry["line"]["true_characters"],
           "splits": geometry["line"]["true_splits"],
           "line": geometry["line"]["char_rate"], "line_f1": geometry["line"]["f1"],
           "core": core["char_rate"], "core_sensitivity": core["sensitivity"]}
    if recognised:
        row["recognizer"] = recognised["line"]["char_rate"]
        row["recognizer_f1"] = recognised["line"]["f1"]
        row["classifications_per_character"] = recognised.get("recognizer", {}).get(
            "classifications_per_character")
    return row


def table(group, rows, with_recognizer):
    head = "| regime | lines | characters | line segmenter (F1) |"
    rule = "|---|---:|---:|---|"
    if with_recognizer:
        head += " with recogniser (F1) |"
        rule += "---|"
    head += " core, best (sensitivity) |"
    rule += "---|"
    out = [f"writers: {group}", "", head, rule]
    for regime, row in rows.items():
        # Lone characters have no true splits to score an F1 on.
        def f1(value):
            return f"{value:.3f}" if row["splits"] else "-"
        cells = [regime, str(row["lines"]), str(row["characters"]), f"{row['line']:.4f} ({f1(row['line_f1'])})"]
        if with_recognizer:
            delta = row["recognizer"] - row["line"]
            cells.append(f"{row['recognizer']:.4f} ({delta:+.4f}, F1 {f1(row['recognizer_f1'])})")
        cells.append(f"{row['core']:.4f} ({row['core_sensitivity']})")
        out.append("| " + " | ".join(cells) + " |")
    return "\n".join(out)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("data", help="folder of Tegaki characters (see make_lines.py)")
    parser.add_argument("--tool", required=True, help="the vardelo tool to score with")
    parser.add_argument("--seeds", default="1", help="seeds joined by commas; their lines are scored together")
    parser.add_argument("--writers", help="writer groups, ';' between groups and ',' inside one "
                                          "(default: every writer alone, then all together)")
    parser.add_argument("--count", type=int, default=200, help="lines per regime and seed (default: %(default)s)")
    parser.add_argument("--chars", type=make_lines.parse_range, default=(1, 16), metavar="MIN-MAX",
                        help="characters per line (default: 1-16)")
    parser.add_argument("--recognizer", default="zinnia",
                        help="recogniser for the second column where the tool has it; none to leave it out")
    parser.add_argument("--jobs", type=int, help="threads for the tool (default: its own)")
    parser.add_argument("--keep", help="build the lines in this folder and keep them")
    parser.add_argument("--part", type=make_lines.parse_part, metavar="K/N",
                        help="only the K-th of N parts of each writer's characters (see make_lines.py)")
    parser.add_argument("--json", help="also write the figures to this file")
    args = parser.parse_args(argv)

    writers = make_lines.load(args.data)
    if args.part:
        k, n = args.part
        writers = {name: characters[k - 1::n] for name, characters in writers.items()}
    if not writers:
        sys.exit(f"{args.data}: no Tegaki characters")
    if args.writers:
        groups = [g.split(",") for g in args.writers.split(";")]
    else:
        groups = [[name] for name in writers] + ([list(writers)] if len(writers) > 1 else [])
    for group in groups:
        for name in group:
            if name not in writers:
                parser.error(f"unknown writer {name!r}; make_lines.py --list-writers names them")
    seeds = [int(s) for s in args.seeds.split(",")]
    recognizer = args.recognizer if args.recognizer != "none" and has_recognizer(args.tool, args.recognizer) else None
    if args.recognizer != "none" and not recognizer:
        print(f"{args.tool} has no {args.recognizer} recogniser; geometry only", file=sys.stderr)

    figures = {}
    with tempfile.TemporaryDirectory() as scratch:
        root = args.keep or scratch
        for group in groups:
            name = ",".join(group)
            folders = {regime: [] for regime in make_lines.ALL_REGIMES}
            for seed in seeds:
                for regime in make_lines.ALL_REGIMES:
                    out = os.path.join(root, name.replace(",", "+"), f"seed-{seed}", regime)
                    make_lines.build(writers, group, regime, args.count, args.chars, seed, out, args.part)
                    folders[regime].append(out)
            folders["all"] = [f for regime in make_lines.ALL_REGIMES for f in folders[regime]]
            rows = {}
            for regime, paths in folders.items():
                geometry, error = run_eval(args.tool, paths, args.jobs, None)
                if geometry is None:
                    sys.exit(f"vardelo eval failed on {name} {regime}: {error}")
                recognised = None
                if recognizer:
                    recognised, error = run_eval(args.tool, paths, args.jobs, recognizer)
                    if recognised is None:
                        sys.exit(f"vardelo eval --recognizer {recognizer} failed on {name} {regime}: {error}")
                rows[regime] = summarise(geometry, recognised)
            figures[name] = rows
            print(table(name, rows, bool(recognizer)))
            print()
    print(f"Seeds {args.seeds}, {args.count} lines per regime and seed (lone: every character once), "
          f"{args.chars[0]}-{args.chars[1]} characters a line; character rate, the core at its best "
          "sensitivity per row.")
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump({"seeds": seeds, "count": args.count, "chars": list(args.chars),
                       "recognizer": recognizer, "figures": figures}, f, indent=1)
            f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
