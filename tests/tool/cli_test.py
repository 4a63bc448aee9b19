#!/usr/bin/env python3
"""The vardelo command line end to end: exit status and messages of bad input,
split, render, convert and eval on the bundled samples and fixtures."""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

ARGS = None
SVG = "{http://www.w3.org/2000/svg}"


def run(*args, stdin=None):
    return subprocess.run([ARGS.vardelo, *args], input=stdin, capture_output=True, timeout=120)


def examples():
    folder = os.path.join(ARGS.examples, "hanzi")
    return sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(".inkml"))


class BadInput(unittest.TestCase):
    def test_every_bad_fixture_exits_2_with_one_line_naming_the_file(self):
        folder = os.path.join(ARGS.fixtures, "ink", "bad")
        names = sorted(os.listdir(folder))
        self.assertTrue(names)
        for name in names:
            path = os.path.join(folder, name)
            for command in (["split"], ["render", "-o", os.devnull], ["convert", "-o", os.devnull]):
                with self.subTest(name=name, command=command[0]):
                    result = run(*command, path)
                    self.assertEqual(result.returncode, 2, result.stderr)
                    message = result.stderr.decode()
                    self.assertTrue(message.startswith(path + ": "), message)
                    self.assertEqual(message.count("\n"), 1, message)
                    self.assertEqual(result.stdout, b"")

    def test_out_of_range_ink_needs_fit(self):
        folder = os.path.join(ARGS.fixtures, "ink", "range")
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            with self.subTest(name=name):
                refused = run("split", path)
                self.assertEqual(refused.returncode, 2)
                self.assertIn(b"use --fit", refused.stderr)
                fitted = run("split", "--fit", path)
                self.assertEqual(fitted.returncode, 0, fitted.stderr)
                self.assertIn(b"fitted: translated by", fitted.stderr)

    def test_bad_arguments_exit_2(self):
        sample = examples()[0]
        for args in (["split", "--sensitivity", "101", sample], ["eval", "--sweep", "-s", "3", sample],
                     ["split", "--format", "pdf", sample], ["frobnicate"], ["render", sample]):
            with self.subTest(args=args):
                self.assertEqual(run(*args).returncode, 2)

    def test_a_named_file_without_truth_cannot_be_scored(self):
        result = run("eval", os.path.join(ARGS.examples, "hanzi", "neat.zpt"))
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"no ground truth", result.stderr)


class Split(unittest.TestCase):
    def test_text_and_json_agree_and_cover_every_point_once(self):
        files = examples()
        text = run("split", *files)
        self.assertEqual(text.returncode, 0, text.stderr)
        lines = text.stdout.decode().splitlines()
        self.assertEqual(len(lines), len(files))
        result = run("split", "--json", *files)
        self.assertEqual(result.returncode, 0, result.stderr)
        objects = [json.loads(line) for line in result.stdout.decode().splitlines()]
        for path, line, obj in zip(files, lines, objects):
            with self.subTest(path=path):
                name, count, starts = line.split(": ")
                self.assertEqual(name, path)
                self.assertEqual(int(count), obj["count"])
                self.assertEqual([int(s) for s in starts.split()], obj["starts"])
                chars = obj["characters"]
                self.assertEqual(len(chars), obj["count"])
                self.assertEqual(chars[0]["points"][0], 0)
                self.assertEqual(chars[-1]["points"][1], obj["points"] - 1)
                self.assertEqual(chars[0]["strokes"][0], 0)
                self.assertEqual(chars[-1]["strokes"][1], obj["strokes"] - 1)
                for before, after in zip(chars, chars[1:]):
                    self.assertEqual(before["points"][1] + 1, after["points"][0])
                    self.assertEqual(before["strokes"][1] + 1, after["strokes"][0])
                for c in chars:
                    self.assertEqual(c["start"], c["points"][0])
                    self.assertLessEqual(c["box"]["left"], c["box"]["right"])

    def test_standard_input_and_every_format_give_the_same_answer(self):
        folder = os.path.join(ARGS.examples, "hanzi")
        answers = []
        for name in ("neat.inkml", "neat.json", "neat.zpt"):
            path = os.path.join(folder, name)
            by_name = run("split", path)
            with open(path, "rb") as f:
                piped = run("split", "-", stdin=f.read())
            self.assertEqual(by_name.returncode, 0, by_name.stderr)
            self.assertEqual(piped.returncode, 0, piped.stderr)
            answers.append(by_name.stdout.decode().split(": ", 1)[1])
            self.assertEqual(piped.stdout.decode().split(": ", 1)[1], answers[-1])
        self.assertEqual(len(set(answers)), 1, answers)

    def test_sensitivity_changes_the_answer(self):
        path = os.path.join(ARGS.examples, "hanzi", "slanted.inkml")
        low = json.loads(run("split", "--json", "-s", "0", path).stdout)["count"]
        high = json.loads(run("split", "--json", "-s", "100", path).stdout)["count"]
        self.assertGreater(low, high)


