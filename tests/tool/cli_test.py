#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The vardelo command line end to end: exit status and messages of bad input
and refused options, split, render, convert and eval on the bundled samples
and fixtures with both methods, output that cannot be written, the help."""

import argparse
import gzip
import json
import os
import resource
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

ARGS = None
SVG = "{http://www.w3.org/2000/svg}"


METHODS = (["-m", "line"], ["-m", "core"])


def run(*args, stdin=None):
    return subprocess.run([ARGS.vardelo, *args], input=stdin, capture_output=True, timeout=120)


def split_json(*args):
    result = run("split", "--json", *args)
    assert result.returncode == 0, result.stderr
    return [json.loads(line) for line in result.stdout.decode().splitlines()]


# Three characters, the first with a stroke written after the second: the
# line segmenter gives it back to the first.
LATE_STROKE = {"strokes": [[[0, 10], [50, 10]], [[0, 30], [50, 30]], [[25, 0], [25, 60]],
                           [[100, 10], [150, 10]], [[100, 30], [150, 30]], [[125, 0], [125, 60]],
                           [[10, 45], [14, 50]],
                           [[200, 10], [250, 10]], [[225, 0], [225, 60]]]}


def write_json(folder, name, document):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        json.dump(document, f)
    return path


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
                refused = run("split", "-m", "core", path)
                self.assertEqual(refused.returncode, 2)
                self.assertIn(b"use --fit", refused.stderr)
                # The line segmenter takes any whole int16; decimals and more need --fit too.
                line = run("split", path)
                if name in ("inkml_negative.inkml", "zpt_large.zpt"):
                    self.assertEqual(line.returncode, 0, line.stderr)
                else:
                    self.assertEqual(line.returncode, 2)
                    self.assertIn(b"use --fit", line.stderr)
                fitted = run("split", "--fit", path)
                self.assertEqual(fitted.returncode, 0, fitted.stderr)
                self.assertIn(b"fitted: translated by", fitted.stderr)

    def test_fit_refuses_ink_too_small_to_scale(self):
        folder = os.path.join(ARGS.fixtures, "ink", "tiny")
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            for command in (["split"], ["convert", "--to", "json"]):
                with self.subTest(name=name, command=command[0]):
                    result = run(*command, "--fit", path)
                    self.assertEqual(result.returncode, 2, result.stderr)
                    message = result.stderr.decode()
                    self.assertTrue(message.startswith(path + ": the ink's larger side, 1e-306, is too small"),
                                    message)
                    self.assertEqual(message.count("\n"), 1, message)
                    self.assertEqual(result.stdout, b"")

    def test_ink_limits(self):
        # The table every interface is tested with (tests/fixtures/ink_limits.txt),
        # as raw records.
        with open(os.path.join(ARGS.fixtures, "ink_limits.txt")) as table:
            rows = [line.split() for line in table if line.strip() and not line.startswith("#")]
        self.assertEqual(len(rows), 6)
        with tempfile.TemporaryDirectory() as folder:
            for name, strokes, points, after, _calls, tool in rows:
                strokes, points, after = int(strokes), int(points), int(after)
                records = bytearray()
                for k in range(strokes):
                    for j in range(points):
                        records += struct.pack("<hhB", (15 * (k % 128) + j) % 2038,
                                               (15 * (k // 128) + j // 2038) % 2038, 64 if j == points - 1 else 0)
                records += bytes(5 * after)
                path = os.path.join(folder, name + ".zpt")
                with open(path, "wb") as f:
                    f.write(records)
                for method in ("line", "core"):
                    with self.subTest(name=name, method=method):
                        result = run("split", "-m", method, path)
                        if tool == "yes":
                            self.assertEqual(result.returncode, 0, result.stderr)
                            continue
                        self.assertEqual(result.returncode, 2, result.stderr)
                        self.assertRegex(result.stderr.decode(), r"too many (strokes|points)|no stroke ends")
                        self.assertEqual(result.stdout, b"")

    def test_bad_arguments_exit_2(self):
        sample = examples()[0]
        for args in (["split", "-m", "core", "--sensitivity", "101", sample],
                     ["eval", "-m", "core", "--sweep", "-s", "3", sample], ["split", "-m", "both", sample],
                     ["split", "--format", "pdf", sample], ["frobnicate"]):
            with self.subTest(args=args):
                self.assertEqual(run(*args).returncode, 2)

    def test_a_newcomers_mistakes_are_named(self):
        with tempfile.TemporaryDirectory() as empty:
            # (arguments, words in the one line on standard error)
            cases = [
                (["splti", "x.inkml"], 'vardelo: "splti" is not a command (did you mean "split"?); the commands are'),
                (["-m", "core", "split"], "the commands are split, convert, render, eval"),
                (["split", "-m", "core", "-s", "abc", examples()[0]],
                 '--sensitivity: the sensitivity is a whole number 0..100, not "abc"'),
                (["split", "-m", "core", "-s", "50.5", examples()[0]], "a whole number 0..100"),
                # The character model's weight is refused as its row of the table bounds it.
                (["split", "--shape-weight", "-1", examples()[0]], 'shapeWeight does not admit "-1"'),
                (["split", "--shape-weight", "nan", examples()[0]], 'shapeWeight does not admit "nan"'),
                (["split", os.path.join(os.path.dirname(ARGS.fixtures), "..", "README.md")],
                 "name the format with --format inkml, json, unipen or zpt"),
                (["split", empty], "no ink files (.inkml .xml .json .unp .pen .unipen .zpt) in this folder"),
                (["eval", empty], "no ink files"),
            ]
            for args, words in cases:
                with self.subTest(args=args):
                    result = run(*args)
                    self.assertEqual(result.returncode, 2)
                    self.assertIn(words, result.stderr.decode())
                    self.assertEqual(result.stdout, b"")

    def test_options_that_do_not_apply_to_the_method_are_refused(self):
        sample = examples()[0]
        cases = [
            (["split", "-s", "70"], "--sensitivity applies only to --method core"),
            (["split", "-m", "line", "--sensitivity", "70"], "--sensitivity applies only to --method core"),
            (["render", "-o", os.devnull, "--blocks"], "--blocks applies only to --method core"),
            (["render", "-o", os.devnull, "-s", "3"], "--sensitivity applies only to --method core"),
            (["eval", "--sweep"], "--sweep applies only to --method core"),
            (["eval", "-m", "line", "-s", "20"], "--sensitivity applies only to --method core"),
            (["split", "-m", "core", "--recognizer", "none"], "--recognizer does not apply to --method core"),
            (["eval", "-m", "core", "--recognizer-margin", "2"], "--recognizer-margin does not apply to --method core"),
            (["split", "-m", "core", "--shape-weight", "0"], "--shape-weight does not apply to --method core"),
            (["split", "--recognizer-weight", "2"], "--recognizer-weight applies only with --recognizer zinnia"),
            (["eval", "--recognizer-model", "ja"], "--recognizer-model applies only with --recognizer zinnia"),
            (["convert", "-m", "core"] + ["--no-segmentation"], "--method has no effect with --no-segmentation"),
            (["convert", "--to", "zpt", "-s", "40", "-m", "core"], "has no effect with --to zpt"),
            (["convert", "--to", "zpt", "--no-segmentation"], "--no-segmentation has no effect with --to zpt"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = run(*args, sample)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, b"")
                text = result.stderr.decode()
                self.assertIn(message, text)
                self.assertTrue(text.startswith("vardelo " + args[0] + ": "), text)
                self.assertEqual(text.count("\n"), 1, text)
        # The same options where they apply are taken.
        for args in (["split", "-m", "core", "-s", "70"], ["render", "-m", "core", "--blocks", "-o", os.devnull],
                     ["eval", "-m", "both", "--sweep"], ["eval", "-m", "both", "-s", "20"],
                     ["split", "--shape-weight", "0"], ["eval", "-m", "both", "--shape-weight", "8"],
                     ["convert", "--to", "zpt"], ["convert", "-m", "core", "-s", "20", "--to", "json"]):
            with self.subTest(args=args):
                self.assertEqual(run(*args, sample).returncode, 0)

    def test_a_recogniser_model_that_cannot_be_opened_is_refused(self):
        if b"(not in this build)" in run("eval", "--help").stdout:
            self.skipTest("no zinnia in this build")
        sample = examples()[0]
        missing = os.path.join(ARGS.fixtures, "no-such.model")
        for model, message in ((missing, missing + ": no such model file"), ("zh,", "an empty model name"),
                               (sample, "cannot open " + sample)):
            with self.subTest(model=model):
                result = run("split", "--recognizer", "zinnia", "--recognizer-model", model, sample)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, b"")
                text = result.stderr.decode()
                self.assertTrue(text.startswith("vardelo split: --recognizer-model " + model + ": "), text)
                self.assertIn(message, text)

    def test_a_named_file_that_is_not_a_regular_file_is_refused_at_once(self):
        # A FIFO blocked the open until a writer came; a device is no ink.
        with tempfile.TemporaryDirectory() as folder:
            fifo = os.path.join(folder, "ink.inkml")
            os.mkfifo(fifo)
            for command, path in ((["split"], fifo), (["eval"], fifo), (["render", "-o", os.devnull], fifo),
                                  (["convert"], fifo), (["split"], "/dev/zero")):
                with self.subTest(command=command[0], path=path):
                    result = subprocess.run([ARGS.vardelo, *command, path], capture_output=True, timeout=20)
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertEqual(result.stderr.decode(), path + ": is not a regular file (a FIFO, device or "
                                     "socket): give its ink on standard input ('-')\n")
            # Standard input may still be a pipe.
            with open(examples()[0], "rb") as f:
                self.assertEqual(run("split", "-", stdin=f.read()).returncode, 0)

    def test_a_named_file_without_truth_cannot_be_scored(self):
        result = run("eval", os.path.join(ARGS.examples, "hanzi", "neat.zpt"))
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"no ground truth", result.stderr)


class ArgumentCases(unittest.TestCase):
    """The table of argument cases that every interface runs (tests/fixtures/cases/arguments.json)."""

    def test_the_shared_argument_cases(self):
        with open(os.path.join(ARGS.fixtures, "cases", "arguments.json")) as f:
            table = json.load(f)
        with tempfile.TemporaryDirectory() as folder:
            for case in table["cases"]:
                if "tool" not in case.get("interfaces", ["tool"]):
                    continue
                with self.subTest(case=case["name"]):
                    path = write_json(folder, case["name"] + ".json", {"points": table["inks"][case["ink"]]})
                    args = ["split", "--json", "-m", case["method"], path]
                    if "sensitivity" in case:
                        args[4:4] = [f"--sensitivity={case['sensitivity']}"]
                    result = run(*args)
                    if "starts" in case:
                        self.assertEqual(result.returncode, 0, result.stderr)
                        self.assertEqual(json.loads(result.stdout)["starts"], case["starts"])
                        continue
                    self.assertEqual(result.returncode, 2)
                    words = "sensitivity" if case["error"] == "sensitivity" else "is outside|not a whole number"
                    self.assertRegex(result.stderr.decode(), words)


class Split(unittest.TestCase):
    def check_characters(self, obj, consecutive):
        """Every stroke in exactly one character, as stroke_chars says; each
        character's point ranges are exactly its strokes' points."""
        chars = obj["characters"]
        self.assertEqual(len(chars), obj["count"])
        self.assertEqual([c["start"] for c in chars], obj["starts"])
        self.assertEqual(len(obj["stroke_chars"]), obj["strokes"])
        self.assertEqual(sorted(s for c in chars for s in c["strokes"]), list(range(obj["strokes"])))
        for index, c in enumerate(chars):
            self.assertEqual(c["strokes"], sorted(c["strokes"]))
            self.assertEqual([obj["stroke_chars"][s] for s in c["strokes"]], [index] * len(c["strokes"]))
            if consecutive:
                self.assertEqual(c["strokes"], list(range(c["strokes"][0], c["strokes"][-1] + 1)))
            ranges = c["points"]
            self.assertEqual(ranges[0][0], c["start"])
            for before, after in zip(ranges, ranges[1:]):
                self.assertGreater(after[0], before[1] + 1)  # touching ranges are one
            self.assertLessEqual(c["box"]["left"], c["box"]["right"])
        covered = sorted(p for c in chars for first, last in c["points"] for p in range(first, last + 1))
        self.assertEqual(covered, list(range(obj["points"])))
        # Characters are numbered by their first stroke.
        firsts = [c["strokes"][0] for c in chars]
        self.assertEqual(firsts, sorted(firsts))

    def test_text_and_json_agree_and_cover_every_point_and_stroke_once(self):
        files = examples()
        for method in METHODS:
            text = run("split", *method, *files)
            self.assertEqual(text.returncode, 0, text.stderr)
            lines = text.stdout.decode().splitlines()
            self.assertEqual(len(lines), len(files))
            objects = split_json(*method, *files)
            for path, line, obj in zip(files, lines, objects):
                with self.subTest(path=path, method=method[1]):
                    name, count, starts = line.split(": ")
                    self.assertEqual(name, path)
                    self.assertEqual(obj["file"], path)
                    self.assertEqual(obj["method"], method[1])
                    self.assertEqual(int(count), obj["count"])
                    self.assertEqual([int(s) for s in starts.split()], obj["starts"])
                    self.assertEqual("sensitivity" in obj, method[1] == "core")
                    self.check_characters(obj, consecutive=method[1] == "core")

    def test_the_line_segmenter_is_the_default(self):
        files = examples()
        self.assertEqual(run("split", *files).stdout, run("split", "-m", "line", *files).stdout)
        self.assertEqual([o["method"] for o in split_json(*files)], ["line"] * len(files))
        # On the touching sample the two methods differ.
        touching = os.path.join(ARGS.examples, "hanzi", "touching.inkml")
        self.assertNotEqual(split_json(touching)[0]["starts"], split_json("-m", "core", touching)[0]["starts"])

    def test_a_late_stroke_is_listed_with_its_character(self):
        with tempfile.TemporaryDirectory() as folder:
            path = write_json(folder, "late.json", LATE_STROKE)
            line = split_json(path)[0]
            self.check_characters(line, consecutive=False)
            self.assertEqual([c["strokes"] for c in line["characters"]], [[0, 1, 2, 6], [3, 4, 5], [7, 8]])
            self.assertEqual(line["stroke_chars"], [0, 0, 0, 1, 1, 1, 0, 2, 2])
            self.assertEqual(line["characters"][0]["points"], [[0, 5], [12, 13]])
            self.assertEqual(line["starts"], [0, 6, 14])
            core = split_json("-m", "core", path)[0]
            self.check_characters(core, consecutive=True)

    def test_folders_are_walked_as_eval_walks_them(self):
        folder = os.path.join(ARGS.examples, "hanzi")
        walked = run("split", folder)
        self.assertEqual(walked.returncode, 0, walked.stderr)
        names = sorted(os.path.join(folder, n) for n in os.listdir(folder)
                       if os.path.splitext(n)[1] in (".inkml", ".json", ".zpt"))
        self.assertEqual(walked.stdout, run("split", *names).stdout)
        self.assertEqual(len(walked.stdout.splitlines()), len(names))

    def test_standard_input_and_every_format_give_the_same_answer(self):
        folder = os.path.join(ARGS.examples, "hanzi")
        for method in METHODS:
            answers = []
            for name in ("neat.inkml", "neat.json", "neat.zpt"):
                path = os.path.join(folder, name)
                by_name = run("split", *method, path)
                with open(path, "rb") as f:
                    piped = run("split", *method, "-", stdin=f.read())
                self.assertEqual(by_name.returncode, 0, by_name.stderr)
                self.assertEqual(piped.returncode, 0, piped.stderr)
                answers.append(by_name.stdout.decode().split(": ", 1)[1])
                self.assertEqual(piped.stdout.decode().split(": ", 1)[1], answers[-1])
            self.assertEqual(len(set(answers)), 1, answers)

    def test_sensitivity_changes_the_answer(self):
        path = os.path.join(ARGS.examples, "hanzi", "slanted.inkml")
        low = split_json("-m", "core", "-s", "0", path)[0]["count"]
        high = split_json("-m", "core", "-s", "100", path)[0]["count"]
        self.assertGreater(low, high)


def classes(root):
    return [e.get("class") for e in root.iter()]


class Render(unittest.TestCase):
    def test_without_output_the_svg_goes_to_standard_output_as_convert_does(self):
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, "out.svg")
            self.assertEqual(run("render", "-o", out, examples()[0]).returncode, 0)
            printed = run("render", examples()[0])
            self.assertEqual(printed.returncode, 0, printed.stderr)
            with open(out, "rb") as f:
                self.assertEqual(printed.stdout, f.read())

    def render(self, path, *extra):
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, "out.svg")
            result = run("render", *extra, "-o", out, path)
            self.assertEqual(result.returncode, 0, result.stderr)
            return ET.parse(out).getroot()

    def groups(self, root):
        return [g for g in root.iter(SVG + "g") if g.get("class") == "character"]

    def check_strokes_by_character(self, root, split):
        """One group per character in its own colour, holding exactly its
        strokes, its box and its start label."""
        groups = self.groups(root)
        self.assertEqual(len(groups), split["count"])
        self.assertEqual([int(g.get("data-start")) for g in groups], split["starts"])
        colours = [g.get("stroke") for g in groups]
        for a, b in zip(colours, colours[1:]):
            self.assertNotEqual(a, b)
        for g, c in zip(groups, split["characters"]):
            strokes = [int(p.get("data-stroke")) for p in g.iter(SVG + "polyline")]
            self.assertEqual(strokes, c["strokes"])
            labels = [t.text for t in g.iter(SVG + "text") if t.get("class") == "start-label"]
            self.assertEqual(labels, [str(c["start"])])
            self.assertEqual(len([r for r in g.iter(SVG + "rect") if r.get("class") == "char-box"]), 1)

    def check_labels_apart(self, root):
        """Labels on one row do not overlap, at the width the picture
        reserves for them (0.62 of the font size a digit)."""
        labels = [t for t in root.iter(SVG + "text") if t.get("class") == "start-label"]
        rows = {}
        for t in labels:
            size = float(t.get("font-size"))
            rows.setdefault(t.get("y"), []).append((float(t.get("x")), float(t.get("x")) + 0.62 * size * len(t.text)))
        self.assertEqual(len(rows), len({t.get("data-row") for t in labels}))
        for spans in rows.values():
            spans.sort()
            for (_, end), (start, _) in zip(spans, spans[1:]):
                self.assertLess(end, start)

    def test_every_character_and_stroke_with_both_methods(self):
        for method in METHODS:
            for path in examples():
                with self.subTest(path=path, method=method[1]):
                    root = self.render(path, *method)
                    self.assertEqual(root.tag, SVG + "svg")
                    self.check_strokes_by_character(root, split_json(*method, path)[0])
                    self.check_labels_apart(root)

    def test_a_late_stroke_takes_its_characters_colour(self):
        with tempfile.TemporaryDirectory() as folder:
            path = write_json(folder, "late.json", LATE_STROKE)
            root = self.render(path)
            self.check_strokes_by_character(root, split_json(path)[0])
            first = self.groups(root)[0]
            self.assertIn(6, [int(p.get("data-stroke")) for p in first.iter(SVG + "polyline")])

    def test_true_boxes_hold_their_late_strokes(self):
        with tempfile.TemporaryDirectory() as folder:
            path = write_json(folder, "late.json", dict(LATE_STROKE, stroke_chars=[0, 0, 0, 1, 1, 1, 0, 2, 2]))
            root = self.render(path)
            boxes = [r for r in root.iter(SVG + "rect") if r.get("class") == "truth-box"]
            self.assertEqual(len(boxes), 3)
            # The late stroke is in the first true box, not the second.
            x, width = float(boxes[0].get("x")), float(boxes[0].get("width"))
            self.assertLess(x, 0)
            self.assertLess(x + width, 100)
            self.assertGreater(float(boxes[1].get("x")), 80)  # 100 less the padding
            drawn = classes(root)
            self.assertEqual((drawn.count("wrong-split"), drawn.count("missed-split")), (0, 0))
            self.assertEqual(json.loads(run("eval", "--json", path).stdout)["result"]["line_exact"], 1)

    def test_labels_of_crowded_characters_stay_apart(self):
        # Twelve narrow characters of many points each, close together: long
        # start labels over short boxes.
        strokes = []
        for c in range(12):
            x = 12 * c
            strokes.append([[x, y] for y in range(0, 40)])
            strokes.append([[x + 3, y] for y in range(0, 40)])
        with tempfile.TemporaryDirectory() as folder:
            path = write_json(folder, "crowded.json", {"strokes": strokes})
            for method in METHODS:
                with self.subTest(method=method[1]):
                    root = self.render(path, *method)
                    self.check_labels_apart(root)
                    rows = {t.get("data-row") for t in root.iter(SVG + "text") if t.get("class") == "start-label"}
                    if split_json(*method, path)[0]["count"] > 4:
                        self.assertGreater(len(rows), 1)

    def test_the_legend_names_what_is_drawn(self):
        path = os.path.join(ARGS.examples, "hanzi", "slanted.inkml")
        for extra in ([], ["-m", "core", "-s", "0", "--blocks"]):
            with self.subTest(extra=extra):
                root = self.render(path, *extra)
                kinds = [g.get("data-kind") for g in root.iter(SVG + "g") if g.get("class") == "legend-entry"]
                drawn = set(classes(root))
                expected = ["character", "label", "truth"]
                expected += ["wrong-split"] * ("wrong-split" in drawn) + ["missed-split"] * ("missed-split" in drawn)
                expected += ["block"] * ("block" in drawn)
                self.assertEqual(kinds, expected)
        self.assertIn("wrong-split", classes(self.render(path, "-m", "core", "-s", "0")))
        plain = self.render(os.path.join(ARGS.examples, "hanzi", "neat.zpt"))
        kinds = [g.get("data-kind") for g in plain.iter(SVG + "g") if g.get("class") == "legend-entry"]
        self.assertEqual(kinds, ["character", "label"])

    def test_truth_boxes_and_marks_match_the_scores(self):
        for method in METHODS:
            for path in examples():
                with self.subTest(path=path, method=method[1]):
                    root = self.render(path, *method)
                    score = json.loads(run("eval", *method, "--json", path).stdout)["result"]
                    drawn = classes(root)
                    self.assertEqual(drawn.count("truth-box"), score["true_characters"])
                    self.assertEqual(drawn.count("wrong-split"), score["predicted_splits"] - score["correct_splits"])
                    self.assertEqual(drawn.count("missed-split"), score["true_splits"] - score["correct_splits"])

    def test_blocks_are_outlined_on_request(self):
        path = examples()[0]
        plain = [e for e in self.render(path, "-m", "core").iter() if e.get("class") == "block"]
        with_blocks = [e for e in self.render(path, "-m", "core", "--blocks").iter() if e.get("class") == "block"]
        self.assertEqual(plain, [])
        self.assertGreaterEqual(len(with_blocks), split_json("-m", "core", path)[0]["count"])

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

    def test_output_carries_the_segmentation_of_the_method(self):
        ns = "{http://www.w3.org/2003/InkML}"
        with tempfile.TemporaryDirectory() as folder:
            late = write_json(folder, "late.json", LATE_STROKE)
            for path in (examples()[0], os.path.join(ARGS.examples, "hanzi", "touching.inkml"), late):
                for method in METHODS:
                    with self.subTest(path=path, method=method[1]):
                        split = split_json(*method, path)[0]
                        result = run("convert", *method, "--to", "inkml", path)
                        self.assertEqual(result.returncode, 0, result.stderr)
                        root = ET.fromstring(result.stdout)
                        tree = [g for g in root.iter(ns + "traceGroup")
                                if g.get("{http://www.w3.org/XML/1998/namespace}id") == "segmentation"]
                        self.assertEqual(len(tree), 1)
                        note = tree[0].find(ns + "annotation").text
                        self.assertEqual(note, "vardelo, " + ("the line segmenter" if method[1] == "line"
                                                              else "sensitivity 50"))
                        groups = tree[0].findall(ns + "traceGroup")
                        strokes = [[int(v.get("traceDataRef")[2:]) for v in g.findall(ns + "traceView")]
                                   for g in groups]
                        self.assertEqual(strokes, [c["strokes"] for c in split["characters"]])
                        cut = json.loads(run("convert", *method, "--to", "json", path).stdout)["segmentation"]
                        self.assertEqual(cut["method"], method[1])
                        self.assertEqual(cut["starts"], split["starts"])
                        self.assertEqual(cut["stroke_chars"], split["stroke_chars"])
                        self.assertEqual("sensitivity" in cut, method[1] == "core")
        # The line segmenter is the default here too.
        path = os.path.join(ARGS.examples, "hanzi", "touching.inkml")
        self.assertEqual(run("convert", path).stdout, run("convert", "-m", "line", path).stdout)


class Eval(unittest.TestCase):
    def test_figures_on_the_hand_computed_fixture(self):
        result = run("eval", "-m", "core", "--json", os.path.join(ARGS.fixtures, "eval"))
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
                result = run("eval", "-m", "core", "--sweep", "--jobs", jobs, *form, *paths)
                self.assertEqual(result.returncode, 0, result.stderr)
                outputs.append(result.stdout)
        self.assertEqual(outputs[0], outputs[2])
        self.assertEqual(outputs[1], outputs[3])
        sweep = json.loads(outputs[1])
        self.assertEqual([row["sensitivity"] for row in sweep["sweep"]], list(range(101)))
        best = max(row["f1"] for row in sweep["sweep"])
        self.assertEqual(sweep["best"]["f1"], best)
        self.assertIn(b"best: sensitivity", outputs[0])

    def test_sweep_of_both_names_the_best_of_both(self):
        folder = os.path.join(ARGS.examples, "hanzi")
        figures = json.loads(run("eval", "-m", "both", "--sweep", "--json", folder).stdout)
        core_best = figures["best"]
        line = figures["line"]
        winner = figures["best_of_both"]
        line_wins = (line["f1"], line["line_exact"]) >= (core_best["f1"], core_best["line_exact"])
        self.assertEqual(winner["method"], "line" if line_wins else "core")
        self.assertEqual(winner["f1"], max(line["f1"], core_best["f1"]))
        text = run("eval", "-m", "both", "--sweep", folder).stdout.decode()
        if line_wins:
            self.assertIn("\nbest: the line segmenter (F1 %.4f" % line["f1"], text)
            self.assertIn("\nbest of the core: sensitivity %d " % core_best["sensitivity"], text)
        else:
            self.assertIn("\nbest: the core at sensitivity %d " % core_best["sensitivity"], text)
        self.assertTrue(line_wins)  # on the samples

    def test_counts_read_in_the_singular_for_one(self):
        with tempfile.TemporaryDirectory() as folder:
            write_json(folder, "truth.json", {"strokes": [[[1, 1], [5, 5]], [[100, 1], [105, 5]]],
                                              "char_starts": [0, 2]})
            write_json(folder, "raw.json", {"strokes": [[[1, 1], [5, 5]]]})
            result = run("eval", folder)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertTrue(result.stdout.startswith(b"1 line, 2 true characters\n"), result.stdout)
            self.assertIn(b"note: 1 file without ground truth skipped\n", result.stderr)
            write_json(folder, "raw2.json", {"strokes": [[[1, 1], [5, 5]]]})
            self.assertIn(b"note: 2 files without ground truth skipped\n", run("eval", folder).stderr)
            one = write_json(folder, "one.json", {"strokes": [[[1, 1], [5, 5]]], "char_starts": [0]})
            self.assertTrue(run("eval", one).stdout.startswith(b"1 line, 1 true character\n"))

    def test_progress_bar_only_on_a_terminal(self):
        folder = os.path.join(ARGS.examples, "hanzi")
        result = run("eval", "-m", "core", "--sweep", folder)
        self.assertNotIn(b"\r", result.stderr)
        import pty
        controller, terminal = pty.openpty()
        try:
            process = subprocess.run([ARGS.vardelo, "eval", "-m", "core", "--sweep", folder], stdout=subprocess.PIPE,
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


class ArchiveFiles(unittest.TestCase):
    """UNIPEN files as the archives write them: characters sharing boundary
    points, ink in no segment, quality labels, files of many words."""

    def good(self, name):
        return os.path.join(ARGS.fixtures, "ink", "good", name)

    def eval_json(self, *args):
        result = run("eval", "--json", *args)
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout), result.stderr.decode()

    def test_what_is_scored_and_what_is_left_out(self):
        words, cursive = self.good("unipen_words.unp"), self.good("unipen_cursive_boundaries.unp")
        # (arguments, lines, true points, true characters, left out: points, strokes, units without characters)
        cases = [
            # One line: the word without characters and the stray stroke are left out.
            ([words], 1, 10, 0, (5, 3, None)),
            # A line a word: "so" has no characters below it.
            (["--unit", "WORD", words], 2, 5, 2, (5, 3, 1)),
            (["--unit", "line", words], 1, 10, 0, (5, 3, 0)),
            # Words as characters where one word has no segment (refused before).
            (["--level", "WORD", self.good("unipen_unsegmented_strokes.unp")], 1, 0, 2, (4, 2, None)),
            # Shared boundary points (refused before): every point scored once.
            ([cursive], 1, 9, 0, None),
            (["--quality", "OK", cursive], 1, 2, 0, (7, 0, None)),
            (["--quality", "bad,?", cursive], 1, 8, 0, (1, 0, None)),
            # A line a character: the unit of "t" holds the point "s" kept from it.
            (["--quality", "BAD", "--quality", "?", "--unit", "CHAR", cursive], 4, 1, 3, (1, 0, 0)),
        ]
        for args, lines, points, characters, left_out in cases:
            with self.subTest(args=args):
                figures, _ = self.eval_json(*args)
                self.assertEqual(figures["lines"], lines)
                self.assertEqual(figures["result"].get("true_points", 0), points)
                self.assertEqual(figures["result"]["true_characters"], characters)
                if left_out is None:
                    self.assertNotIn("left_out", figures)
                    continue
                out = figures["left_out"]
                self.assertEqual((out["points"], out["strokes"], out.get("units_without_characters")), left_out)
        text = run("eval", "--unit", "WORD", words)
        self.assertEqual(text.returncode, 0, text.stderr)
        self.assertIn(b"\nleft out of scoring, in no truth character or unit: 5 of 15 points (3 of 6 strokes whole)\n",
                      text.stdout)
        self.assertEqual(text.stderr, b"note: 1 unit at level WORD without characters below it not scored\n")

    def test_the_other_commands_read_such_files(self):
        words = self.good("unipen_words.unp")
        self.assertEqual(run("split", words).returncode, 0)
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, "words.svg")
            self.assertEqual(run("render", "--quality", "OK", "-o", out, words).returncode, 0)
            boxes = [r for r in ET.parse(out).getroot().iter(SVG + "rect") if r.get("class") == "truth-box"]
            self.assertEqual(len(boxes), 2)  # "a" and "n"
        # Truth that leaves ink out cannot be written as InkML or JSON truth.
        converted = run("convert", "--to", "json", words)
        self.assertEqual(converted.returncode, 0, converted.stderr)
        self.assertNotIn("stroke_chars", json.loads(converted.stdout))
        self.assertIn(b"note: the truth leaves ink out of scoring", converted.stderr)

    def test_refusals(self):
        words = self.good("unipen_words.unp")
        inkml = self.good("inkml_basic.inkml")
        cases = [(["eval", "--unit", "PARAGRAPH", words], words + ": no .SEGMENT at level PARAGRAPH"),
                 (["eval", "--quality", "OK", inkml], inkml + ": quality labels are read from UNIPEN files only"),
                 (["eval", "--unit", "WORD", inkml], inkml + ": units of truth are read from UNIPEN files only"),
                 (["split", "--unit", "WORD", words], "--unit")]
        for args, message in cases:
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, 2)
                self.assertIn(message, result.stderr.decode())


class Output(unittest.TestCase):
    """Output that cannot be written fails with the reason, and a file
    written with -o holds its old content or all of the new."""

    def test_standard_output_that_cannot_be_written_fails(self):
        sample = examples()[0]
        commands = (["split", sample], ["split", "--json", sample], ["eval", sample], ["eval", "--json", sample],
                    ["convert", sample], ["render", "-o", "-", sample])
        for args in commands:
            with self.subTest(args=args, to="/dev/full"), open("/dev/full", "wb") as full:
                result = subprocess.run([ARGS.vardelo, *args], stdout=full, stderr=subprocess.PIPE, timeout=120)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr, b"vardelo: cannot write standard output: No space left on device\n")
            with self.subTest(args=args, to="closed"):
                result = subprocess.run(["sh", "-c", 'exec "$0" "$@" >&-', ARGS.vardelo, *args],
                                        stderr=subprocess.PIPE, timeout=120)
                self.assertEqual(result.returncode, 2)
                self.assertIn(b"vardelo: cannot write standard output: ", result.stderr)

    def test_output_over_an_input_is_refused_and_the_input_kept(self):
        with tempfile.TemporaryDirectory() as folder:
            ink = os.path.join(folder, "in.inkml")
            with open(examples()[0], "rb") as f:
                original = f.read()
            with open(ink, "wb") as f:
                f.write(original)
            link = os.path.join(folder, "link.inkml")
            os.symlink("in.inkml", link)
            hard = os.path.join(folder, "hard.inkml")
            os.link(ink, hard)
            dotted = os.path.join(folder, ".", "in.inkml")
            # (command, output, input, standard input from)
            cases = [(["render"], ink, ink, None), (["convert"], ink, ink, None),
                     (["convert", "--to", "json"], link, ink, None), (["render"], ink, link, None),
                     (["render"], hard, ink, None), (["convert", "--to", "zpt"], dotted, ink, None),
                     (["render"], ink, "-", ink), (["convert"], link, "-", ink)]
            for command, output, source, stdin in cases:
                with self.subTest(command=command, output=output, source=source):
                    with open(stdin if stdin else os.devnull, "rb") as f:
                        result = subprocess.run([ARGS.vardelo, *command, "-o", output, source], stdin=f,
                                                capture_output=True, timeout=120)
                    self.assertEqual(result.returncode, 2, result.stderr)
                    named = "(standard input)" if source == "-" else source
                    self.assertEqual(result.stderr.decode(), "vardelo %s: -o %s is the input %s: refusing to write "
                                     "over it\n" % (command[0], output, named))
                    with open(ink, "rb") as f:
                        self.assertEqual(f.read(), original)
            # Another file, or a device, is written as before.
            self.assertEqual(run("render", "-o", os.path.join(folder, "out.svg"), ink).returncode, 0)
            with open(ink, "rb") as f:
                self.assertEqual(run("render", "-o", os.devnull, "-", stdin=f.read()).returncode, 0)

    def test_a_failed_write_names_the_reason_and_keeps_the_old_file(self):
        sample = examples()[0]

        def limit_file_size():
            # Writes past 1 KiB fail with EFBIG instead of killing the process.
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (1024, 1024))

        with tempfile.TemporaryDirectory() as folder:
            for command in (["render"], ["convert", "--to", "inkml"]):
                with self.subTest(command=command[0]):
                    target = os.path.join(folder, "old.out")
                    with open(target, "w") as f:
                        f.write("old content\n")
                    os.chmod(target, 0o640)
                    result = subprocess.run([ARGS.vardelo, *command, "-o", target, sample], capture_output=True,
                                            timeout=120, preexec_fn=limit_file_size)
                    self.assertEqual(result.returncode, 2)
                    self.assertEqual(result.stderr.decode(), target + ": cannot write: File too large\n")
                    with open(target) as f:
                        self.assertEqual(f.read(), "old content\n")
                    self.assertEqual(os.listdir(folder), ["old.out"])
                    # Without the limit the file is replaced, keeping its mode.
                    self.assertEqual(run(*command, "-o", target, sample).returncode, 0)
                    self.assertEqual(stat.S_IMODE(os.stat(target).st_mode), 0o640)
                    self.assertEqual(os.listdir(folder), ["old.out"])
                    with open(target, "rb") as f:
                        self.assertEqual(f.read(), run(*command, "-o", "-", sample).stdout)
            # A link is followed: the file it names is replaced.
            os.symlink("old.out", os.path.join(folder, "link.out"))
            self.assertEqual(run("render", "-o", os.path.join(folder, "link.out"), sample).returncode, 0)
            self.assertTrue(os.path.islink(os.path.join(folder, "link.out")))
            cases = [(os.path.join(folder, "missing", "x.svg"), "No such file or directory"),
                     ("/dev/full", "No space left on device"),
                     (os.path.join(folder, "old.out", "x.svg"), "Not a directory")]
            if os.geteuid() != 0:  # root writes into a read-only folder anyway
                locked = os.path.join(folder, "locked")
                os.mkdir(locked, 0o500)
                cases.append((os.path.join(locked, "x.svg"), "Permission denied"))
            for target, reason in cases:
                for command in (["render"], ["convert"]):
                    with self.subTest(target=target, command=command[0]):
                        result = run(*command, "-o", target, sample)
                        self.assertEqual(result.returncode, 2)
                        self.assertEqual(result.stderr.decode(), target + ": cannot write: " + reason + "\n")


class Help(unittest.TestCase):
    COMMANDS = {"split": ["--method", "--sensitivity", "--json", "--recognizer", "--fit"],
                "convert": ["--method", "--to", "--output", "--no-segmentation"],
                "render": ["--method", "--blocks", "--output"],
                "eval": ["--method", "--sweep", "--jobs", "--no-progress", "--recognizer-margin", "--quality",
                         "--unit"]}

    def test_help_shows_the_defaults(self):
        for command, defaults in (("split", ["=line", "=50", "=none", "=auto"]), ("convert", ["=line", "=inkml", "=-"]),
                                  ("render", ["=line", "=50"]),
                                  ("eval", ["=line", "=50", "all cores", "(default: fitted"])):
            with self.subTest(command=command):
                text = run(command, "--help").stdout.decode()
                for default in defaults:
                    self.assertIn(default, text)

    def test_version_names_the_program(self):
        result = run("--version")
        self.assertRegex(result.stdout.decode(), r"^vardelo [0-9]+\.[0-9]+\.[0-9]+\n$")

    def test_a_folder_walk_reads_xml_as_inkml(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(examples()[0], "rb") as f, open(os.path.join(folder, "line.xml"), "wb") as g:
                g.write(f.read())
            walked = run("split", folder)
            self.assertEqual(walked.returncode, 0, walked.stderr)
            named = run("split", examples()[0]).stdout.decode().split(":", 1)[1]
            self.assertEqual(walked.stdout.decode(), os.path.join(folder, "line.xml") + ":" + named)

    def test_help_and_version_that_cannot_be_written_fail(self):
        for args in (["--help"], ["--version"], ["--help-all"], ["split", "--help"], ["eval", "--help"]):
            with self.subTest(args=args), open("/dev/full", "wb") as full:
                result = subprocess.run([ARGS.vardelo, *args], stdout=full, stderr=subprocess.PIPE, timeout=120)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr, b"vardelo: cannot write standard output: No space left on device\n")
            with self.subTest(args=args, to="a pipe"):
                self.assertEqual(run(*args).returncode, 0)

    def test_help_all_holds_every_commands_help(self):
        # The manual page is made from it.
        text = run("--help-all").stdout.decode()
        for command, options in self.COMMANDS.items():
            with self.subTest(command=command):
                own = run(command, "--help").stdout.decode()
                self.assertIn(own.splitlines()[0], text)
                for option in options:
                    self.assertIn(option, own)
                self.assertGreaterEqual(text.count(" --method"), 4)


@unittest.skipUnless(os.environ.get("VARDELO_MANUAL_PAGE"), "VARDELO_MANUAL_PAGE names no manual page")
class ManualPage(unittest.TestCase):
    def test_every_command_and_option_is_in_the_manual_page(self):
        with gzip.open(os.environ["VARDELO_MANUAL_PAGE"], "rt") as f:
            page = f.read().replace("\\-", "-")
        for command, options in Help.COMMANDS.items():
            with self.subTest(command=command):
                self.assertIn(command, page)
                for option in options:
                    self.assertIn(option, page)

    def test_the_manual_page_has_its_sections_and_a_heading_for_each_command(self):
        with gzip.open(os.environ["VARDELO_MANUAL_PAGE"], "rt") as f:
            page = f.read()
        for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXAMPLES", '"EXIT STATUS"', '"SEE ALSO"'):
            self.assertIn(f"\n.SH {section}\n", page)
        for command in Help.COMMANDS:
            self.assertIn(f"\n.SS \"Command {command}:\"\n", page)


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
