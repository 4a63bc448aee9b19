#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Character rate of the line segmenter with the character model as its
recogniser hook (VardeloLineAssignWith), beside geometry alone, on folders
of lines with per-stroke truth. Builds the model from the source tree into
a helper the hook calls directly.

    /usr/bin/python3 tools/fit/shape/hook_eval.py --library build/release/src/line/libvardelo_line.so \\
        --weight 3 --margin 1.5 --expected 0.5 DIR...
"""

import argparse
import ctypes
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import line_fit  # noqa: E402

SCORE = ctypes.CFUNCTYPE(ctypes.c_double, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int)


class Recognizer(ctypes.Structure):
    _fields_ = [("score", ctypes.c_void_p), ("context", ctypes.c_void_p), ("weight", ctypes.c_double),
                ("margin", ctypes.c_double), ("expected", ctypes.c_double)]


def build(out_dir, model_source):
    os.makedirs(out_dir, exist_ok=True)
    target = os.path.join(out_dir, "libshape_model.so")
    shape = os.path.join(ROOT, "src", "line", "shape")
    subprocess.run([os.environ.get("CXX", "c++"), "-std=c++20", "-O2", "-ffp-contract=off", "-fPIC", "-shared",
                    "-DVARDELO_SHAPE_WITH_MODEL", "-I" + os.path.join(ROOT, "include"),
                    "-I" + os.path.join(ROOT, "src", "line"), "-I" + shape,
                    os.path.join(shape, "character_features.cpp"), os.path.join(shape, "character_model.cpp"), model_source,
                    os.path.join(HERE, "features_abi.cpp"), "-o", target], check=True)
    return ctypes.CDLL(target)


def load(folder):
    """(points, count, stroke owners, labels) of every JSON line of a folder, sorted."""
    import json
    lines = []
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".json"):
            continue
        doc = json.load(open(os.path.join(folder, name), encoding="utf-8"))
        traces, owner = line_fit.read_json(os.path.join(folder, name))
        if not traces or min(owner) < 0:
            continue
        pts = [line_fit.ZPoint(int(round(x)), int(round(y)), 64 if i == len(s) - 1 else 0)
               for s in traces for i, (x, y) in enumerate(s)]
        labels = doc.get("char_labels", [])
        lines.append(((line_fit.ZPoint * len(pts))(*pts), len(pts), owner, labels))
    return lines


def line_size(arr, n, owner):
    """About the size the library estimates: the tallest character's ink."""
    tops, bottoms = {}, {}
    stroke = 0
    for k in range(n):
        c = owner[stroke] if stroke < len(owner) else owner[-1]
        tops[c] = min(tops.get(c, 1e9), arr[k].y)
        bottoms[c] = max(bottoms.get(c, -1e9), arr[k].y)
        if arr[k].flag == 64:
            stroke += 1
    return max(bottoms[c] - tops[c] for c in tops)


def rates(lib, lines, hook, wrong=None, sized=False):
    buf = (ctypes.c_int * 65536)()
    found = ctypes.c_int()
    right = total = 0
    kinds = {"split": 0, "merged": 0, "mixed": 0}
    size = ctypes.c_double(0.0)
    if hook is not None and sized:
        hook._obj.context = ctypes.cast(ctypes.pointer(size), ctypes.c_void_p)
    for arr, n, owner, labels in lines:
        size.value = line_size(arr, n, owner) if sized else 0.0
        count = lib.VardeloLineAssignWith(arr, n, None, hook, buf, 65536, ctypes.byref(found))
        pred = list(buf[:count])
        truth, got = {}, {}
        for s, c in enumerate(owner):
            truth.setdefault(c, []).append(s)
        for s, c in enumerate(pred):
            got.setdefault(c, []).append(s)
        predicted = set(tuple(v) for v in got.values())
        for c, v in truth.items():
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
            if wrong is not None and c < len(labels):
                wrong.setdefault(kind, []).append(labels[c])
        total += len(truth)
    return right / max(total, 1), total, kinds


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--library", required=True)
    ap.add_argument("--model", default=os.path.join(ROOT, "src", "line", "shape", "character_model_data.cpp"))
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "fit-shape"))
    ap.add_argument("--weight", type=float, default=3.0)
    ap.add_argument("--margin", type=float, default=1.5)
    ap.add_argument("--expected", type=float, default=0.5)
    ap.add_argument("--geometry", action="store_true", help="also score geometry alone")
    ap.add_argument("--sized", action="store_true",
                    help="tell the model the line's size (the tallest true character), as the library would")
    ap.add_argument("--show", action="store_true", help="list the characters each gets wrong")
    ap.add_argument("folders", nargs="+")
    args = ap.parse_args()
    lib = ctypes.CDLL(args.library)
    model = build(args.build, args.model)
    hook = Recognizer(ctypes.cast(model.vardelo_shape_score, ctypes.c_void_p), None, args.weight, args.margin,
                      args.expected)
    for folder in args.folders:
        lines = load(folder)
        cells = [folder]
        shown = []
        if args.geometry:
            wrong = {}
            rate, total, kinds = rates(lib, lines, None, wrong)
            shown.append(("geometry", wrong))
            cells.append(f"geometry {rate:.4f} (split {kinds['split']} merged {kinds['merged']} mixed {kinds['mixed']})")
        wrong = {}
        rate, total, kinds = rates(lib, lines, ctypes.byref(hook), wrong, args.sized)
        shown.append(("model", wrong))
        cells.append(f"model {rate:.4f} (split {kinds['split']} merged {kinds['merged']} mixed {kinds['mixed']})")
        print(" | ".join(cells) + f" | {total} characters", flush=True)
        if args.show:
            for name, wrong in shown:
                for kind in sorted(wrong):
                    print(f"  {name} {kind}: {''.join(sorted(wrong[kind]))}")


if __name__ == "__main__":
    main()
