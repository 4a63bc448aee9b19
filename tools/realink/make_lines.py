#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Lines of real handwritten characters, laid out at a density, as JSON ink.

Reads a folder of Tegaki XML characters (single-character `.xml` files and
`.charcol` collections, `.gz` too, walked recursively), scales each
character's writing box to a line height drawn per line, and places the
characters left to right by their ink boxes with a gap between ink boxes
drawn per line from a density regime, in units of the line height. The
characters' own strokes are kept as written: nothing is smoothed or
resampled, only scaled and rounded.

The data keeps its own licence: this script reads it from where it lies and
writes the lines elsewhere; nothing in the project holds a copy.

    python3 tools/realink/make_lines.py DATA --out /tmp/real --regime all --seed 1
    python3 tools/realink/make_lines.py DATA --list-writers

A writer is named after where the characters come from: a folder of
single-character files is one writer (`kanji-native`), a collection file is
the writer its name ends with, prefixed by its folder
(`kana/hiragana-writer1.charcol.gz` is `kana-writer1`).
"""

import argparse
import gzip
import json
import math
import os
import random
import sys
import xml.etree.ElementTree as ET

# The library's coordinate range; a line must fit it without shrinking.
COORD_MAX = 2037
MARGIN = 10
HEIGHT = (60, 140)
# What a folder holds (regime, writers, seed, counts), as JSON.
MANIFEST = "manifest.txt"

# Gap between neighbouring ink boxes as a share of the line height, drawn
# per line; negative gaps overlap. "lone" lays out one character a line.
REGIMES = {
    "loose": (0.2, 0.5),
    "normal": (0.06, 0.2),
    "tight": (-0.03, 0.06),
    "overlapping": (-0.15, -0.02),
}
ALL_REGIMES = ("lone",) + tuple(REGIMES)

# Runs of one script, as Japanese text strings them: (script, weight, low,
# high run length). Kanji words of one to three characters, kana endings
# and particles, now and then a katakana word.
RUNS = (("kanji", 0.45, 1, 3), ("hiragana", 0.4, 1, 4), ("katakana", 0.15, 2, 5))


def script_of(char):
    code = ord(char)
    if 0x3040 <= code <= 0x309F:
        return "hiragana"
    if 0x30A0 <= code <= 0x30FF:
        return "katakana"
    if 0x3400 <= code <= 0x9FFF or 0xF900 <= code <= 0xFAFF or 0x20000 <= code <= 0x2FFFF:
        return "kanji"
    return "other"


def writer_name(relative):
    """The writer of a file, from its path relative to the data folder."""
    parts = relative.replace(os.sep, "/").split("/")
    folders, name = parts[:-1], parts[-1]
    stem = name[:-3] if name.endswith(".gz") else name
    if stem.endswith(".charcol"):
        stem = stem[: -len(".charcol")]
        return "-".join(folders + [stem.rsplit("-", 1)[-1]])
    return "-".join(folders) or "."


def read_tegaki(path):
    """[(label, strokes, box)] of one file; strokes are lists of (x, y) and box
    the writing box's (width, height). An XML file that is not Tegaki gives []."""
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rb") as f:
        root = ET.parse(f).getroot()
    if root.tag not in ("character", "character-collection"):
        return []
    out = []
    for character in ([root] if root.tag == "character" else root.iter("character")):
        label = (character.findtext("utf8") or "").strip()
        strokes = []
        for stroke in character.iter("stroke"):
            points = [(float(p.get("x")), float(p.get("y"))) for p in stroke.iter("point")]
            if points:
                strokes.append(points)
        if not label or not strokes:
            continue
        box = (float(character.findtext("width") or 1000), float(character.findtext("height") or 1000))
        out.append((label, strokes, box))
    return out


def load(folder):
    """{writer: [(label, strokes, box), ...]} in a stable order."""
    writers = {}
    for top, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            base = name[:-3] if name.endswith(".gz") else name
            if not base.endswith((".xml", ".charcol")):
                continue
            path = os.path.join(top, name)
            try:
                characters = read_tegaki(path)
            except (ET.ParseError, OSError, EOFError, ValueError, TypeError) as error:
                print(f"{path}: skipped ({error})", file=sys.stderr)
                continue
            if characters:
                writers.setdefault(writer_name(os.path.relpath(path, folder)), []).extend(characters)
    return writers


def pick_text(rng, pools, count):
    """`count` characters in runs of one script, from the scripts the pools have."""
    runs = [run for run in RUNS if pools.get(run[0])]
    others = pools.get("other", [])
    text = []
    while len(text) < count:
        if not runs:
            text.append(rng.choice(others))
            continue
        script, _, low, high = rng.choices(runs, weights=[run[1] for run in runs])[0]
        for _ in range(min(rng.randint(low, high), count - len(text))):
            text.append(rng.choice(pools[script]))
    return text


