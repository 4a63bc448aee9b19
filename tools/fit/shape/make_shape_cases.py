#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes the shape cases of tests/line/shape_cases_test.cpp: lines of
characters geometry alone cuts wrong, each written loose, normal and tight,
as C++ arrays (tests/fixtures/shape/cases.inc).

Chinese characters come from the hanzi-writer-data medians, kana from the
pen paths drawn by hand below (KANA; no font or stroke data the character
model is fitted on), the playground's sample from web/samples.
Deterministic:

    /usr/bin/python3 tools/fit/shape/make_shape_cases.py
"""

import math
import os
import random
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, HERE)
import glyphs  # noqa: E402

OUT = os.path.join(ROOT, "tests", "fixtures", "shape", "cases.inc")
# Kana as a writer draws them: strokes in writing order, points in the
# character's cell (x right, y down).
_HA = [[(0.38, 0.25), (0.3, 0.5), (0.15, 0.8)], [(0.58, 0.25), (0.72, 0.5), (0.88, 0.8)]]
KANA = {
    "ハ": _HA,
    "バ": _HA + [[(0.76, 0.1), (0.8, 0.2)], [(0.87, 0.07), (0.91, 0.17)]],
    "ル": [[(0.3, 0.2), (0.3, 0.5), (0.25, 0.7), (0.12, 0.85)],
           [(0.55, 0.18), (0.55, 0.8), (0.62, 0.78), (0.9, 0.55)]],
    "い": [[(0.22, 0.25), (0.2, 0.5), (0.25, 0.75), (0.32, 0.8), (0.38, 0.72)],
           [(0.68, 0.32), (0.78, 0.5), (0.82, 0.68)]],
    "け": [[(0.2, 0.2), (0.17, 0.5), (0.2, 0.82)], [(0.42, 0.4), (0.88, 0.38)],
           [(0.7, 0.15), (0.72, 0.6), (0.65, 0.85), (0.5, 0.95)]],
    "に": [[(0.2, 0.2), (0.17, 0.5), (0.2, 0.82)], [(0.45, 0.3), (0.8, 0.28)],
           [(0.45, 0.65), (0.5, 0.75), (0.85, 0.75)]],
    "ま": [[(0.3, 0.3), (0.7, 0.28)], [(0.32, 0.5), (0.68, 0.48)],
           [(0.5, 0.12), (0.5, 0.7), (0.42, 0.82), (0.32, 0.8), (0.34, 0.7), (0.47, 0.68), (0.66, 0.8),
            (0.74, 0.88)]],
    "き": [[(0.3, 0.25), (0.68, 0.2)], [(0.28, 0.42), (0.72, 0.37)],
           [(0.42, 0.1), (0.7, 0.6), (0.6, 0.62), (0.38, 0.6)], [(0.38, 0.75), (0.46, 0.85), (0.68, 0.88)]],
    "こ": [[(0.32, 0.3), (0.68, 0.28), (0.6, 0.38)], [(0.3, 0.68), (0.36, 0.78), (0.72, 0.78)]],
    "も": [[(0.45, 0.12), (0.36, 0.6), (0.4, 0.8), (0.58, 0.85), (0.72, 0.75), (0.74, 0.6)],
           [(0.26, 0.35), (0.68, 0.32)], [(0.28, 0.55), (0.66, 0.5)]],
}
SAMPLE = os.path.join(ROOT, "web", "samples", "six-characters.inkml")
SIZE = 90.0
STEP = 7.0
GAPS = {"loose": 0.35, "normal": 0.12, "tight": 0.02}
# (name, text): the shapes of each group in one line.
TEXTS = (
    ("river", "川"), ("rivers", "川川"), ("three-rivers", "三川"), ("narrow-parts", "小八儿州"),
    ("kana-parts", "ハルいけにバ"), ("ma-ma", "まま"), ("ki-ko", "きこ"), ("mo-mo", "もも"),
    ("left-parts", "化培版坊育"),
)


def resample(line, step):
    if len(line) < 2:
        return list(line)
    out = [line[0]]
    carry = 0.0
    for (x0, y0), (x1, y1) in zip(line, line[1:]):
        length = math.hypot(x1 - x0, y1 - y0)
        t = step - carry
        while t < length:
            out.append((x0 + (x1 - x0) * t / length, y0 + (y1 - y0) * t / length))
            t += step
        carry = length - (t - step)
    if out[-1] != line[-1]:
        out.append(line[-1])
    return out


def layout(chars, gap):
    """[(strokes of points)] per character, laid out by ink boxes `gap` sizes apart."""
    rng = random.Random(7)
    placed, right = [], None
    for strokes in chars:
        ink = [[(x * SIZE, y * SIZE) for x, y in line]
               for stroke in strokes for line in stroke]
        ink = [[(x + rng.uniform(-0.6, 0.6), y + rng.uniform(-0.6, 0.6)) for x, y in resample(s, STEP)]
               for s in ink]
        left = min(x for s in ink for x, _ in s)
        shift = 20 - left if right is None else right + gap * SIZE - left
        ink = [[(x + shift, y + 20) for x, y in s] for s in ink]
        right = max(x for s in ink for x, _ in s)
        placed.append(ink)
    return placed


def read_sample():
    """Characters of the playground's sample: [strokes of (x, y)] in writing order."""
    ns = {"i": "http://www.w3.org/2003/InkML"}
    root = ET.parse(SAMPLE).getroot()
    traces = {t.get("{http://www.w3.org/XML/1998/namespace}id"):
              [tuple(float(v) for v in p.split()) for p in t.text.split(",")] for t in root.findall("i:trace", ns)}
    chars = []
    for group in root.findall("i:traceGroup", ns):
        chars.append([traces[v.get("traceDataRef").lstrip("#")] for v in group.findall("i:traceView", ns)])
    return chars


