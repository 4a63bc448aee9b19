#!/usr/bin/env python3
"""Synthetic lines of handwritten Chinese with exact ground truth, as InkML.

Each character is taken from the stroke-order median lines of the npm package
hanzi-writer-data (install it with `npm install` in this folder), resampled at
a pen-sample spacing, placed on a line by a writer style and written as one
<trace> per stroke with a truth <traceGroup> per character.

Styles are data: add an entry to STYLES (or derive one with `derive`) to get
a new kind of writing; every field is a (low, high) range drawn per line,
except where noted.

    python3 tools/samples/make_samples.py --count 1000 --out /tmp/lines --seed 1
"""

import argparse
import json
import math
import os
import random
import sys
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_DATA = os.path.join(HERE, "node_modules", "hanzi-writer-data")

# The library's coordinate range; lines are scaled down to fit it.
COORD_MAX = 2037
# The data's design square: x 0..1024 to the right, y up from -124 to 900.
DATA_SIZE = 1024.0
DATA_TOP = 900.0

# Per line: size is the character height in pixels; spacing the gap between
# characters as a share of size (negative overlaps); slant in degrees
# (positive leans right); drift the step of the baseline's random walk per
# character as a share of size; jitter the standard deviation of pen noise
# in pixels; step the pen-sample spacing in pixels; size_var the per-character
# change of size as a share.
#
# Harder writing, drawn only by the styles that name them: width_var the
# per-character change of width as a share; marks the share of characters
# that are punctuation or digits (MARKS); late the share of characters whose
# shortest stroke is written later, after the next character or at the end
# of the line. Their truth groups then hold strokes that are not consecutive,
# which `vardelo eval` refuses (its truth is character starts), so the styles
# that use it are written only with --late-strokes; tools/line_fit.py scores
# them by stroke sets.
BASE_STYLE = {
    "size": (60, 90),
    "spacing": (0.15, 0.35),
    "slant": (0.0, 0.0),
    "drift": (0.0, 0.02),
    "jitter": (0.0, 0.6),
    "step": (4.0, 8.0),
    "size_var": (0.0, 0.08),
}


def derive(**changes):
    style = dict(BASE_STYLE)
    style.update(changes)
    return style


STYLES = {
    "neat": derive(),
    "touching": derive(spacing=(-0.04, 0.03)),
    "tight": derive(spacing=(0.03, 0.1)),
    "loose": derive(spacing=(0.45, 0.9)),
    "slanted": derive(slant=(8.0, 18.0)),
    "back-slanted": derive(slant=(-14.0, -6.0)),
    "drifting": derive(drift=(0.05, 0.12)),
    "shaky": derive(jitter=(1.5, 3.0)),
    "sparse-samples": derive(step=(14.0, 24.0)),
    "dense-samples": derive(step=(1.5, 3.0)),
    "small": derive(size=(28, 40), step=(2.0, 4.0)),
    "large": derive(size=(130, 180), step=(6.0, 12.0)),
    "uneven": derive(size_var=(0.15, 0.3), spacing=(0.05, 0.5)),
}

# Harder writing; --style hard draws touching and these, and 'mixed' none.
HARD_STYLES = {
    "overlapping": derive(spacing=(-0.12, 0.0), width_var=(0.0, 0.15)),
    "marks": derive(spacing=(0.0, 0.2), marks=(0.15, 0.3)),
    "varying-widths": derive(spacing=(0.0, 0.15), width_var=(0.2, 0.35)),
    "hard-mixed": derive(spacing=(-0.08, 0.12), width_var=(0.1, 0.25), marks=(0.1, 0.2)),
}
# Strokes written out of order; --style late draws these (with --late-strokes).
LATE_STYLES = {
    "late-strokes": derive(spacing=(0.0, 0.2), late=(0.1, 0.25)),
    "late-mixed": derive(spacing=(-0.08, 0.12), width_var=(0.1, 0.25), marks=(0.1, 0.2), late=(0.05, 0.15)),
}