def ink_box(strokes):
    xs = [x for s in strokes for x, _ in s]
    ys = [y for s in strokes for _, y in s]
    return min(xs), min(ys), max(xs), max(ys)


def lay_out(characters, height, gaps):
    """Characters scaled to `height` and placed left to right; gaps[i] is the
    gap before character i + 1 in units of the height. Returns each
    character's strokes in float coordinates, the first ink at x = 0 and the
    writing box's top at y = 0."""
    placed = []
    right = None
    for i, (_, strokes, box) in enumerate(characters):
        scale = height / box[1]
        left, _, ink_right, _ = ink_box(strokes)
        x0 = 0.0 if right is None else right + gaps[i - 1] * height
        shift = x0 - left * scale
        placed.append([[(shift + x * scale, y * scale) for x, y in s] for s in strokes])
        right = shift + ink_right * scale
    return placed


def to_whole(placed):
    """Rounded into 0..COORD_MAX with a margin, or None when it does not fit.
    Consecutive repeats of a point left by rounding are dropped."""
    points = [p for c in placed for s in c for p in s]
    min_x = min(x for x, _ in points)
    min_y = min(y for _, y in points)
    out = []
    for character in placed:
        strokes = []
        for stroke in character:
            rounded = []
            for x, y in stroke:
                p = (round(MARGIN + x - min_x), round(MARGIN + y - min_y))
                if p[0] > COORD_MAX or p[1] > COORD_MAX:
                    return None
                if not rounded or rounded[-1] != p:
                    rounded.append(p)
            strokes.append(rounded)
        out.append(strokes)
    return out


def vary(rng, character, amount):
    """`character` as the same hand might write it another time: stretched
    across and down, slanted, and each stroke moved a little, all by about
    `amount` (a share of its size). Tuning lines varied so teach the fit the
    writer's range rather than each character's one sample."""
    label, strokes, box = character
    left, top, right, bottom = ink_box(strokes)
    cx, cy = (left + right) / 2, (top + bottom) / 2
    size = max(right - left, bottom - top, 1)
    across, down = math.exp(rng.gauss(0, amount)), math.exp(rng.gauss(0, amount))
    slant = rng.uniform(-amount, amount)
    moved = []
    for stroke in strokes:
        dx, dy = rng.gauss(0, amount / 4) * size, rng.gauss(0, amount / 4) * size
        moved.append([(cx + (x - cx) * across + slant * (y - cy) + dx, cy + (y - cy) * down + dy) for x, y in stroke])
    return label, moved, box


def make_line(rng, pools, regime, count, amount=0.0):
    """(characters, strokes per character, height, gap range) of one line. A
    line that would leave the coordinate range loses characters at its end."""
    height = rng.uniform(*HEIGHT)
    low, high = REGIMES[regime]
    characters = pick_text(rng, pools, count)
    if amount > 0:
        characters = [vary(rng, c, amount) for c in characters]
    gaps = [rng.uniform(low, high) for _ in range(len(characters) - 1)]
    while True:
        whole = to_whole(lay_out(characters, height, gaps))
        if whole is not None:
            return characters, whole, height
        characters, gaps = characters[:-1], gaps[:-1]


def document(characters, whole):
    strokes, stroke_chars, starts = [], [], []
    points = 0
    for index, character in enumerate(whole):
        starts.append(points)
        for stroke in character:
            strokes.append([list(p) for p in stroke])
            stroke_chars.append(index)
            points += len(stroke)
    # Every character is a run of strokes here, so starts say the same.
    return {"strokes": strokes, "stroke_chars": stroke_chars, "char_starts": starts,
            "char_labels": [c[0] for c in characters]}


