# SPDX-License-Identifier: Apache-2.0
"""The characters the shape model is fitted on, as strokes in a unit cell.

Every source gives {character: strokes}, each stroke a list of polylines of
(x, y) in the character's cell (0..1 across, 0..1 down, the glyph where its
design puts it):

- hanzi-writer-data and hanzi-writer-data-jp: the medians of each stroke,
  in writing order (pen trajectories of Chinese and Japanese forms);
- the Hershey fonts: Latin letters, digits, Greek and symbols as pen paths;
- Debian's CJK fonts: a glyph rendered at pen width and thinned to its
  skeleton (skimage), traced into polylines; a connected piece of ink is one
  stroke, ordered left to right. That is how kana, traditional forms and
  more hands reach the fit: no stroke data here has them.
"""

import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "samples"))
import hershey  # noqa: E402

HANZI_ZH = os.path.join(HERE, "node_modules", "hanzi-writer-data")
HANZI_JP = os.path.join(HERE, "node_modules", "hanzi-writer-data-jp")
DATA_SIZE = 1024.0
DATA_TOP = 900.0

# Hershey fonts: print, script, Greek and math; capitals 0.7 of the cell on
# a baseline 0.88 down it, as the samples script lays them out.
HERSHEY_FONTS = ("futural", "futuram", "rowmans", "rowmand", "timesr", "timesi", "scripts", "scriptc",
                 "cursive", "greek", "mathlow", "mathupp")
LATIN_CAP = 0.7
LATIN_BASELINE = 0.88

# Debian fonts rendered for kana and symbols (handwriting-like ones first),
# and for traditional forms; (package, file, face index). Only fonts whose
# licence lets a model fitted on them ship under Apache-2.0 with a notice
# (OFL, BSD, Apache, IPA, Arphic, public domain): fonts-cwtex-kai (GPL) is
# left out.
FONT_ROOT = "/usr/share/fonts"
KANA_FONTS = (
    ("fonts-klee", "truetype/klee/KleeOne-Regular.ttf", 0),
    ("fonts-seto", "truetype/seto/setofont.ttf", 0),
    ("fonts-kiloji", "truetype/kiloji/kiloji.ttf", 0),
    ("fonts-yozvox-yozfont", "truetype/yozvox-yozfont/YOzRN_.ttf", 0),
    ("fonts-lxgw-wenkai", "truetype/lxgw-wenkai/LXGWWenKai-Regular.ttf", 0),
    ("fonts-motoya-l-maruberi", "truetype/motoya-l-maruberi/MTLmr3m.ttf", 0),
    ("fonts-aoyagi-soseki", "truetype/aoyagi-soseki/aoyagi-soseki.ttf", 0),
    ("fonts-ipaexfont-gothic", "opentype/ipaexfont-gothic/ipaexg.ttf", 0),
    ("fonts-ipaexfont-mincho", "opentype/ipaexfont-mincho/ipaexm.ttf", 0),
    ("fonts-kanjistrokeorders", "truetype/kanjistrokeorders/KanjiStrokeOrders_v4.003.ttf", 0),
)
TRADITIONAL_FONTS = (
    ("fonts-arphic-ukai", "truetype/arphic/ukai.ttc", 1),
    ("fonts-arphic-uming", "truetype/arphic/uming.ttc", 1),
)
# Hiragana, katakana, the long-vowel mark and common full-width signs.
KANA = ([chr(c) for c in range(0x3041, 0x3097)] + [chr(c) for c in range(0x30A1, 0x30FB)] + ["ー"])
SIGNS = list("、。，．・「」『』（）！？：；〜…々〇")
RENDER = 96  # pixels per cell


def load_hanzi(folder):
    """{char: strokes} of a hanzi-writer-data folder (single characters only)."""
    out = {}
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".json") or name == "package.json" or len(name) != 6:
            continue
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            medians = json.load(f)["medians"]
        strokes = [[[(x / DATA_SIZE, (DATA_TOP - y) / DATA_SIZE) for x, y in m]] for m in medians if len(m) > 0]
        if strokes:
            out[name[:-5]] = strokes
    return out