# Punctuation and digits as polylines in a unit box (x right, y down), and
# where that box sits in the character's cell (left, right, top, bottom as
# shares of the size): narrow and flat shapes that a size prior must allow.
MARKS = {
    "，": ([[(0.5, 0.0), (0.6, 0.4), (0.3, 1.0)]], (0.05, 0.2, 0.8, 1.0)),
    "。": ([[(0.5, 0.0), (0.05, 0.5), (0.5, 1.0), (0.95, 0.5), (0.5, 0.0)]], (0.05, 0.3, 0.72, 1.0)),
    "、": ([[(0.0, 0.0), (1.0, 1.0)]], (0.05, 0.2, 0.8, 0.98)),
    "：": ([[(0.5, 0.0), (0.5, 0.1)], [(0.5, 0.9), (0.5, 1.0)]], (0.3, 0.4, 0.25, 0.8)),
    "！": ([[(0.5, 0.0), (0.5, 0.7)], [(0.5, 0.95), (0.5, 1.0)]], (0.3, 0.45, 0.0, 1.0)),
    "—": ([[(0.0, 0.0), (1.0, 0.0)]], (0.0, 1.0, 0.5, 0.5)),
    "0": ([[(0.5, 0), (0.1, 0.2), (0.05, 0.6), (0.3, 1), (0.7, 1), (0.95, 0.6), (0.9, 0.2), (0.5, 0)]],
          (0.0, 0.5, 0.25, 1.0)),
    "1": ([[(0.3, 0.15), (0.55, 0.0), (0.55, 1.0)]], (0.0, 0.3, 0.25, 1.0)),
    "2": ([[(0.1, 0.2), (0.5, 0.0), (0.9, 0.25), (0.1, 1.0), (0.95, 1.0)]], (0.0, 0.5, 0.25, 1.0)),
    "3": ([[(0.1, 0.1), (0.8, 0.05), (0.4, 0.45), (0.9, 0.7), (0.5, 1.0), (0.05, 0.9)]], (0.0, 0.5, 0.25, 1.0)),
    "4": ([[(0.7, 1.0), (0.7, 0.0), (0.05, 0.7), (0.95, 0.7)]], (0.0, 0.5, 0.25, 1.0)),
    "5": ([[(0.85, 0), (0.2, 0), (0.15, 0.45), (0.8, 0.5), (0.85, 0.9), (0.1, 1)]], (0.0, 0.5, 0.25, 1.0)),
    "7": ([[(0.05, 0.0), (0.95, 0.0), (0.4, 1.0)]], (0.0, 0.5, 0.25, 1.0)),
    "8": ([[(0.5, 0.5), (0.1, 0.25), (0.5, 0), (0.9, 0.25), (0.5, 0.5), (0.05, 0.8), (0.5, 1), (0.95, 0.8),
            (0.5, 0.5)]], (0.0, 0.5, 0.25, 1.0)),
}
MARK_NAMES = sorted(MARKS)

CHARSETS = ("all", "gb2312", "gb2312-common")


def load_characters(data_dir, limit=None):
    """Sorted list of (char, medians) with medians in screen coordinates (y down)."""
    try:
        names = sorted(n for n in os.listdir(data_dir) if n.endswith(".json"))
    except OSError as error:
        sys.exit(f"{data_dir}: {error.strerror}; run `npm install` in {HERE}")
    chars = []
    for name in names:
        char = name[:-5]
        # Radicals and other odd entries (several code points) are left out.
        if len(char) != 1 or name in ("package.json",):
            continue
        chars.append(char)
    if limit:
        chars = chars[:limit]
    return chars


def in_charset(char, charset):
    """Whether `char` belongs to the character set named by --charset."""
    if charset == "all":
        return True
    try:
        code = char.encode("gb2312")
    except UnicodeEncodeError:
        return False
    # GB2312 places its 3,755 characters of common use (level 1, ordered by
    # pronunciation) in rows 16-55 and the 3,008 rarer ones in rows 56-87.
    return charset == "gb2312" or code[0] <= 0xD7


def read_medians(data_dir, char, cache):
    if char not in cache:
        with open(os.path.join(data_dir, char + ".json"), encoding="utf-8") as f:
            data = json.load(f)
        cache[char] = [[(x, DATA_TOP - y) for x, y in stroke] for stroke in data["medians"] if stroke]
    return cache[char]


def resample(polyline, step):
    """Points every `step` along the polyline, both ends kept."""
    out = [polyline[0]]
    carried = 0.0
    for (x0, y0), (x1, y1) in zip(polyline, polyline[1:]):
        length = math.hypot(x1 - x0, y1 - y0)
        if length == 0:
            continue
        pos = step - carried
        while pos < length:
            t = pos / length
            out.append((x0 + t * (x1 - x0), y0 + t * (y1 - y0)))
            pos += step
        carried = length - (pos - step)
    if out[-1] != polyline[-1]:
        out.append(polyline[-1])
    return out


def draw(rng, style):
    return {key: rng.uniform(low, high) for key, (low, high) in style.items()}


