#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Character rate of the line segmenter by geometry alone (shapeWeight 0)
and with the character model (its defaults), on folders of JSON lines with
per-stroke truth, scored by stroke sets (so lines with strokes written out
of order count too), with where each loses: true characters split,
merged into another, or mixed with a neighbour's strokes.

    python3 tools/fit/shape/figures.py --library build/release/src/line/libvardelo_line.so DIR...

`--show` lists the characters each gets wrong; `--param NAME=VALUE` changes
a weight of the model's row (e.g. shapeWeight=8). With `--tool` (the
`vardelo` tool of the same build) each row adds zinnia alone
(`--shape-weight 0 --recognizer zinnia`), the model with zinnia on top
(`--recognizer zinnia`) and the core at its best sensitivity (`--sweep`);
the tool scores by character starts, so folders whose truth is not runs of
strokes get no such columns.
"""

import argparse
import ctypes
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
import line_fit  # noqa: E402


def load(folder):
    lines = []
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".json"):
            continue
        path = os.path.join(folder, name)
        traces, owner = line_fit.read_json(path)
        if not traces or min(owner) < 0:
            continue
        labels = json.load(open(path, encoding="utf-8")).get("char_labels", [])
        pts = [line_fit.ZPoint(int(round(x)), int(round(y)), 64 if i == len(s) - 1 else 0)
               for s in traces for i, (x, y) in enumerate(s)]
        lines.append(((line_fit.ZPoint * len(pts))(*pts), len(pts), owner, labels))
    return lines


def score(lib, lines, params):
    buf = (ctypes.c_int * 65536)()
    found = ctypes.c_int()
    right = total = 0
    kinds = {"split": 0, "merged": 0, "mixed": 0}
    wrong = {"split": [], "merged": [], "mixed": []}
    for arr, n, owner, labels in lines:
        with line_fit.Options(lib, params) as options:
            count = lib.VardeloLineAssign(arr, n, options, buf, 65536, ctypes.byref(found))
        pred = list(buf[:count])
        truth, got = {}, {}
        for s, c in enumerate(owner):
            truth.setdefault(c, []).append(s)
        for s, c in enumerate(pred):
            got.setdefault(c, []).append(s)
        predicted = set(tuple(v) for v in got.values())
        for c, v in truth.items():
            total += 1
            if tuple(v) in predicted:
                right += 1
                continue
            owners = {pred[s] for s in v}
            if len(owners) > 1 and all(set(got[o]) <= set(v) for o in owners):
                kind = "split"
            elif len(owners) == 1:
                kind = "merged"
            else:
                kind = "mixed"
            kinds[kind] += 1
            if c < len(labels):
                wrong[kind].append(labels[c])
    return right / max(total, 1), total, kinds, wrong


def tool_rates(tool, folder, jobs):
    """(zinnia alone, model and zinnia, core at its best (sensitivity)) or None."""
    def run(*extra):
        out = subprocess.run([tool, "eval", "--json", "--no-progress", "--jobs", str(jobs), *extra, folder],
                             capture_output=True, text=True)
        return json.loads(out.stdout) if out.returncode == 0 else None
    core = run("--method", "both", "--sweep")
    alone = run("--method", "line", "--shape-weight", "0", "--recognizer", "zinnia")
    both = run("--method", "line", "--recognizer", "zinnia")
    if core is None or alone is None or both is None:
        return None
    best = max(core["sweep"], key=lambda r: (r["char_rate"], r["f1"], -r["sensitivity"]))
    return alone["result"]["char_rate"], both["result"]["char_rate"], best["char_rate"], best["sensitivity"]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--library", required=True)
    ap.add_argument("--param", action="append", default=[], metavar="NAME=VALUE")
    ap.add_argument("--show", action="store_true")
    ap.add_argument("--tool", help="the vardelo tool, built with zinnia, for the zinnia and core columns")
    ap.add_argument("-j", "--jobs", type=int, default=4, help="the tool's jobs (default: %(default)s)")
    ap.add_argument("folders", nargs="+")
    args = ap.parse_args()
    lib = line_fit.open_library(args.library)
    model = line_fit.Params()
    for setting in args.param:
        name, value = setting.split("=")
        if name not in line_fit.NAMES:
            sys.exit(f"no parameter {name}")
        setattr(model, name, float(value))
    geometry = line_fit.Params()
    for name in line_fit.NAMES:
        setattr(geometry, name, getattr(model, name))
    geometry.shapeWeight = 0.0
    head = "| set | characters | geometry (split / merged / mixed) | with the model (split / merged / mixed) |"
    rule = "|---|---:|---|---|"
    if args.tool:
        head += " zinnia alone | model and zinnia | core, best (sensitivity) |"
        rule += "---:|---:|---:|"
    print(head)
    print(rule)
    for folder in args.folders:
        lines = load(folder)
        rows = [score(lib, lines, p) for p in (geometry, model)]
        cells = [f"{r[0]:.4f} ({r[2]['split']} / {r[2]['merged']} / {r[2]['mixed']})" for r in rows]
        if args.tool:
            extra = tool_rates(args.tool, folder, args.jobs)
            cells += ([f"{extra[0]:.4f}", f"{extra[1]:.4f}", f"{extra[2]:.4f} ({extra[3]})"] if extra
                      else ["", "", ""])
        print(f"| {folder} | {rows[0][1]} | " + " | ".join(cells) + " |", flush=True)
        if args.show:
            for name, r in zip(("geometry", "model"), rows):
                for kind in ("split", "merged", "mixed"):
                    if r[3][kind]:
                        print(f"  {name} {kind}: {''.join(sorted(r[3][kind]))}")


if __name__ == "__main__":
    main()