def load_hershey():
    """{(font, char): strokes} of the Hershey fonts."""
    unit = LATIN_CAP / hershey.CAP_HEIGHT
    out = {}
    for font_name in HERSHEY_FONTS:
        font = hershey.load_font(font_name)
        for char in sorted(font):
            strokes = [[[(0.5 + x * unit, LATIN_BASELINE + (y - hershey.BASELINE) * unit) for x, y in s]]
                       for s in font[char] if s]
            if strokes:
                out[(font_name, char)] = strokes
    return out


def trace_skeleton(skeleton):
    """Polylines through the pixels of a one-pixel-wide skeleton, each run
    between ends and junctions once; loops are cut where they are entered."""
    import numpy as np
    height, width = skeleton.shape
    on = set(zip(*np.nonzero(skeleton)))

    def neighbours(p):
        y, x = p
        return [(y + dy, x + dx) for dy in (-1, 0, 1) for dx in (-1, 0, 1)
                if (dy or dx) and (y + dy, x + dx) in on]

    degree = {p: len(neighbours(p)) for p in on}
    used = set()  # edges walked, as sorted pixel pairs
    lines = []

    def walk(start, nxt):
        line = [start, nxt]
        used.add((min(start, nxt), max(start, nxt)))
        prev, cur = start, nxt
        while degree[cur] == 2:
            step = [q for q in neighbours(cur) if q != prev and (min(cur, q), max(cur, q)) not in used]
            if not step:
                break
            prev, cur = cur, step[0]
            used.add((min(prev, cur), max(prev, cur)))
            line.append(cur)
        return line

    for p in sorted(on):
        if degree[p] != 2:
            for q in neighbours(p):
                if (min(p, q), max(p, q)) not in used:
                    lines.append(walk(p, q))
    for p in sorted(on):  # loops with no end or junction
        for q in neighbours(p):
            if (min(p, q), max(p, q)) not in used:
                lines.append(walk(p, q))
    # Dots: a pixel alone.
    lines += [[p] for p in sorted(on) if degree[p] == 0]
    return lines


def smooth(line, radius=2):
    """A moving average along a polyline (ends kept): pixel steps become curves."""
    if len(line) <= 2 * radius + 1:
        return line
    out = [line[0]]
    for i in range(1, len(line) - 1):
        lo, hi = max(0, i - radius), min(len(line), i + radius + 1)
        out.append((sum(p[0] for p in line[lo:hi]) / (hi - lo), sum(p[1] for p in line[lo:hi]) / (hi - lo)))
    out.append(line[-1])
    return out[::2] + [out[-1]]


def render_font(path, index, chars):
    """{char: strokes} of the glyphs a font has, skeletonised."""
    import numpy as np
    from PIL import Image, ImageDraw, ImageFont
    from skimage.measure import label
    from skimage.morphology import skeletonize
    font = ImageFont.truetype(path, int(RENDER * 0.9), index=index)
    missing = None
    out = {}
    for char in chars:
        image = Image.new("L", (RENDER, RENDER), 0)
        ImageDraw.Draw(image).text((RENDER * 0.05, RENDER * 0.05), char, fill=255, font=font)
        ink = np.asarray(image) > 127
        if missing is None:
            probe = Image.new("L", (RENDER, RENDER), 0)
            ImageDraw.Draw(probe).text((RENDER * 0.05, RENDER * 0.05), "\U000F0000", fill=255, font=font)
            missing = np.asarray(probe) > 127
        if ink.sum() < 4 or (missing.any() and np.array_equal(ink, missing)):
            continue
        skeleton = skeletonize(ink)
        parts = label(skeleton, connectivity=2)
        strokes = []
        for k in range(1, parts.max() + 1):
            piece = parts == k
            lines = [smooth([(x, y) for y, x in line]) for line in trace_skeleton(piece)]
            lines = [[(x / RENDER, y / RENDER) for x, y in line] for line in lines]
            strokes.append(lines)
        # A piece of ink is a stroke; the pieces go left to right, as most
        # characters are written.
        strokes.sort(key=lambda s: (min(x for l in s for x, _ in l) + 0.5 * min(y for l in s for _, y in l)))
        if strokes:
            out[char] = strokes
    return out
