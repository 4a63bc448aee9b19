#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The samples script: deterministic by seed, every style in range, truth that
the tool reads. Needs `npm install` in tools/samples (scripts/ci/20-tool.sh)."""

import argparse
import filecmp
import hashlib
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, "tools", "samples", "make_samples.py")
DATA = os.path.join(ROOT, "tools", "samples", "node_modules", "hanzi-writer-data")
NS = "{http://www.w3.org/2003/InkML}"
ARGS = None


def make(out, *args):
    subprocess.run([sys.executable, SCRIPT, "--out", out, "--fast", *args], check=True, timeout=300)
    return sorted(os.path.join(out, n) for n in os.listdir(out))


def styles():
    listed = subprocess.run([sys.executable, SCRIPT, "--list-styles"], check=True,
                            capture_output=True, text=True).stdout
    return [line.split()[0] for line in listed.splitlines()]


@unittest.skipUnless(os.path.isdir(DATA), "run `npm install` in tools/samples first")
class Samples(unittest.TestCase):
    def test_same_seed_same_files_other_seed_other_files(self):
        with tempfile.TemporaryDirectory() as a, tempfile.TemporaryDirectory() as b, \
                tempfile.TemporaryDirectory() as c:
            first = make(a, "--count", "5", "--seed", "3")
            second = make(b, "--count", "5", "--seed", "3")
            third = make(c, "--count", "5", "--seed", "4")
            for x, y in zip(first, second):
                self.assertTrue(filecmp.cmp(x, y, shallow=False), x)
            self.assertFalse(all(filecmp.cmp(x, z, shallow=False) for x, z in zip(first, third)))

    def test_every_style_writes_ink_in_range_with_truth_per_character(self):
        for style in styles():
            with self.subTest(style=style), tempfile.TemporaryDirectory() as out:
                files = make(out, "--count", "3", "--chars", "2-5", "--style", style, "--seed", "9")
                self.assertEqual(len(files), 3)
                for path in files:
                    root = ET.parse(path).getroot()
                    traces = root.findall(NS + "trace")
                    for trace in traces:
                        for point in trace.text.split(","):
                            x, y = (int(v) for v in point.split())
                            self.assertTrue(0 <= x <= 2037 and 0 <= y <= 2037, (path, x, y))
                    chars = root.findall(f"{NS}traceGroup/{NS}traceGroup")
                    self.assertTrue(2 <= len(chars) <= 5)
                    views = sum(len(g.findall(NS + "traceView")) for g in chars)
                    self.assertEqual(views, len(traces))
                # The tool reads them without --fit and finds the truth.
                result = subprocess.run([ARGS.vardelo, "eval", "--json", out], capture_output=True, timeout=60)
                self.assertEqual(result.returncode, 0, result.stderr)

    def test_chinese_lines_stay_byte_for_byte_what_they_were(self):
        # The figures of the README and the CI line job come from these files;
        # new scripts and options must leave the Chinese lines as they were.
        cases = ((("--count", "5", "--seed", "5"),
                  "f350e9bfe1172a99ade8a867d465a566b066bf63c9b7d3c2fbc756a311a1bf09"),
                 (("--count", "4", "--seed", "9", "--chars", "2-5", "--style", "late-mixed", "--late-strokes"),
                  "8516012bd7be9c0a59cd2c429163794b6653dbe9a4672b9bc4552fd435ace005"))
        for args, digest in cases:
            with self.subTest(args=args), tempfile.TemporaryDirectory() as out:
                h = hashlib.sha256()
                for path in make(out, *args):
                    with open(path, "rb") as f:
                        h.update(f.read())
                self.assertEqual(h.hexdigest(), digest)

    def test_one_character_lines(self):
        with tempfile.TemporaryDirectory() as out:
            for path in make(out, "--count", "4", "--chars", "1-1"):
                root = ET.parse(path).getroot()
                self.assertEqual(len(root.findall(f"{NS}traceGroup/{NS}traceGroup")), 1)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--vardelo", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
