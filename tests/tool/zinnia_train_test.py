#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""tools/fit/zinnia/train_model.py: the training file zinnia_learn reads, shards
and pieces, and a model it trains that the tool's recogniser loads. The Latin
letters, digits and symbols of the Hershey fonts only, so no npm data is
needed; skipped where the fonts or zinnia_learn are missing."""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
TRAIN = os.path.join(ROOT, "tools", "fit", "zinnia", "train_model.py")
SAMPLES = os.path.join(ROOT, "tools", "samples", "make_samples.py")
FONTS = "/usr/share/hershey-fonts"
RECORD = re.compile(r"^\(character \(value (\S+)\) \(width 1000\) \(height 1000\) \(strokes ((?:\((?:\(\d+ \d+\) ?)+\) ?)+)\)\)$")
ARGS = None


def train(out, *extra):
    return subprocess.run([sys.executable, TRAIN, "--out", out, "--cjk", "0", "--fonts", "futural",
                           "--samples", "2", *extra], capture_output=True, text=True)


@unittest.skipUnless(os.path.isdir(FONTS), "needs hershey-fonts-data")
class TrainingFile(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)

    def records(self, name):
        values = []
        with open(os.path.join(self.work, name), encoding="utf-8") as f:
            for line in f:
                match = RECORD.match(line.rstrip("\n"))
                self.assertIsNotNone(match, line[:120])
                values.append(match.group(1))
                for x, y in re.findall(r"\((\d+) (\d+)\)", match.group(2)):
                    self.assertTrue(0 <= int(x) <= 1000 and 0 <= int(y) <= 1000, line[:120])
        return values

    def test_shards_hold_every_character_once_and_pieces_each(self):
        for shards, pieces in ((1, 0), (3, 4)):
            with self.subTest(shards=shards, pieces=pieces):
                done = train(self.work, "--shards", str(shards), "--pieces", str(pieces), "--no-learn")
                self.assertEqual(done.returncode, 0, done.stderr)
                names = ["vardelo.s"] if shards == 1 else [f"vardelo-{k}.s" for k in range(1, shards + 1)]
                seen = []
                for name in names:
                    values = self.records(name)
                    self.assertEqual(values.count("_none_"), pieces)
                    characters = [v for v in values if v != "_none_"]
                    self.assertFalse(set(characters) & set(seen), name)
                    seen += sorted(set(characters))
                    # Each character's renderings (2 of each of its glyphs) stay in its shard.
                    self.assertTrue(all(characters.count(c) % 2 == 0 for c in characters), name)
                    if "0" in characters:
                        self.assertEqual(characters.count("0"), 4, "the digit of the marks and of the font")
                # zinnia_learn cannot read ':' and ';': they go by their full-width forms.
                self.assertTrue({"A", "z", "7", "：", "；"} <= set(seen))
                self.assertFalse({":", ";", "(", ")"} & set(seen))

    @unittest.skipUnless(shutil.which("zinnia_learn"), "needs zinnia_learn (zinnia-utils)")
    def test_a_trained_model_serves_the_recogniser(self):
        if b"(not in this build)" in subprocess.run([ARGS.vardelo, "eval", "--help"], capture_output=True).stdout:
            self.skipTest("no zinnia in this build")
        done = train(self.work, "--pieces", "20")
        self.assertEqual(done.returncode, 0, done.stderr)
        model = os.path.join(self.work, "vardelo.model")
        lines = os.path.join(self.work, "lines")
        made = subprocess.run([sys.executable, SAMPLES, "--out", lines, "--count", "3", "--chars", "3-6",
                               "--seed", "5", "--script", "latin", "--font", "futural"], capture_output=True)
        self.assertEqual(made.returncode, 0, made.stderr)
        result = subprocess.run([ARGS.vardelo, "eval", "--method", "line", "--recognizer", "zinnia",
                                 "--recognizer-model", model, "--json", lines], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        doc = json.loads(result.stdout)
        self.assertEqual(doc["recognizer"]["model"], model)
        self.assertGreater(doc["result"]["char_rate"], 0.0)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--vardelo", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