def make_line(rng, chars, data_dir, cache, style_name, count):
    params = draw(rng, STYLES[style_name])
    shear = math.tan(math.radians(params["slant"]))
    line_chars = [rng.choice(chars) for _ in range(count)]
    if params.get("marks", 0.0) > 0.0:
        line_chars = [rng.choice(MARK_NAMES) if rng.random() < params["marks"] else c for c in line_chars]
    strokes_per_char = []
    cursor = 0.0
    baseline = 0.0
    for char in line_chars:
        size = params["size"] * (1.0 + rng.uniform(-params["size_var"], params["size_var"]))
        widen = 1.0
        if params.get("width_var", 0.0) > 0.0:
            widen += rng.uniform(-params["width_var"], params["width_var"])
        if char in MARKS:
            # Marks in data units, so that they take the path of characters.
            polylines, (cell_left, cell_right, cell_top, cell_bottom) = MARKS[char]
            medians = [[(DATA_SIZE * (cell_left + x * (cell_right - cell_left)),
                         DATA_SIZE * (cell_top + y * (cell_bottom - cell_top)))
                        for x, y in line] for line in polylines]
        else:
            medians = read_medians(data_dir, char, cache)
        scale = size / DATA_SIZE
        xs = [x for stroke in medians for x, _ in stroke]
        left, right = min(xs), max(xs)
        if char in MARKS:
            left, right = 0.0, DATA_SIZE * cell_right
        baseline += rng.gauss(0.0, params["drift"]) * size
        char_strokes = []
        for stroke in medians:
            placed = [(cursor + (x - left) * scale * widen, baseline + y * scale) for x, y in stroke]
            points = []
            for x, y in resample(placed, params["step"]):
                # Shear about the character's bottom so the slant keeps its place on the line.
                x += shear * (baseline + size - y)
                points.append((x + rng.gauss(0.0, params["jitter"]), y + rng.gauss(0.0, params["jitter"])))
            char_strokes.append(points)
        strokes_per_char.append(char_strokes)
        cursor += (right - left) * scale * widen + params["spacing"] * size
    # Into 0..COORD_MAX: a margin, then scaled down if the line is too long.
    all_points = [p for c in strokes_per_char for s in c for p in s]
    min_x = min(x for x, _ in all_points)
    min_y = min(y for _, y in all_points)
    extent = max(max(x for x, _ in all_points) - min_x, max(y for _, y in all_points) - min_y)
    margin = 10.0
    fit = min(1.0, (COORD_MAX - 2 * margin) / extent) if extent > 0 else 1.0

    def place(value, low):
        return min(COORD_MAX, max(0, round(margin + (value - low) * fit)))

    lines = [[[(place(x, min_x), place(y, min_y)) for x, y in stroke] for stroke in c] for c in strokes_per_char]
    return line_chars, lines, params, fit


def writing_order(rng, lines, late):
    """(character, stroke) pairs in the order the pen wrote them: each
    character's strokes in turn, except that with probability `late` a
    character's shortest stroke (a dot, a tick) is added after the next
    character or at the end of the line."""
    order = [(c, k) for c, strokes in enumerate(lines) for k in range(len(strokes))]
    if late <= 0.0:
        return order
    for c, strokes in enumerate(lines):
        if len(strokes) < 3 or rng.random() >= late:
            continue
        lengths = [sum(math.hypot(x1 - x0, y1 - y0) for (x0, y0), (x1, y1) in zip(s, s[1:])) for s in strokes]
        moved = (c, min(range(len(strokes)), key=lengths.__getitem__))
        order.remove(moved)
        if c + 1 < len(lines) and rng.random() < 0.5:
            after = max(i for i, (owner, _) in enumerate(order) if owner == c + 1)
            order.insert(after + 1, moved)
        else:
            order.append(moved)
    return order


def to_inkml(line_chars, lines, comment, order=None):
    # "--" may not appear inside an XML comment.
    out = ['<?xml version="1.0" encoding="UTF-8"?>', "<!-- " + comment.replace("--", "- -") + " -->",
           '<ink xmlns="http://www.w3.org/2003/InkML">',
           '  <traceFormat><channel name="X" type="integer"/><channel name="Y" type="integer"/></traceFormat>']
    if order is None:
        order = [(c, k) for c, strokes in enumerate(lines) for k in range(len(strokes))]
    # Traces in writing order; each group names its own, wherever they are.
    groups = [(char, []) for char in line_chars]
    for trace, (c, k) in enumerate(order):
        data = ", ".join(f"{x} {y}" for x, y in lines[c][k])
        out.append(f'  <trace xml:id="t{trace}">{data}</trace>')
        groups[c][1].append(f'    <traceView traceDataRef="#t{trace}"/>')
    out.append('  <traceGroup xml:id="line"><annotation type="truth">' +
               escape("".join(line_chars)) + "</annotation>")
    for i, (char, refs) in enumerate(groups):
        out.append(f'   <traceGroup xml:id="c{i}"><annotation type="truth">{escape(char)}</annotation>')
        out.extend(refs)
        out.append("   </traceGroup>")
    out.append("  </traceGroup>")
    out.append("</ink>")
    return "\n".join(out) + "\n"