class Render(unittest.TestCase):
    def render(self, path, *extra):
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, "out.svg")
            result = run("render", *extra, "-o", out, path)
            self.assertEqual(result.returncode, 0, result.stderr)
            return ET.parse(out).getroot()

    def test_one_coloured_group_per_character_with_box_label_and_strokes(self):
        for path in examples():
            with self.subTest(path=path):
                split = json.loads(run("split", "--json", path).stdout)
                root = self.render(path)
                self.assertEqual(root.tag, SVG + "svg")
                groups = [g for g in root.iter(SVG + "g") if g.get("class") == "character"]
                self.assertEqual(len(groups), split["count"])
                self.assertEqual([int(g.get("data-start")) for g in groups], split["starts"])
                colours = [g.get("stroke") for g in groups]
                for a, b in zip(colours, colours[1:]):
                    self.assertNotEqual(a, b)
                for g, start in zip(groups, split["starts"]):
                    labels = [t.text for t in g.iter(SVG + "text") if t.get("class") == "start-label"]
                    self.assertEqual(labels, [str(start)])
                    self.assertEqual(len([r for r in g.iter(SVG + "rect") if r.get("class") == "char-box"]), 1)
                polylines = sum(len(list(g.iter(SVG + "polyline"))) for g in groups)
                self.assertEqual(polylines, split["strokes"])

    def test_truth_boxes_and_marks_match_the_scores(self):
        for path in examples():
            with self.subTest(path=path):
                root = self.render(path)
                score = json.loads(run("eval", "--json", path).stdout)["result"]
                classes = [e.get("class") for e in root.iter()]
                self.assertEqual(classes.count("truth-box"), score["true_characters"])
                self.assertEqual(classes.count("wrong-split"), score["predicted_splits"] - score["correct_splits"])
                self.assertEqual(classes.count("missed-split"), score["true_splits"] - score["correct_splits"])

    def test_blocks_are_outlined_on_request(self):
        path = examples()[0]
        plain = [e for e in self.render(path).iter() if e.get("class") == "block"]
        with_blocks = [e for e in self.render(path, "--blocks").iter() if e.get("class") == "block"]
        self.assertEqual(plain, [])
        self.assertGreaterEqual(len(with_blocks), json.loads(run("split", "--json", path).stdout)["count"])

    def test_labels_from_the_file_are_escaped(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "odd <&> name.json")
            with open(path, "w") as f:
                json.dump({"strokes": [[[1, 1], [5, 5]], [[100, 1], [105, 5]]], "char_starts": [0, 2],
                           "char_labels": ["<&\"", "]]>"]}, f)
            self.render(path)


