#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The scripts that build line sets, on small fixtures the tests write
themselves (never the real data):

- tools/realink/make_lines.py on a Tegaki folder: writers named from paths,
  gaps of each density regime, lone characters, lines that fit the
  coordinate range, scripts mixed, truth the tool reads;
- the Hershey reader and the Latin lines of tools/samples/make_samples.py:
  records parsed (pen lifts, records over several lines, broken ones
  refused), symbol fonts named, late strokes put last, lines in range with
  truth per stroke."""

import argparse
import glob
import gzip
import json
import os
import random
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LINES_SCRIPT = os.path.join(ROOT, "tools", "realink", "make_lines.py")
SAMPLES = os.path.join(ROOT, "tools", "samples")
SAMPLES_SCRIPT = os.path.join(SAMPLES, "make_samples.py")
sys.path[:0] = [os.path.dirname(LINES_SCRIPT), SAMPLES]
import hershey  # noqa: E402
import make_lines  # noqa: E402
import make_samples  # noqa: E402

ARGS = None
NS = "{http://www.w3.org/2003/InkML}"
HAVE_FONTS = os.path.isfile(os.path.join(hershey.FONT_DIR, "futural.jhf"))


def character(label, strokes, extra=""):
    body = "".join("<stroke>" + "".join(f'<point x="{x}" y="{y}"/>' for x, y in s) + "</stroke>"
                   for s in strokes)
    return f"<character><utf8>{label}</utf8>{extra}<strokes>{body}</strokes></character>"


def box_strokes(left, right, count):
    """`count` vertical strokes from the top of the writing box to its
    bottom, spread between `left` and `right`: the ink box is known exactly
    and as tall as the box."""
    xs = [left + (right - left) * k // max(1, count - 1) for k in range(count)]
    return [[(x, 0), (x, 500), (x, 1000)] for x in xs]


# Gap between ink boxes in line heights; negative overlaps.
REGIMES = {"loose": (0.2, 0.5), "normal": (0.06, 0.2), "tight": (-0.03, 0.06), "overlapping": (-0.15, -0.02)}

# The fixture's characters: (label, ink left, ink right, strokes).
KANJI = [("一", 100, 900, 1), ("山", 200, 800, 3), ("木", 150, 850, 4)]
HIRAGANA = [("あ", 200, 700, 3), ("い", 250, 650, 2), ("う", 300, 600, 2)]
KATAKANA = [("ア", 250, 750, 2), ("イ", 300, 700, 2)]
# One very wide character, so that long loose lines cannot fit.
WIDE = [("二", 0, 1000, 2)]


def write_fixture(folder):
    os.makedirs(os.path.join(folder, "native", "s1"))
    os.makedirs(os.path.join(folder, "kana"))
    for i, (label, left, right, count) in enumerate(KANJI):
        text = '<?xml version="1.0" encoding="UTF-8"?>\n' + character(label, box_strokes(left, right, count))
        path = os.path.join(folder, "native", "s1", f"{ord(label)}.xml")
        if i == 0:
            with gzip.open(path + ".gz", "wt", encoding="utf-8") as f:
                f.write(text)
        else:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
    for name, chars, packed in (("hiragana-w2.charcol", HIRAGANA, False), ("katakana-w2.charcol.gz", KATAKANA, True)):
        sets = "".join(f'<set name="{label}">' +
                       character(label, box_strokes(left, right, count), "<width>1000</width><height>1000</height>") +
                       "</set>" for label, left, right, count in chars)
        text = f'<?xml version="1.0" encoding="UTF-8"?>\n<character-collection><set name="x"></set>{sets}' \
               "</character-collection>"
        path = os.path.join(folder, "kana", name)
        with (gzip.open(path, "wt", encoding="utf-8") if packed else open(path, "w", encoding="utf-8")) as f:
            f.write(text)
    os.makedirs(os.path.join(folder, "wide"))
    with open(os.path.join(folder, "wide", "x.xml"), "w", encoding="utf-8") as f:
        f.write(character(*WIDE[0][:1], box_strokes(*WIDE[0][1:])))
    # Neither is a character: one is other XML, one is broken.
    with open(os.path.join(folder, "native", "notes.xml"), "w", encoding="utf-8") as f:
        f.write("<notes><note>not ink</note></notes>")
    with open(os.path.join(folder, "kana", "broken.xml"), "w", encoding="utf-8") as f:
        f.write("<character><utf8>x</utf8><strokes>")


def make(data, out, *args):
    result = subprocess.run([sys.executable, LINES_SCRIPT, data, "--out", out, *args], capture_output=True, text=True,
                            timeout=120)
    if result.returncode != 0:
        raise AssertionError(result.stderr)
    docs = []
    for path in sorted(glob.glob(os.path.join(out, "*.json"))):
        with open(path, encoding="utf-8") as f:
            docs.append(json.load(f))
    return docs


def contents(folder):
    out = []
    for path in sorted(glob.glob(os.path.join(folder, "*.json"))):
        with open(path, "rb") as f:
            out.append(f.read())
    return out


def characters_of(doc):
    """Each true character's strokes, by the per-stroke truth."""
    chars = [[] for _ in doc["char_labels"]]
    for stroke, c in zip(doc["strokes"], doc["stroke_chars"]):
        chars[c].append(stroke)
    return chars