def build(writers, names, regime, count, chars, seed, out, part=None, amount=0.0):
    """Writes one regime's lines and its manifest; returns the manifest.
    With `amount`, every character of a line is varied (see vary)."""
    rng = random.Random(f"{seed}/{regime}/{','.join(names)}")
    characters = [c for name in names for c in writers[name]]
    pools = {}
    for c in characters:
        pools.setdefault(script_of(c[0]), []).append(c)
    os.makedirs(out, exist_ok=True)
    lines = len(characters) if regime == "lone" else count
    width = max(5, len(str(lines)))
    totals = {"lines": lines, "characters": 0, "strokes": 0, "shortened": 0}
    for n in range(lines):
        if regime == "lone":
            line, height = [characters[n]], rng.uniform(*HEIGHT)
            if amount > 0:
                line = [vary(rng, line[0], amount)]
            whole = to_whole(lay_out(line, height, []))
        else:
            wanted = rng.randint(*chars)
            line, whole, height = make_line(rng, pools, regime, wanted, amount)
            totals["shortened"] += len(line) < wanted
        doc = document(line, whole)
        totals["characters"] += len(line)
        totals["strokes"] += len(doc["strokes"])
        with open(os.path.join(out, f"line-{n:0{width}d}.json"), "w", encoding="utf-8") as f:
            json.dump(doc, f, ensure_ascii=False, separators=(",", ":"))
            f.write("\n")
    manifest = {"made_by": "tools/realink/make_lines.py", "regime": regime, "writers": names, "seed": seed,
                "gap": None if regime == "lone" else list(REGIMES[regime]), "height": list(HEIGHT),
                "chars": [1, 1] if regime == "lone" else list(chars), **totals,
                "scripts": {k: len(v) for k, v in sorted(pools.items())},
                "part": f"{part[0]}/{part[1]}" if part else None, "vary": amount}
    # Not .json: the tool (and fits) walk folders for .json ink.
    with open(os.path.join(out, MANIFEST), "w", encoding="utf-8") as f:
        json.dump(manifest, f, ensure_ascii=False, indent=1)
        f.write("\n")
    return manifest


def parse_range(text):
    low, _, high = text.partition("-")
    try:
        low, high = int(low), int(high or low)
    except ValueError:
        raise argparse.ArgumentTypeError("expected MIN-MAX") from None
    if low < 1 or high < low:
        raise argparse.ArgumentTypeError("expected MIN-MAX with 1 <= MIN <= MAX")
    return low, high


def parse_part(text):
    k, _, n = text.partition("/")
    try:
        k, n = int(k), int(n)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not K/N") from None
    if not 1 <= k <= n:
        raise argparse.ArgumentTypeError(f"{text!r}: K must lie in 1..N")
    return k, n


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("data", help="folder of Tegaki characters (.xml, .charcol, optionally .gz)")
    parser.add_argument("--out", help="folder to write to; with several regimes one subfolder each")
    parser.add_argument("--regime", default="all",
                        help=f"{', '.join(ALL_REGIMES)}, several joined by commas, or all (default)")
    parser.add_argument("--writer", help="writers to draw from, joined by commas (default: all)")
    parser.add_argument("--count", type=int, default=200, help="lines per regime (lone: every character once)")
    parser.add_argument("--chars", type=parse_range, default=(1, 16), metavar="MIN-MAX",
                        help="characters per line (default: 1-16)")
    parser.add_argument("--seed", type=int, default=1, help="random seed; the same seed gives the same files")
    parser.add_argument("--part", type=parse_part, metavar="K/N",
                        help="use only the K-th of N parts of each writer's characters (every N-th in their "
                             "order, from the K-th on), so that a fit on one part can be scored on characters "
                             "it never saw")
    parser.add_argument("--vary", type=float, default=0.0, metavar="AMOUNT",
                        help="write every character a little differently each time it is used: stretched, "
                             "slanted and its strokes moved by about AMOUNT of its size (for tuning lines; "
                             "default 0, as written)")
    parser.add_argument("--list-writers", action="store_true", help="print the writers and their characters")
    args = parser.parse_args(argv)

    writers = load(args.data)
    if not writers:
        sys.exit(f"{args.data}: no Tegaki characters")
    if args.part:
        k, n = args.part
        writers = {name: characters[k - 1::n] for name, characters in writers.items()}
    if args.list_writers:
        for name, characters in writers.items():
            scripts = {}
            for c in characters:
                scripts[script_of(c[0])] = scripts.get(script_of(c[0]), 0) + 1
            print(name, len(characters), " ".join(f"{k} {v}" for k, v in sorted(scripts.items())))
        return 0
    if not args.out:
        parser.error("--out is required")
    names = list(writers) if not args.writer else args.writer.split(",")
    for name in names:
        if name not in writers:
            parser.error(f"unknown writer {name!r}; --list-writers names them")
    regimes = list(ALL_REGIMES) if args.regime == "all" else args.regime.split(",")
    for regime in regimes:
        if regime not in ALL_REGIMES:
            parser.error(f"unknown regime {regime!r}; one of {', '.join(ALL_REGIMES)} or all")
    for regime in regimes:
        out = args.out if len(regimes) == 1 else os.path.join(args.out, regime)
        m = build(writers, names, regime, args.count, args.chars, args.seed, out, args.part, args.vary)
        print(f"{out}: {m['lines']} lines, {m['characters']} characters, {m['strokes']} strokes"
              + (f", {m['shortened']} shortened to fit" if m["shortened"] else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
