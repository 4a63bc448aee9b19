#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Synthetic lines of handwritten Chinese with exact ground truth, as InkML.

Each character is taken from the stroke-order median lines of the npm package
hanzi-writer-data (install it with `npm install` in this folder), resampled at
a pen-sample spacing, placed on a line by a writer style and written as one
<trace> per stroke with a truth <traceGroup> per character.

Styles are data: add an entry to STYLES (or derive one with `derive`) to get
a new kind of writing; every field is a (low, high) range drawn per line,
except where noted.

    python3 tools/samples/make_samples.py --count 1000 --out /tmp/lines --seed 1

Beyond Chinese, --script latin writes lines of Latin letters, digits,
punctuation and symbols from the Hershey fonts of Debian's hershey-fonts-data
(--font futural,futuram for print, scripts or cursive as a hard case, greek,
mathlow, mathupp), slightly jittered; --script mixed writes Chinese with
dates, prices, codes, formulas and Latin words inside (2026年12月24日,
¥1,280, A4, x+y=3). Both take the same styles; a LICENSE-hershey note goes
beside the files. --format json writes a character index per stroke
(stroke_chars), and character starts where every character is a run of
strokes.

    python3 tools/samples/make_samples.py --script latin --font futural --style neat --out /tmp/latin
"""

import argparse
import json
import math
import os
import random
import sys
from xml.sax.saxutils import escape

import hershey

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
# that use it are written only with --late-strokes; tools/fit/line_fit.py scores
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

# Beyond Chinese: letters, digits and symbols from the Hershey fonts
# (hershey.py), in lines of their own (--script latin) or inside Chinese
# text as an input method sees them (--script mixed). Capitals take this
# share of the character size, sitting on a baseline this far down the
# character's cell, as in a Japanese or Chinese font.
SCRIPTS = ("cjk", "latin", "mixed")
FONTS = ("futural", "futuram", "scripts", "cursive", "greek", "mathlow", "mathupp")
PRINT_FONTS = ("futural", "futuram")
LATIN_CAP = 0.7
LATIN_BASELINE = 0.88
# Standard deviation of the shift of a glyph's vertices, in font units
# (capitals are 21 tall), so that no two letters are the same.
GLYPH_JITTER = 0.35
# A space between words, as a share of the size, on top of the spacing.
WORD_SPACE = (0.25, 0.45)
# Characters whose shortest stroke a writer puts last (the dot of i, the
# cross of t, a bar of =) and, with a late style, after the next character.
LATE_GLYPHS = set("ijtf=!?;÷≠±∓")
WORDS = ("the of and to in is it for on with at by from page item total price sale shop menu mail code file "
         "data memo note list time date year name city road park bus train Tokyo Kyoto Osaka Paris London "
         "Anna John Mike Sato iPhone Android Windows Excel USB PDF TV PC DVD OK NG AI IT ID No Mr Dr km kg "
         "cm mm ml GB MB Wi-Fi e-mail").split()
OPERATORS = "+-=/<>"
MATH_OPERATORS = "+-=±×÷≠≡≦≧<>→∝"
MATH_PREFIXES = "∑∏∫∂∇√"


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


def pick_chinese(chars):
    """The text of a line of Chinese: characters drawn from `chars`, and with
    the styles that ask for them, punctuation and digits (MARKS)."""
    def pick(rng, params, count):
        line_chars = [rng.choice(chars) for _ in range(count)]
        if params.get("marks", 0.0) > 0.0:
            line_chars = [rng.choice(MARK_NAMES) if rng.random() < params["marks"] else c for c in line_chars]
        return line_chars
    return pick


def mark_or_median(data_dir, cache):
    """Strokes of a character of the stroke data or of MARKS, in data units,
    with the left and right edges it is placed by."""
    def glyph(rng, char):
        if char in MARKS:
            # Marks in data units, so that they take the path of characters.
            polylines, (cell_left, cell_right, cell_top, cell_bottom) = MARKS[char]
            medians = [[(DATA_SIZE * (cell_left + x * (cell_right - cell_left)),
                         DATA_SIZE * (cell_top + y * (cell_bottom - cell_top)))
                        for x, y in line] for line in polylines]
            return medians, 0.0, DATA_SIZE * cell_right
        medians = read_medians(data_dir, char, cache)
        xs = [x for stroke in medians for x, _ in stroke]
        return medians, min(xs), max(xs)
    return glyph


def make_line(rng, pick, glyph, style_name, count):
    """One line: `pick(rng, params, count)` gives its text (a " " is a space
    between words), `glyph(rng, char)` a character's strokes in data units
    and the left and right edges it is placed by."""
    params = draw(rng, STYLES[style_name])
    shear = math.tan(math.radians(params["slant"]))
    text = pick(rng, params, count)
    line_chars = [c for c in text if c != " "]
    strokes_per_char = []
    cursor = 0.0
    baseline = 0.0
    for char in text:
        if char == " ":
            cursor += rng.uniform(*WORD_SPACE) * params["size"]
            continue
        size = params["size"] * (1.0 + rng.uniform(-params["size_var"], params["size_var"]))
        widen = 1.0
        if params.get("width_var", 0.0) > 0.0:
            widen += rng.uniform(-params["width_var"], params["width_var"])
        medians, left, right = glyph(rng, char)
        scale = size / DATA_SIZE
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


def hershey_glyphs(fonts, font_dir):
    """{font: {char: polylines}}; ¥, which the fonts lack, is Y with two bars."""
    loaded = {}
    for name in fonts:
        try:
            font = hershey.load_font(name, font_dir)
        except OSError as error:
            sys.exit(f"{font_dir}: {error.strerror}; install hershey-fonts-data")
        if "Y" in font:
            xs = [x for stroke in font["Y"] for x, _ in stroke]
            middle, half = (min(xs) + max(xs)) / 2, 0.3 * hershey.CAP_HEIGHT
            bars = [[(middle - half, hershey.BASELINE - f * hershey.CAP_HEIGHT),
                     (middle + half, hershey.BASELINE - f * hershey.CAP_HEIGHT)] for f in (0.35, 0.2)]
            font["¥"] = font["Y"] + bars
        loaded[name] = font
    return loaded


def hershey_glyph(font, fallback=None):
    """glyph(rng, char) over one font, jittered, in data units: capitals
    LATIN_CAP of the size on a baseline LATIN_BASELINE down the cell. The
    shortest stroke of LATE_GLYPHS goes last, as a writer puts it. Other
    characters go to `fallback`."""
    unit = LATIN_CAP * DATA_SIZE / hershey.CAP_HEIGHT

    def glyph(rng, char):
        if char not in font:
            return fallback(rng, char)
        strokes = [[(x * unit + rng.gauss(0.0, GLYPH_JITTER) * unit,
                     LATIN_BASELINE * DATA_SIZE + (y - hershey.BASELINE + rng.gauss(0.0, GLYPH_JITTER)) * unit)
                    for x, y in stroke] for stroke in font[char]]
        if char in LATE_GLYPHS and len(strokes) > 1:
            shortest = min(range(len(strokes)), key=lambda k: polyline_length(strokes[k]))
            strokes.append(strokes.pop(shortest))
        xs = [x for stroke in strokes for x, _ in stroke]
        return strokes, min(xs), max(xs)
    return glyph


def polyline_length(points):
    return sum(math.hypot(x1 - x0, y1 - y0) for (x0, y0), (x1, y1) in zip(points, points[1:]))


def number_token(rng):
    kind = rng.random()
    if kind < 0.4:
        return str(rng.randint(0, 10 ** rng.randint(1, 4)))
    if kind < 0.55:
        return f"{rng.randint(1000, 99999):,}"
    if kind < 0.7:
        return f"{rng.randint(0, 99)}.{rng.randint(0, 99)}"
    if kind < 0.85:
        return f"{rng.randint(0, 23)}:{rng.randint(0, 59):02d}"
    return f"{rng.randint(1, 100)}%"


def latin_token(rng, font):
    """A word, a number, a formula or a run of random letters (so that every
    letter comes up), with punctuation now and then."""
    kind = rng.random()
    letters = [c for c in font if c.isalpha() and c.isascii()]
    if kind < 0.45:
        token = rng.choice(WORDS)
        token = token.capitalize() if rng.random() < 0.2 else token.upper() if rng.random() < 0.1 else token
    elif kind < 0.65:
        token = "".join(rng.choice(letters) for _ in range(rng.randint(1, 6)))
    elif kind < 0.85:
        token = number_token(rng)
    else:
        token = (rng.choice(letters) + rng.choice(OPERATORS) + rng.choice(letters) + "=" +
                 str(rng.randint(0, 99)))
    if rng.random() < 0.2:
        token += rng.choice(",.!?:;")
    if rng.random() < 0.05:
        token = rng.choice(["(" + token + ")", '"' + token + '"', "#" + token, "$" + token, token + "*"])
    return token


def symbol_token(rng, font, name):
    """Greek words and formulas, or formulas of the math fonts."""
    letters = [c for c in font if c.isalpha()]
    operators = [c for c in MATH_OPERATORS if c in font]
    if name == "greek" and rng.random() < 0.5:
        return "".join(rng.choice(letters) for _ in range(rng.randint(1, 5)))
    token = rng.choice(letters) + rng.choice(operators) + rng.choice(letters + list("0123456789"))
    if rng.random() < 0.3:
        token = rng.choice([c for c in MATH_PREFIXES if c in font] or ["("]) + token
    if rng.random() < 0.4:
        token += rng.choice(operators) + str(rng.randint(0, 99))
    return token


def pick_latin(font, name):
    """Text of a line of letters, digits and symbols: tokens of the font,
    spaces between them, cut to the line's count of characters."""
    def pick(rng, params, count):
        text = []
        while sum(c != " " for c in text) < count:
            token = latin_token(rng, font) if name not in ("greek", "mathlow", "mathupp") else \
                symbol_token(rng, font, name)
            text.extend(c for c in token if c in font)
            text.append(" ")
        return cut(text, count)
    return pick