def parse_range(text):
    low, _, high = text.partition("-")
    low, high = int(low), int(high or low)
    if low < 1 or high < low:
        raise argparse.ArgumentTypeError("expected MIN-MAX with 1 <= MIN <= MAX")
    return low, high


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--data", default=DEFAULT_DATA, help="folder of hanzi-writer-data (default: %(default)s)")
    parser.add_argument("--out", help="folder to write the .inkml files to")
    parser.add_argument("--count", type=int, default=100, help="number of lines (default: %(default)s)")
    parser.add_argument("--chars", type=parse_range, default=(4, 12), metavar="MIN-MAX",
                        help="characters per line (default: 4-12)")
    parser.add_argument("--style", default="mixed",
                        help="a style name, several joined by commas, 'mixed' for all ordinary ones (default), "
                             "'hard' for touching and the harder styles, or 'late' for the out-of-order ones")
    parser.add_argument("--seed", type=int, default=1, help="random seed; the same seed gives the same files")
    parser.add_argument("--prefix", default="line", help="file name prefix (default: %(default)s)")
    parser.add_argument("--fast", action="store_true",
                        help="draw characters from the first 500 of the data only (quicker to load)")
    parser.add_argument("--charset", choices=CHARSETS, default="all",
                        help="characters to draw from: all of the data (default), the 6,763 of GB2312, which "
                             "hold nearly all of real Simplified Chinese text, or its 3,755 of common use "
                             "(gb2312-common)")
    parser.add_argument("--list-styles", action="store_true", help="print the styles and exit")
    parser.add_argument("--late-strokes", action="store_true",
                        help="allow the styles that write strokes out of order (LATE_STYLES; `vardelo eval` "
                             "cannot score them, tools/line_fit.py can)")
    args = parser.parse_args(argv)

    if args.list_styles:
        listed = {**STYLES, **HARD_STYLES, **(LATE_STYLES if args.late_strokes else {})}
        for name, style in listed.items():
            print(name, json.dumps(style))
        return 0
    if not args.out:
        parser.error("--out is required")
    styles = list(STYLES) if args.style == "mixed" else args.style.split(",")
    if args.style == "hard":
        styles = ["touching"] + list(HARD_STYLES)
    elif args.style == "late":
        styles = list(LATE_STYLES)
    for name in styles:
        if name in LATE_STYLES and not args.late_strokes:
            parser.error(f"style {name!r} writes strokes out of order, which `vardelo eval` cannot score; "
                         "add --late-strokes to write it anyway")
    STYLES.update(HARD_STYLES)
    STYLES.update(LATE_STYLES)
    for name in styles:
        if name not in STYLES:
            parser.error(f"unknown style {name!r}; --list-styles names them")

    rng = random.Random(args.seed)
    chars = [c for c in load_characters(args.data, 500 if args.fast else None) if in_charset(c, args.charset)]
    if not chars:
        sys.exit(f"{args.data}: no character files")
    cache = {}
    os.makedirs(args.out, exist_ok=True)
    width = max(5, len(str(args.count)))
    for n in range(args.count):
        style = styles[n % len(styles)] if args.style in ("mixed", "hard", "late") else rng.choice(styles)
        count = rng.randint(*args.chars)
        line_chars, lines, params, fit = make_line(rng, chars, args.data, cache, style, count)
        summary = ", ".join(f"{k} {v:.3g}" for k, v in params.items())
        charset = "" if args.charset == "all" else f", charset {args.charset}"
        comment = (f"Made by tools/samples/make_samples.py, seed {args.seed}{charset}, line {n}, style {style} "
                   f"({summary}, fitted x{fit:.3g}) from hanzi-writer-data medians (Arphic Public License)")
        path = os.path.join(args.out, f"{args.prefix}-{n:0{width}d}.inkml")
        with open(path, "w", encoding="utf-8") as f:
            f.write(to_inkml(line_chars, lines, comment, writing_order(rng, lines, params.get("late", 0.0))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