class Convert(unittest.TestCase):
    def test_converted_files_split_and_score_the_same(self):
        with tempfile.TemporaryDirectory() as folder:
            for path in examples():
                for to in ("inkml", "json"):
                    with self.subTest(path=path, to=to):
                        out = os.path.join(folder, "converted." + to)
                        result = run("convert", "--to", to, "-o", out, path)
                        self.assertEqual(result.returncode, 0, result.stderr)
                        original = json.loads(run("eval", "--json", path).stdout)["result"]
                        again = json.loads(run("eval", "--json", out).stdout)["result"]
                        self.assertEqual(original, again)

    def test_inkml_output_carries_the_segmentation(self):
        path = examples()[0]
        split = json.loads(run("split", "--json", path).stdout)
        root = ET.fromstring(run("convert", "--to", "inkml", path).stdout)
        ns = "{http://www.w3.org/2003/InkML}"
        tree = [g for g in root.iter(ns + "traceGroup") if g.get("{http://www.w3.org/XML/1998/namespace}id") == "segmentation"]
        self.assertEqual(len(tree), 1)
        self.assertEqual(len(tree[0].findall(ns + "traceGroup")), split["count"])


class Eval(unittest.TestCase):
    def test_figures_on_the_hand_computed_fixture(self):
        result = run("eval", "--json", os.path.join(ARGS.fixtures, "eval"))
        self.assertEqual(result.returncode, 0, result.stderr)
        figures = json.loads(result.stdout)
        self.assertEqual(figures["lines"], 3)
        r = figures["result"]
        self.assertEqual((r["predicted_splits"], r["true_splits"], r["correct_splits"]), (4, 4, 3))
        self.assertEqual((r["true_characters"], r["segmented_characters"], r["exact_lines"]), (7, 4, 1))
        self.assertAlmostEqual(r["precision"], 0.75)
        self.assertAlmostEqual(r["recall"], 0.75)
        self.assertAlmostEqual(r["f1"], 0.75)
        self.assertAlmostEqual(r["line_exact"], 1 / 3)
        self.assertAlmostEqual(r["char_rate"], 4 / 7)

    def test_sweep_is_identical_for_one_and_eight_jobs(self):
        paths = [os.path.join(ARGS.examples, "hanzi"), os.path.join(ARGS.fixtures, "eval")]
        outputs = []
        for jobs in ("1", "8"):
            for form in ([], ["--json"]):
                result = run("eval", "--sweep", "--jobs", jobs, *form, *paths)
                self.assertEqual(result.returncode, 0, result.stderr)
                outputs.append(result.stdout)
        self.assertEqual(outputs[0], outputs[2])
        self.assertEqual(outputs[1], outputs[3])
        sweep = json.loads(outputs[1])
        self.assertEqual([row["sensitivity"] for row in sweep["sweep"]], list(range(101)))
        best = max(row["f1"] for row in sweep["sweep"])
        self.assertEqual(sweep["best"]["f1"], best)
        self.assertIn(b"best: sensitivity", outputs[0])

    def test_progress_bar_only_on_a_terminal(self):
        folder = os.path.join(ARGS.examples, "hanzi")
        result = run("eval", "--sweep", folder)
        self.assertNotIn(b"\r", result.stderr)
        import pty
        controller, terminal = pty.openpty()
        try:
            process = subprocess.run([ARGS.vardelo, "eval", "--sweep", folder], stdout=subprocess.PIPE,
                                     stderr=terminal, timeout=120)
            os.close(terminal)
            terminal = -1
            shown = b""
            while True:
                try:
                    chunk = os.read(controller, 4096)
                except OSError:  # the terminal is closed once everything is read
                    break
                if not chunk:
                    break
                shown += chunk
        finally:
            if terminal >= 0:
                os.close(terminal)
            os.close(controller)
        self.assertEqual(process.returncode, 0)
        self.assertIn(b"\r[", shown)
        self.assertIn(b"606/606", shown)
        # The figures on standard output are the same with or without the bar.
        self.assertEqual(process.stdout, result.stdout)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--vardelo", required=True)
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--examples", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