def ink_box(strokes):
    xs = [x for s in strokes for x, _ in s]
    ys = [y for s in strokes for _, y in s]
    return min(xs), min(ys), max(xs), max(ys)


class MakeLines(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.data = os.path.join(cls.tmp.name, "data")
        write_fixture(cls.data)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def out(self, name):
        return os.path.join(self.tmp.name, name)

    def test_writers_are_named_from_paths_and_gz_is_read(self):
        for relative, writer in (("kanji-native/19968.xml", "kanji-native"),
                                 ("kana/hiragana-writer1.charcol.gz", "kana-writer1"),
                                 ("a/b/writer3.charcol", "a-b-writer3"),
                                 ("top.xml", ".")):
            with self.subTest(relative=relative):
                self.assertEqual(make_lines.writer_name(relative), writer)
        listed = subprocess.run([sys.executable, LINES_SCRIPT, self.data, "--list-writers"], capture_output=True,
                                text=True, check=True)
        counts = {line.split()[0]: int(line.split()[1]) for line in listed.stdout.splitlines()}
        self.assertEqual(counts, {"native-s1": 3, "kana-w2": 5, "wide": 1})
        self.assertIn("broken.xml: skipped", listed.stderr)

    def test_gaps_between_ink_boxes_follow_the_regime(self):
        for regime, (low, high) in REGIMES.items():
            with self.subTest(regime=regime):
                seen = []
                for doc in make(self.data, self.out(regime), "--regime", regime, "--count", "40",
                                "--chars", "2-6", "--writer", "native-s1,kana-w2", "--seed", "3"):
                    boxes = [ink_box(c) for c in characters_of(doc)]
                    # Every fixture character's ink is as tall as the line.
                    height = boxes[0][3] - boxes[0][1]
                    self.assertTrue(60 <= height <= 140, height)
                    # Rounding moves each edge by half a unit at most.
                    slack = 1.0 / height
                    for a, b in zip(boxes, boxes[1:]):
                        gap = (b[0] - a[2]) / height
                        self.assertTrue(low - slack <= gap <= high + slack, (regime, gap))
                        seen.append(gap)
                # The whole range is drawn from, not one value.
                span = high - low
                self.assertLess(min(seen), low + span / 4)
                self.assertGreater(max(seen), high - span / 4)

    def test_lone_lines_hold_every_character_of_the_writers_once(self):
        docs = make(self.data, self.out("lone"), "--regime", "lone", "--writer", "kana-w2,native-s1")
        labels = [doc["char_labels"] for doc in docs]
        self.assertTrue(all(len(l) == 1 for l in labels))
        self.assertEqual(sorted(l[0] for l in labels), sorted(c[0] for c in HIRAGANA + KATAKANA + KANJI))
        for doc in docs:
            self.assertEqual(doc["char_starts"], [0])

    def test_one_writer_gives_lines_of_that_writer_only(self):
        for writer, chars in (("native-s1", KANJI), ("kana-w2", HIRAGANA + KATAKANA)):
            with self.subTest(writer=writer):
                strokes = {label: count for label, _, _, count in chars}
                for doc in make(self.data, self.out("w-" + writer), "--regime", "normal", "--count", "20",
                                "--writer", writer):
                    for label, char_strokes in zip(doc["char_labels"], characters_of(doc)):
                        self.assertEqual(len(char_strokes), strokes[label])

    def test_lines_fit_the_range_with_consistent_truth(self):
        out = self.out("fit")
        docs = make(self.data, out, "--regime", "loose", "--count", "30", "--chars", "16-16", "--seed", "5",
                    "--writer", "wide")
        with open(os.path.join(out, make_lines.MANIFEST), encoding="utf-8") as f:
            manifest = json.load(f)
        self.assertEqual(manifest["lines"], 30)
        self.assertGreater(manifest["shortened"], 0)
        self.assertEqual(manifest["characters"], sum(len(d["char_labels"]) for d in docs))
        for doc in docs:
            self.assertTrue(1 <= len(doc["char_labels"]) <= 16)
            points = [p for s in doc["strokes"] for p in s]
            self.assertTrue(all(isinstance(v, int) and 0 <= v <= 2037 for p in points for v in p))
            # Character starts are the first points of each character's strokes.
            lengths = [len(s) for s in doc["strokes"]]
            firsts = [doc["stroke_chars"].index(c) for c in range(len(doc["char_labels"]))]
            self.assertEqual(doc["char_starts"], [sum(lengths[:k]) for k in firsts])
            self.assertEqual(doc["stroke_chars"], sorted(doc["stroke_chars"]))

    def test_scripts_come_in_runs_and_mix(self):
        kanji = {c[0] for c in KANJI}
        mixed = runs = 0
        for doc in make(self.data, self.out("mix"), "--regime", "tight", "--count", "60", "--chars", "8-16",
                        "--writer", "native-s1,kana-w2"):
            kinds = [label in kanji for label in doc["char_labels"]]
            mixed += len(set(kinds)) == 2
            runs += sum(a == b for a, b in zip(kinds, kinds[1:]))
        self.assertGreater(mixed, 30)
        self.assertGreater(runs, 60)

    def test_same_seed_same_files_other_seed_other_files(self):
        for name, seed in (("s1", "8"), ("s1b", "8"), ("s2", "9")):
            make(self.data, self.out(name), "--regime", "all", "--count", "5", "--seed", seed)
        for regime in make_lines.ALL_REGIMES:
            a, b, c = (contents(os.path.join(self.out(n), regime)) for n in ("s1", "s1b", "s2"))
            self.assertTrue(a)
            self.assertEqual(a, b)
            if regime != "lone":
                self.assertNotEqual(a, c)

    def test_varied_characters_keep_their_strokes_and_change_their_ink(self):
        plain = make(self.data, self.out("as-written"), "--regime", "lone", "--seed", "4")
        varied = make(self.data, self.out("varied"), "--regime", "lone", "--seed", "4", "--vary", "0.1")
        self.assertEqual([d["char_labels"] for d in varied], [d["char_labels"] for d in plain])
        self.assertEqual([d["stroke_chars"] for d in varied], [d["stroke_chars"] for d in plain])
        aspects = lambda docs: [round((b[2] - b[0]) / (b[3] - b[1]), 2)
                                for b in (ink_box(c) for d in docs for c in characters_of(d))]
        changed = sum(a != b for a, b in zip(aspects(plain), aspects(varied)))
        self.assertGreater(changed, len(plain) // 2)
        # Varied lines are still lines: in range, truth consistent, and the
        # same seed gives the same files.
        again = self.out("varied-again")
        dense = make(self.data, again, "--regime", "tight", "--count", "20", "--seed", "4", "--vary", "0.2")
        for doc in dense:
            points = [p for s in doc["strokes"] for p in s]
            self.assertTrue(all(isinstance(v, int) and 0 <= v <= 2037 for p in points for v in p))
            self.assertEqual(len(doc["char_labels"]), len(set(doc["stroke_chars"])))
        make(self.data, self.out("varied-twice"), "--regime", "tight", "--count", "20", "--seed", "4",
             "--vary", "0.2")
        self.assertEqual(contents(again), contents(self.out("varied-twice")))

    def test_errors_name_the_writer_or_regime(self):
        for args, message in ((["--writer", "nobody"], "unknown writer 'nobody'"),
                              (["--regime", "dense"], "unknown regime 'dense'")):
            with self.subTest(args=args):
                result = subprocess.run([sys.executable, LINES_SCRIPT, self.data, "--out", self.out("err"), *args],
                                        capture_output=True, text=True)
                self.assertEqual(result.returncode, 2)
                self.assertIn(message, result.stderr)

    def test_the_tool_reads_the_lines_and_their_truth(self):
        if not ARGS.vardelo:
            self.skipTest("needs --vardelo")
        out = self.out("tool")
        docs = make(self.data, out, "--regime", "normal", "--count", "10")
        result = subprocess.run([ARGS.vardelo, "eval", "--json", "--method", "both", out],
                                capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        figures = json.loads(result.stdout)
        self.assertEqual(figures["lines"], 10)
        self.assertEqual(figures["line"]["true_characters"], sum(len(d["char_labels"]) for d in docs))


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
        subprocess.run([sys.executable, SAMPLES_SCRIPT, "--out", out, "--script", "latin", *args], check=True,
                       timeout=300)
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
