#!/usr/bin/env python3
"""The Hershey font reader and the Latin lines of the samples script: records
parsed (pen lifts, records over several lines, broken ones refused), symbol
fonts named, late strokes put last, lines in range with truth per stroke."""

import argparse
import glob
import json
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SAMPLES = os.path.join(ROOT, "tools", "samples")
SCRIPT = os.path.join(SAMPLES, "make_samples.py")
sys.path.insert(0, SAMPLES)
import hershey  # noqa: E402
import make_samples  # noqa: E402

ARGS = None
NS = "{http://www.w3.org/2003/InkML}"
HAVE_FONTS = os.path.isfile(os.path.join(hershey.FONT_DIR, "futural.jhf"))


def record(pairs):
    """A .jhf record of (x, y) pairs, None lifting the pen; the first pair is
    the left and right edge."""
    body = "".join(" R" if p is None else chr(ord("R") + p[0]) + chr(ord("R") + p[1]) for p in pairs)
    return f"12345{len(pairs):3d}{body}"


def mark(n):
    return (n // 10, n % 10)


def write_font(folder, name, glyphs):
    """A font of 96 records (space to DEL), record n a mark of its own, unless
    `glyphs` gives the character's pairs."""
    lines = []
    for n in range(96):
        char = chr(32 + n)
        pairs = glyphs.get(char, [(-5, 5), (0, 0), mark(n)])
        lines.append(record(pairs))
    with open(os.path.join(folder, name + ".jhf"), "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")


class Parse(unittest.TestCase):
    def test_records(self):
        cases = (
            ("space: edges only", "12345  1JZ", [(-8, 8, [])]),
            ("'!' of futural: a pen lift", "12345  9MWRFRT RRYQZR[SZRY",
             [(-5, 5, [[(0, -12), (0, 2)], [(0, 7), (-1, 8), (0, 9), (1, 8), (0, 7)]])]),
            ("a record going on over the next line", "12345  4MWRF\nRTRY", [(-5, 5, [[(0, -12), (0, 2), (0, 7)]])]),
            ("blank lines between records", "12345  1JZ\n\n12345  1MW", [(-8, 8, []), (-5, 5, [])]),
            ("two pen lifts in a row", "12345  5MWRF R RRY", [(-5, 5, [[(0, -12)], [(0, 7)]])]),
        )
        for name, text, expected in cases:
            with self.subTest(name):
                self.assertEqual(hershey.parse_jhf(text), expected)

    def test_broken_records_are_refused(self):
        for name, text, message in (("cut short", "12345  9MWRFRT", "cut short"),
                                    ("no count", "12345 xxMWRF", "no pair count"),
                                    ("a tab", "12345  2MW\tF", "not a coordinate")):
            with self.subTest(name):
                with self.assertRaisesRegex(ValueError, message):
                    hershey.parse_jhf(text)

    def test_symbol_fonts_name_their_symbols_and_the_last_record_is_left_out(self):
        with tempfile.TemporaryDirectory() as folder:
            for name in ("plain", "greek", "mathlow", "mathupp"):
                write_font(folder, name, {" ": [(-8, 8)]})
            cases = (("plain", "A", "A"), ("plain", "~", "~"), ("greek", "A", "Α"), ("greek", "w", "ω"),
                     ("greek", "j", "×"), ("mathlow", "A", "a"), ("mathupp", "A", "A"), ("mathlow", "p", "∫"),
                     ("mathupp", "?", "≠"), ("mathlow", "a", None), ("mathupp", "{", None))
            fonts = {name: hershey.load_font(name, folder) for name in ("plain", "greek", "mathlow", "mathupp")}
            for name, slot, char in cases:
                with self.subTest(font=name, slot=slot):
                    glyph = [[(0, 0), mark(ord(slot) - 32)]]
                    if char is None:
                        self.assertNotIn(glyph, fonts[name].values())
                    else:
                        self.assertEqual(fonts[name][char], glyph)
            for font in fonts.values():
                self.assertNotIn(" ", font)
                self.assertNotIn([[(0, 0), mark(95)]], font.values())
                self.assertEqual(len(font), len(set(font)))


class Glyphs(unittest.TestCase):
    def test_late_strokes_go_last_and_the_baseline_lines_up(self):
        import random
        # As the fonts draw them: the dot of i and the bar of t before the stem.
        dot = [(-1, -12), (0, -11), (1, -12), (0, -13), (-1, -12)]
        font = {"i": [dot, [(0, -5), (0, 9)]], "t": [[(-3, -5), (4, -5)], [(0, -12), (0, 9)]],
                "l": [[(0, -12), (0, 9)], [(0, 9), (3, 9)]]}
        glyph = make_samples.hershey_glyph(font, lambda rng, char: ("fallback", char))
        cases = (("i", [(0, -5), (0, 9)], dot), ("t", [(0, -12), (0, 9)], [(-3, -5), (4, -5)]),
                 ("l", [(0, -12), (0, 9)], [(0, 9), (3, 9)]))
        unit = make_samples.LATIN_CAP * make_samples.DATA_SIZE / hershey.CAP_HEIGHT
        base = make_samples.LATIN_BASELINE * make_samples.DATA_SIZE
        slack = 5 * make_samples.GLYPH_JITTER * unit
        for char, first, last in cases:
            with self.subTest(char=char):
                strokes, left, right = glyph(random.Random(1), char)
                for got, want in ((strokes[0], first), (strokes[-1], last)):
                    self.assertEqual(len(got), len(want))
                    for (x, y), (fx, fy) in zip(got, want):
                        self.assertAlmostEqual(x, fx * unit, delta=slack)
                        self.assertAlmostEqual(y, base + (fy - hershey.BASELINE) * unit, delta=slack)
                xs = [x for s in strokes for x, _ in s]
                self.assertEqual((left, right), (min(xs), max(xs)))
        self.assertEqual(glyph(random.Random(1), "字"), ("fallback", "字"))

    def test_cut_keeps_spaces_between_and_drops_them_at_the_end(self):
        for text, count, expected in (("ab cd", 3, "ab c"), ("ab cd", 2, "ab"), ("a  b", 5, "a  b"), ("", 2, "")):
            with self.subTest(text=text, count=count):
                self.assertEqual("".join(make_samples.cut(list(text), count)), expected)


@unittest.skipUnless(HAVE_FONTS, "needs hershey-fonts-data")
class LatinLines(unittest.TestCase):
    def make(self, out, *args):
        subprocess.run([sys.executable, SCRIPT, "--out", out, "--script", "latin", *args], check=True, timeout=300)
        return sorted(glob.glob(os.path.join(out, "line-*")))

    def test_every_font_writes_lines_in_range_with_truth_and_the_licence_note(self):
        for font in make_samples.FONTS:
            with self.subTest(font=font), tempfile.TemporaryDirectory() as out:
                files = self.make(out, "--font", font, "--count", "4", "--chars", "3-8", "--format", "json",
                                  "--style", "neat,touching,overlapping")
                self.assertEqual(len(files), 4)
                with open(os.path.join(out, "LICENSE-hershey"), encoding="utf-8") as f:
                    self.assertIn("Dr. A. V. Hershey", f.read())
                known = set(hershey.load_font(font)) | {"¥"}
                for path in files:
                    with open(path, encoding="utf-8") as f:
                        doc = json.load(f)
                    self.assertTrue(3 <= len(doc["char_labels"]) <= 8)
                    self.assertTrue(set(doc["char_labels"]) <= known, doc["char_labels"])
                    self.assertEqual(sorted(set(doc["stroke_chars"])), list(range(len(doc["char_labels"]))))
                    self.assertEqual(len(doc["stroke_chars"]), len(doc["strokes"]))
                    for stroke in doc["strokes"]:
                        self.assertTrue(all(0 <= v <= 2037 for p in stroke for v in p))
                    self.assertIn("char_starts", doc)
                if ARGS.vardelo:
                    result = subprocess.run([ARGS.vardelo, "eval", "--json", out], capture_output=True, timeout=60)
                    self.assertEqual(result.returncode, 0, result.stderr)

    def test_late_strokes_are_written_after_the_next_character(self):
        with tempfile.TemporaryDirectory() as out:
            files = self.make(out, "--count", "60", "--chars", "10-16", "--style", "late-strokes", "--late-strokes",
                              "--format", "json", "--seed", "4")
            moved = 0
            for path in files:
                with open(path, encoding="utf-8") as f:
                    doc = json.load(f)
                owners = doc["stroke_chars"]
                for i, c in enumerate(owners):
                    if i and c < max(owners[:i]):
                        moved += 1
                        self.assertIn(doc["char_labels"][c], make_samples.LATE_GLYPHS)
                if owners != sorted(owners):
                    self.assertNotIn("char_starts", doc)
            self.assertGreater(moved, 0)

    def test_inkml_groups_name_every_trace_once(self):
        with tempfile.TemporaryDirectory() as out:
            for path in self.make(out, "--count", "3", "--chars", "5-9", "--seed", "2"):
                root = ET.parse(path).getroot()
                views = [v.get("traceDataRef") for g in root.findall(f"{NS}traceGroup/{NS}traceGroup")
                         for v in g.findall(NS + "traceView")]
                self.assertEqual(sorted(views), sorted("#" + t.get("{http://www.w3.org/XML/1998/namespace}id")
                                                       for t in root.findall(NS + "trace")))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--vardelo", help="the tool, to check that it reads the lines")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
