#!/usr/bin/env python3
"""tools/realink/make_lines.py on a small Tegaki folder the test writes itself:
writers named from paths, gaps of each density regime, lone characters,
lines that fit the coordinate range, scripts mixed, truth the tool reads."""

import argparse
import glob
import gzip
import json
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, "tools", "realink", "make_lines.py")
sys.path.insert(0, os.path.dirname(SCRIPT))
import make_lines  # noqa: E402

ARGS = None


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
    result = subprocess.run([sys.executable, SCRIPT, data, "--out", out, *args], capture_output=True, text=True,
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
        listed = subprocess.run([sys.executable, SCRIPT, self.data, "--list-writers"], capture_output=True,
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

    def test_errors_name_the_writer_or_regime(self):
        for args, message in ((["--writer", "nobody"], "unknown writer 'nobody'"),
                              (["--regime", "dense"], "unknown regime 'dense'")):
            with self.subTest(args=args):
                result = subprocess.run([sys.executable, SCRIPT, self.data, "--out", self.out("err"), *args],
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


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--vardelo", help="the tool, to check that it reads the lines")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