def cut(text, count):
    """The first `count` characters of `text`, with the spaces between them."""
    out = []
    for c in text:
        if c != " ":
            if count == 0:
                break
            count -= 1
        out.append(c)
    while out and out[-1] == " ":
        out.pop()
    return out


def pick_mixed(chars, font):
    """Chinese with dates, prices, codes, formulas and Latin words inside, as
    an input method sees them: 2026年12月24日, ¥1,280, A4, x+y=3."""
    def pick(rng, params, count):
        text = []
        while len(text) < count:
            text.extend(rng.choice(chars) for _ in range(rng.randint(1, 6)))
            kind = rng.random()
            if kind < 0.25:
                token = f"{rng.randint(1990, 2030)}年{rng.randint(1, 12)}月{rng.randint(1, 31)}日"
            elif kind < 0.4:
                token = f"¥{rng.randint(1, 99999):,}"
            elif kind < 0.55:
                token = rng.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ") + str(rng.randint(1, 9))
            elif kind < 0.65:
                token = rng.choice("abxyz") + rng.choice("+-") + rng.choice("abxyz") + "=" + str(rng.randint(0, 9))
            elif kind < 0.85:
                token = rng.choice(WORDS)
            else:
                token = number_token(rng)
            text.extend(token)
            if rng.random() < 0.2:
                text.append(rng.choice("，。、"))
        return text[:count]
    return pick


