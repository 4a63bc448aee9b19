#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Train a zinnia model on every character the samples script writes.

Debian's tegaki models know GB2312 (zh) and Japanese (ja) characters, but not
the marks, Latin letters, digits and symbols of the samples, and not every
character of hanzi-writer-data. This script renders each of them in varied
ways (slant, aspect, rotation, pen jitter and sample spacing drawn per
rendering; stroke order kept, as a writer keeps it), writes zinnia's
S-expression training file and runs zinnia_learn (Debian's zinnia-utils)
on it:

    python3 tools/fit/zinnia/train_model.py --out build/zinnia --cjk 500 --samples 5
    vardelo eval --method line --recognizer zinnia --recognizer-model build/zinnia/vardelo.model DIR

zinnia_learn trains one classifier per character against all the others, so
its time grows with the square of the characters: 600 characters of 5
renderings take about 6 s, all 9,700 over an hour. --shards splits the
characters into models trained side by side; the recogniser takes the
best over the models it is given (a comma-separated --recognizer-model).

Ink is centred in zinnia's square canvas keeping its aspect, with the margin
the recogniser uses (src/line/zinnia/zinnia_recognizer.cpp), so that what it is
trained on looks like what it is asked about. The model is a build product:
it is written to --out and never committed.
"""

import argparse
import math
import os
import random
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "samples"))

import hershey  # noqa: E402
import make_samples  # noqa: E402

# As the recogniser lays ink out.
CANVAS = 1000
MARGIN = 150

# Per rendering, drawn uniformly: shear of x by y (slant), x scale against
# y (aspect), rotation in degrees, pen jitter and sample spacing as shares
# of the ink's larger side.
VARIATION = {
    "slant": (-0.25, 0.25),
    "aspect": (0.85, 1.15),
    "rotation": (-5.0, 5.0),
    "jitter": (0.0, 0.012),
    "step": (0.02, 0.06),
}


def cjk_strokes(data_dir, chars):
    """{char: strokes} of hanzi-writer-data medians (y down)."""
    cache = {}
    return {c: make_samples.read_medians(data_dir, c, cache) for c in chars}


def mark_strokes():
    return {name: polylines for name, (polylines, _) in make_samples.MARKS.items()}


def hershey_strokes(fonts, font_dir):
    """{char: strokes} over the fonts, the first font's glyph winning; the
    shortest stroke of a late glyph goes last, as the samples write it."""
    out = {}
    for font in make_samples.hershey_glyphs(fonts, font_dir).values():
        for char, strokes in font.items():
            if char in out:
                continue
            strokes = [list(s) for s in strokes]
            if char in make_samples.LATE_GLYPHS and len(strokes) > 1:
                shortest = min(range(len(strokes)), key=lambda k: make_samples.polyline_length(strokes[k]))
                strokes.append(strokes.pop(shortest))
            out[char] = strokes
    return out


def box(strokes):
    xs = [x for s in strokes for x, _ in s]
    ys = [y for s in strokes for _, y in s]
    return min(xs), min(ys), max(xs), max(ys)


def render(rng, strokes):
    """One varied rendering on zinnia's canvas: a list of strokes of integer
    points."""
    v = {key: rng.uniform(low, high) for key, (low, high) in VARIATION.items()}
    left, top, right, bottom = box(strokes)
    side = max(right - left, bottom - top, 1e-9)
    cx, cy = (left + right) / 2, (top + bottom) / 2
    angle = math.radians(v["rotation"])
    cos, sin = math.cos(angle), math.sin(angle)
    moved = []
    for stroke in strokes:
        line = []
        for x, y in make_samples.resample(stroke, v["step"] * side) if len(stroke) > 1 else stroke:
            x, y = (x - cx) / side, (y - cy) / side
            x = (x - v["slant"] * y) * v["aspect"]
            x, y = x * cos - y * sin, x * sin + y * cos
            line.append((x + rng.gauss(0.0, v["jitter"]), y + rng.gauss(0.0, v["jitter"])))
        moved.append(line)
    left, top, right, bottom = box(moved)
    side = max(right - left, bottom - top, 1e-9)
    scale = (CANVAS - 2 * MARGIN) / side
    dx = MARGIN + (side - (right - left)) / 2 * scale
    dy = MARGIN + (side - (bottom - top)) / 2 * scale
    return [[(int(dx + (x - left) * scale), int(dy + (y - top) * scale)) for x, y in s] for s in moved]


# zinnia_learn fails to read characters named ':' or ';'; they train under
# their full-width forms, which the recogniser reports instead.
LABELS = {":": "：", ";": "；"}


def sexp(char, strokes):
    body = " ".join("(" + " ".join(f"({x} {y})" for x, y in s) + ")" for s in strokes)
    return f"(character (value {char}) (width {CANVAS}) (height {CANVAS}) (strokes {body}))\n"


# The class of ink that is no character: the first or last strokes of one,
# or the end of one with the start of the next beside it, as a line
# segmenter's wrong candidates are. The recogniser takes ink a model rates
# as this for no character (src/line/zinnia/zinnia_recognizer.cpp).
NOT_A_CHARACTER = "_none_"


def piece(rng, chosen, names):
    """Strokes of one wrong candidate drawn from the characters."""
    a = rng.choice(chosen[rng.choice(names)])
    kind = rng.random()
    if kind < 0.3 and len(a) > 1:
        k = rng.randint(1, len(a) - 1)
        return a[:k]
    if kind < 0.6 and len(a) > 1:
        return a[rng.randint(1, len(a) - 1):]
    b = rng.choice(chosen[rng.choice(names)])
    left_a, top_a, right_a, bottom_a = box(a)
    left_b, top_b, right_b, bottom_b = box(b)
    size_a = max(right_a - left_a, bottom_a - top_a, 1e-9)
    size_b = max(right_b - left_b, bottom_b - top_b, 1e-9)
    scale = size_a / size_b
    tail = a[rng.randint(0, len(a) - 1):] if rng.random() < 0.5 else a
    head = b[:rng.randint(1, len(b))] if rng.random() < 0.5 else b
    shift = right_a + rng.uniform(-0.1, 0.25) * size_a
    moved = [[(shift + (x - left_b) * scale, top_a + (y - top_b) * scale) for x, y in s] for s in head]
    return tail + moved


def classes(args):
    """{label: [strokes, ...]} of the classes to train, CJK first by GB2312
    order of common use where a count is asked for. A label may have several
    glyphs (the digits of the marks and of the fonts), each rendered alike."""
    out = {}

    def add(char, strokes):
        char = LABELS.get(char, char)
        # A value is one token to zinnia.
        if char.strip() and "(" not in char and ")" not in char and strokes:
            out.setdefault(char, []).append(strokes)
    if args.cjk != 0:
        chars = make_samples.load_characters(args.data)
        if not chars:
            sys.exit(f"{args.data}: no character files")

        def rank(c):
            try:
                return (0, c.encode("gb2312"))
            except UnicodeEncodeError:
                return (1, c.encode("utf-8"))
        if args.cjk > 0:
            chars = sorted(chars, key=rank)[:args.cjk]
        for char, strokes in cjk_strokes(args.data, chars).items():
            add(char, strokes)
    for char, strokes in mark_strokes().items():
        add(char, strokes)
    if args.fonts:
        for char, strokes in hershey_strokes(args.fonts.split(","), args.font_dir).items():
            add(char, strokes)
    return out


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", required=True, help="build folder for the training file and the model")
    parser.add_argument("--data", default=make_samples.DEFAULT_DATA,
                        help="folder of hanzi-writer-data (default: %(default)s)")
    parser.add_argument("--cjk", type=int, default=-1,
                        help="CJK characters to train, most common first; -1 all, 0 none (default: %(default)s)")
    parser.add_argument("--fonts", default="futural,futuram",
                        help="Hershey fonts of the Latin letters, digits and symbols (default: %(default)s)")
    parser.add_argument("--font-dir", default=hershey.FONT_DIR, help="folder of the .jhf files (default: %(default)s)")
    parser.add_argument("--samples", type=int, default=5, help="renderings per character (default: %(default)s)")
    parser.add_argument("--seed", type=int, default=1, help="random seed (default: %(default)s)")
    parser.add_argument("--name", default="vardelo", help="model file name without .model (default: %(default)s)")
    parser.add_argument("--learn", default="zinnia_learn", help="zinnia_learn to run (default: %(default)s)")
    parser.add_argument("--shards", type=int, default=1,
                        help="models to split the characters into, trained in parallel (default: %(default)s)")
    parser.add_argument("--pieces", type=int, default=0,
                        help=f"renderings of wrong candidates ({NOT_A_CHARACTER}) per model (default: %(default)s)")
    parser.add_argument("--no-learn", action="store_true", help="write the training file only")
    args = parser.parse_args(argv)
    if args.samples < 1:
        parser.error("--samples must be at least 1")

    if args.shards < 1:
        parser.error("--shards must be at least 1")

    rng = random.Random(args.seed)
    chosen = classes(args)
    os.makedirs(args.out, exist_ok=True)
    names = [args.name] if args.shards == 1 else [f"{args.name}-{k + 1}" for k in range(args.shards)]
    files = [open(os.path.join(args.out, name + ".s"), "w", encoding="utf-8") for name in names]
    # Shards take every k-th character, so each holds as many of each kind.
    for n, char in enumerate(sorted(chosen)):
        for glyph in chosen[char]:
            for _ in range(args.samples):
                files[n % len(files)].write(sexp(char, render(rng, glyph)))
    names_sorted = sorted(chosen)
    for f in files:
        for _ in range(args.pieces):
            f.write(sexp(NOT_A_CHARACTER, render(rng, piece(rng, chosen, names_sorted))))
        f.close()
    print(f"{args.out}: {len(chosen)} classes x {args.samples} renderings in {len(names)} training files")
    if args.no_learn:
        return 0
    started = time.monotonic()
    try:
        runs = [subprocess.Popen([args.learn, os.path.join(args.out, name + ".s"),
                                  os.path.join(args.out, name + ".model")], stdout=subprocess.DEVNULL)
                for name in names]
    except OSError as error:
        sys.exit(f"{args.learn}: {error.strerror}; install zinnia-utils")
    failed = [name for name, run in zip(names, runs) if run.wait() != 0]
    if failed:
        sys.exit(f"{args.learn} failed on {', '.join(failed)}")
    models = ",".join(os.path.join(args.out, name + ".model") for name in names)
    print(f"trained in {time.monotonic() - started:.1f} s: --recognizer-model {models}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