def respace(chars, gap):
    """The sample's characters at another gap, each kept as written."""
    size = max(max(y for s in c for _, y in s) - min(y for s in c for _, y in s) for c in chars)
    out, right = [], None
    for c in chars:
        left = min(x for s in c for x, _ in s)
        shift = 0 if right is None else right + gap * size - left
        moved = [[(x + shift, y) for x, y in s] for s in c]
        right = max(x for s in moved for x, _ in s)
        out.append(moved)
    return out


def emit(name, chars):
    points, owners = [], []
    for c, ink in enumerate(chars):
        for stroke in ink:
            for k, (x, y) in enumerate(stroke):
                points.append(f"{{{int(round(x))}, {int(round(y))}, {64 if k == len(stroke) - 1 else 0}}}")
            owners.append(str(c))
    rows = [", ".join(points[k:k + 6]) for k in range(0, len(points), 6)]
    return (f'    {{"{name}", {{\n        ' + ",\n        ".join(rows) + "},\n        {" + ", ".join(owners) + "}},\n")


def main():
    zh = glyphs.load_hanzi(glyphs.HANZI_ZH)
    kana = {c: [[line] for line in strokes] for c, strokes in KANA.items()}
    source = {**{c: zh[c] for t in TEXTS for c in t[1] if c in zh}, **kana}
    parts = ["// Generated by tools/fit/shape/make_shape_cases.py; do not edit. Derived from\n"
             "// hanzi-writer-data (Arphic Public License) and IPAGothic (IPA Font License):\n"
             "// see README beside this file. {name, points, character of every stroke}\n"]
    sample = read_sample()
    parts.append(emit("sample", sample))
    for regime, gap in GAPS.items():
        parts.append(emit(f"sample-{regime}", respace(sample, gap)))
    for name, text in TEXTS:
        for regime, gap in GAPS.items():
            if name in ("ma-ma", "ki-ko", "mo-mo") and regime != "tight":
                continue
            parts.append(emit(f"{name}-{regime}", layout([source[c] for c in text], gap)))
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "w", encoding="utf-8") as f:
        f.write("".join(parts))
    print(f"wrote {OUT}")


if __name__ == "__main__":
    main()