def writing_order(rng, lines, late, movable=None):
    """(character, stroke) pairs in the order the pen wrote them: each
    character's strokes in turn, except that with probability `late` a
    character's shortest stroke (a dot, a tick) is added after the next
    character or at the end of the line. Which characters may have a stroke
    moved is `movable(c)`; by default those of three strokes or more."""
    order = [(c, k) for c, strokes in enumerate(lines) for k in range(len(strokes))]
    if late <= 0.0:
        return order
    if movable is None:
        def movable(c):
            return len(lines[c]) >= 3
    for c, strokes in enumerate(lines):
        if not movable(c) or rng.random() >= late:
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


def to_json(line_chars, lines, order):
    """JSON ink with truth per stroke, and character starts where every
    character is a run of strokes (the tool's older truth)."""
    strokes = [[list(p) for p in lines[c][k]] for c, k in order]
    stroke_chars = [c for c, _ in order]
    doc = {"strokes": strokes, "stroke_chars": stroke_chars, "char_labels": line_chars}
    if stroke_chars == sorted(stroke_chars):
        starts, points = [], 0
        for stroke, c in zip(strokes, stroke_chars):
            if c == len(starts):
                starts.append(points)
            points += len(stroke)
        doc["char_starts"] = starts
    return json.dumps(doc, ensure_ascii=False, separators=(",", ":")) + "\n"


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
    parser.add_argument("--out", help="folder to write the lines to")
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
    parser.add_argument("--from-text", metavar="TEXT",
                        help="draw CJK characters from these only (a hard case such as the narrow characters "
                             "of parts apart: 川儿小八)")
    parser.add_argument("--script", choices=SCRIPTS, default="cjk",
                        help="cjk: Chinese (default); latin: letters, digits and symbols of the Hershey fonts; "
                             "mixed: Chinese with dates, numbers and Latin words inside")
    parser.add_argument("--font", default=None,
                        help=f"Hershey fonts for latin and mixed lines, joined by commas, taken in turn: "
                             f"{', '.join(FONTS)} (default: {','.join(PRINT_FONTS)})")
    parser.add_argument("--font-dir", default=hershey.FONT_DIR, help="folder of the .jhf files (default: %(default)s)")
    parser.add_argument("--format", choices=("inkml", "json"), default="inkml",
                        help="inkml (default; a truth traceGroup per character) or json (a character index "
                             "per stroke, stroke_chars)")
    parser.add_argument("--list-styles", action="store_true", help="print the styles and exit")
    parser.add_argument("--late-strokes", action="store_true",
                        help="allow the styles that write strokes out of order (LATE_STYLES; `vardelo eval` "
                             "cannot score them, tools/fit/line_fit.py can)")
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

    fonts = (args.font or ",".join(PRINT_FONTS)).split(",")
    for name in fonts:
        if name not in FONTS:
            parser.error(f"unknown font {name!r}; one of {', '.join(FONTS)}")

    rng = random.Random(args.seed)
    chars, cache = [], {}
    if args.script != "latin":
        chars = [c for c in load_characters(args.data, 500 if args.fast else None) if in_charset(c, args.charset)]
        if args.from_text:
            wanted = set(args.from_text)
            chars = [c for c in chars if c in wanted]
        if not chars:
            sys.exit(f"{args.data}: no character files")
    medians = mark_or_median(args.data, cache)
    glyphs = hershey_glyphs(fonts, args.font_dir) if args.script != "cjk" else {}
    os.makedirs(args.out, exist_ok=True)
    if glyphs:
        with open(os.path.join(args.out, "LICENSE-hershey"), "w", encoding="utf-8") as f:
            f.write(hershey.LICENSE_NOTE)
    width = max(5, len(str(args.count)))
    for n in range(args.count):
        style = styles[n % len(styles)] if args.style in ("mixed", "hard", "late") else rng.choice(styles)
        count = rng.randint(*args.chars)
        source = "hanzi-writer-data medians (Arphic Public License)"
        movable = None
        if args.script == "cjk":
            pick, glyph = pick_chinese(chars), medians
        else:
            font_name = fonts[n % len(fonts)]
            font = glyphs[font_name]
            glyph = hershey_glyph(font, medians)
            fonts_note = f"the Hershey font {font_name} (LICENSE-hershey)"
            if args.script == "latin":
                pick, source = pick_latin(font, font_name), fonts_note
            else:
                pick, source = pick_mixed(chars, font), f"{source} and {fonts_note}"
        line_chars, lines, params, fit = make_line(rng, pick, glyph, style, count)
        if args.script != "cjk":
            def movable(c, line_chars=line_chars, lines=lines, font=font):
                if line_chars[c] in font:
                    return line_chars[c] in LATE_GLYPHS and len(lines[c]) > 1
                return len(lines[c]) >= 3
        summary = ", ".join(f"{k} {v:.3g}" for k, v in params.items())
        charset = "" if args.charset == "all" else f", charset {args.charset}"
        comment = (f"Made by tools/samples/make_samples.py, seed {args.seed}{charset}, line {n}, style {style} "
                   f"({summary}, fitted x{fit:.3g}) from {source}")
        order = writing_order(rng, lines, params.get("late", 0.0), movable)
        path = os.path.join(args.out, f"{args.prefix}-{n:0{width}d}.{args.format}")
        with open(path, "w", encoding="utf-8") as f:
            f.write(to_json(line_chars, lines, order) if args.format == "json" else
                    to_inkml(line_chars, lines, comment, order))
    return 0


if __name__ == "__main__":
    sys.exit(main())
