# SPDX-License-Identifier: Apache-2.0
"""Glyphs of the Hershey fonts in the .jhf form (Debian's hershey-fonts-data).

A glyph is one record: a 5-column number, a 3-column count of coordinate
pairs, then the pairs, two characters each, every coordinate its character's
code less that of 'R'. The first pair is the glyph's left and right edge;
a pair " R" lifts the pen. Records longer than a line go on over the next
lines. These files put the glyphs of printable ASCII (space to '~') in
order, so the n-th record is the character 32 + n; the symbol fonts put
their own symbols in those places (SYMBOLS).

Coordinates are in font units, x to the right and y down, the baseline at
y = 9 and capitals 21 units tall.
"""

import os

FONT_DIR = "/usr/share/hershey-fonts"
BASELINE = 9
CAP_HEIGHT = 21

# The acknowledgements the fonts' licence asks to travel with data made from them.
LICENSE_NOTE = """\
The strokes of the Latin letters, digits, Greek letters and symbols in these
files come from the Hershey fonts, as packaged by Debian (hershey-fonts-data),
converted, jittered and laid out by tools/samples/make_samples.py.

This distribution of the Hershey Fonts may be used by anyone for any purpose,
commercial or otherwise, providing that:
  1. The following acknowledgements must be distributed with the font data:
     - The Hershey Fonts were originally created by Dr. A. V. Hershey while
       working at the U. S. National Bureau of Standards.
     - The format of the Font data in this distribution was originally
       created by James Hurt, Cognition, Inc., 900 Technology Park Drive,
       Billerica, MA 01821.
  2. The font data in this distribution may be converted into any other
     format *EXCEPT* the format distributed by the U.S. NTIS.
"""

# What the symbol fonts hold in the places of ASCII, where it differs from
# ASCII (None: a glyph left out, such as the large delimiters that reach
# into the next line). Greek puts its letters in the places of Latin ones
# (A alpha, C chi, Q theta, W omega) and a few signs between them.
_GREEK = dict(zip("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz",
                  "ΑΒΧΔΕΦΓΗΙ·ΚΛΜΝΟΠΘΡΣΤϒ°ΩΞΨΖαβχδεφγηι×κλμνοπϑρστυ÷ωξψζ"))
_MATH = {**dict(zip("!\"#$&'", "±∓×·≦≧")),
         **dict(zip(":;?@^_`", "∏∑≠≡∝∞°")),
         **dict(zip("fghijklmnpvwxyz|~", "⊃∩∈→↑←↓∂∇∫∃ℵ÷‖⊥∠∴")),
         **{c: None for c in "abcdeoqrstu{}"}}
SYMBOLS = {
    "greek": _GREEK,
    # mathlow has lower-case letters where ASCII has capitals, mathupp capitals.
    "mathlow": {**_MATH, **{chr(ord("A") + i): chr(ord("a") + i) for i in range(26)}},
    "mathupp": _MATH,
}


def parse_jhf(text):
    """[(left, right, strokes)] per record in file order; strokes are lists of
    (x, y) in font units. Raises ValueError on a record that is cut short or
    holds a character outside the format's range."""
    glyphs = []
    lines = text.splitlines()
    i = 0
    while i < len(lines):
        record = lines[i]
        i += 1
        if not record.strip():
            continue
        try:
            pairs = int(record[5:8])
        except ValueError:
            raise ValueError(f"line {i}: no pair count in columns 6-8") from None
        # Long records go on over the next lines.
        while len(record) < 8 + 2 * pairs and i < len(lines):
            record += lines[i]
            i += 1
        body = record[8:8 + 2 * pairs]
        if pairs < 1 or len(body) < 2 * pairs:
            raise ValueError(f"line {i}: record cut short ({len(body) // 2} of {pairs} pairs)")
        values = []
        for c in body:
            if not " " <= c <= "~":
                raise ValueError(f"line {i}: {c!r} is not a coordinate")
            values.append(ord(c) - ord("R"))
        left, right = values[0], values[1]
        strokes, stroke = [], []
        for k in range(2, len(values), 2):
            if body[k:k + 2] == " R":
                if stroke:
                    strokes.append(stroke)
                stroke = []
            else:
                stroke.append((values[k], values[k + 1]))
        if stroke:
            strokes.append(stroke)
        glyphs.append((left, right, strokes))
    return glyphs


def load_font(name, font_dir=FONT_DIR):
    """{character: strokes} of a font; characters without ink (space) are left out."""
    with open(os.path.join(font_dir, name + ".jhf"), encoding="ascii") as f:
        glyphs = parse_jhf(f.read())
    names = SYMBOLS.get(name, {})
    font = {}
    for n, (_, _, strokes) in enumerate(glyphs[:95]):
        char = chr(32 + n)
        char = names.get(char, char)
        if strokes and char is not None:
            font[char] = strokes
    return font
