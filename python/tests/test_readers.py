# SPDX-License-Identifier: Apache-2.0
"""The InkML, JSON and UNIPEN readers: strokes, truth, labels and the errors they name."""

from __future__ import annotations

import io
import json
import tracemalloc
from bisect import bisect_right
from pathlib import Path

import pytest

from vardelo.readers import InkFile, InkFileError, read_ink

EXAMPLES = Path(__file__).resolve().parents[2] / "examples" / "hanzi"

INKML = '<ink xmlns="http://www.w3.org/2003/InkML">{}</ink>'
UNIPEN_HEAD = ".VERSION 1.0\n.COORD X Y\n"


def unipen(*blocks: str, segments: str = "") -> str:
    pen = "".join(f".PEN_DOWN\n{block}\n.PEN_UP\n" for block in blocks)
    return UNIPEN_HEAD + pen + segments


# (name, text, format, strokes, truth, labels)
GOOD = [
    ("json_strokes", '{"strokes": [[[10, 10], [20.5, 20]], [[90, 10]]]}', "json",
     [[(10, 10), (20.5, 20)], [(90, 10)]], None, None),
    ("json_points_tail_dropped", '{"points": [[1, 2, 0], [3, 4, "@"], [5, 6, 64], [7, 8, 0]]}', "json",
     [[(1, 2), (3, 4)], [(5, 6)]], None, None),
    ("json_whole_floats_are_whole", '{"strokes": [[[10.0, -3e3]]]}', "json", [[(10, -3000)]], None, None),
    ("json_truth_and_labels",
     '{"strokes": [[[1, 1], [2, 2]], [[50, 1]]], "char_starts": [0, 2], "char_labels": ["a", "b"]}', "json",
     [[(1, 1), (2, 2)], [(50, 1)]], [0, 2], ["a", "b"]),
    ("unipen_strokes_and_truth",
     unipen("10 10\n20 20", "30 5.5", "90 10",
            segments='.SEGMENT CHARACTER 2 ? "b"\n.SEGMENT CHARACTER 0-1 ? "a"\n'), "unipen",
     [[(10, 10), (20, 20)], [(30, 5.5)], [(90, 10)]], [0, 3], ["a", "b"]),
    ("unipen_channels_in_another_order",
     ".COORD T Y X\n.PEN_DOWN\n0 5 7\n1 6 8\n.PEN_UP\n.SEGMENT CHARACTER 0:0-0:1\n", "unipen",
     [[(7, 5), (8, 6)]], [0], [""]),
    ("unipen_list_of_strokes", unipen("1 1", "2 2", "40 1", segments=".SEGMENT CHARACTER 0,1\n"
                                                                       ".SEGMENT CHARACTER 2\n"), "unipen",
     [[(1, 1)], [(2, 2)], [(40, 1)]], [0, 2], ["", ""]),
    ("inkml_nested_truth", INKML.format(
        '<trace xml:id="a">1 1, 2.5 2</trace><trace xml:id="b">3 3</trace><trace xml:id="c">9 9</trace>'
        '<traceGroup><annotation type="truth">line</annotation>'
        '<traceGroup><annotation type="truth">x</annotation><traceView traceDataRef="#a"/>'
        '<traceView traceDataRef="#b"/></traceGroup>'
        '<traceGroup><annotation type="truth">y</annotation><traceView traceDataRef="#c"/></traceGroup>'
        '</traceGroup>'), "inkml",
     [[(1, 1), (2.5, 2)], [(3, 3)], [(9, 9)]], [0, 3], ["x", "y"]),
    ("inkml_traces_inside_groups", INKML.format(
        '<traceGroup><annotation type="truth">A</annotation><trace>1 1</trace><trace>3 3</trace></traceGroup>'
        '<traceGroup><annotation type="truth">B</annotation><trace>50 1</trace></traceGroup>'), "inkml",
     [[(1, 1)], [(3, 3)], [(50, 1)]], [0, 2], ["A", "B"]),
    ("inkml_without_truth", INKML.format("<trace>1 2, 3 4</trace>"), "inkml", [[(1, 2), (3, 4)]], None, None),
    # Ink in no segment is left out of the truth, as the tool reads it.
    ("unipen_stroke_left_out", unipen("1 1", "2 2", segments=".SEGMENT CHARACTER 0\n"), "unipen",
     [[(1, 1)], [(2, 2)]], [0], [""], [0, None]),
    # A stroke written late belongs to an earlier character, as the tool reads it.
    ("unipen_late_stroke", unipen("1 1", "2 2", "3 3", segments=".SEGMENT CHARACTER 0,2\n.SEGMENT CHARACTER 1\n"),
     "unipen", [[(1, 1)], [(2, 2)], [(3, 3)]], [0, 1], ["", ""], [0, 1, 0]),
]


def _with_owners(case):
    """The case with the character of every stroke: given, or the runs its truth makes."""
    if len(case) == 7:
        return case
    name, text, format, strokes, truth, labels = case
    firsts = [sum(len(stroke) for stroke in strokes[:k]) for k in range(len(strokes))]
    owners = None if truth is None else [bisect_right(truth, first) - 1 for first in firsts]
    return name, text, format, strokes, truth, labels, owners


@pytest.mark.parametrize("name, text, format, strokes, truth, labels, owners", [_with_owners(c) for c in GOOD],
                         ids=[c[0] for c in GOOD])
def test_reads_strokes_truth_and_labels(tmp_path, name, text, format, strokes, truth, labels, owners):
    expected = InkFile(strokes, truth, labels, owners)
    assert read_ink(text, format=format) == expected
    # A file is recognised by its extension, a file object by its name.
    path = tmp_path / f"ink.{ {'inkml': 'inkml', 'json': 'json', 'unipen': 'unp'}[format] }"
    path.write_text(text)
    assert read_ink(path) == expected
    with open(path, "rb") as file:
        assert read_ink(file) == expected
    assert read_ink(io.BytesIO(text.encode()), format=format) == expected


# (name, text, format, words)
BAD = [
    ("json_malformed", '{"strokes": [', "json", "malformed JSON"),
    ("json_both_forms", '{"strokes": [], "points": []}', "json", 'exactly one of "strokes" and "points"'),
    ("json_empty_stroke", '{"strokes": [[]]}', "json", "/strokes/0: stroke has no points"),
    ("json_text_coordinate", '{"strokes": [[[1, "2"]]]}', "json", "/strokes/0/0/1: a coordinate must be a number"),
    ("json_wide_flag", '{"points": [[1, 2, "\\u0140"]]}', "json", "/points/0/2: a flag is one character"),
    ("json_flag_256", '{"points": [[1, 2, 256]]}', "json", "/points/0/2"),
    ("json_start_inside_a_stroke", '{"strokes": [[[1, 1], [2, 2]]], "char_starts": [0, 1]}', "json",
     "/char_starts/1: start 1 is not the first point of a stroke"),
    ("json_starts_not_from_0", '{"strokes": [[[1, 1]], [[2, 2]]], "char_starts": [1]}', "json",
     "/char_starts: the first character must start at point 0"),
    ("json_labels_short", '{"strokes": [[[1, 1]]], "char_starts": [0], "char_labels": []}', "json",
     "/char_labels: must be an array of strings, one per start"),
    ("unipen_pen_down_before_coord", ".PEN_DOWN\n1 2\n", "unipen", "line 1: .PEN_DOWN before any .COORD"),
    ("unipen_no_x", ".COORD T Y\n", "unipen", "line 1: .COORD names no X and Y channels"),
    ("unipen_value_count", unipen("1 2 3"), "unipen", "line 4: has 3 values, .COORD names 2"),
    ("unipen_not_a_number", unipen("1 x"), "unipen", 'line 4: not a number: "x"'),
    ("unipen_empty_block", UNIPEN_HEAD + ".PEN_DOWN\n.PEN_UP\n", "unipen", "line 4: .PEN_DOWN block has no points"),
    ("unipen_bad_list", unipen("1 1", "2 2", segments=".SEGMENT CHARACTER 1-0\n"), "unipen", 'bad delineation "1-0"'),
    ("unipen_missing_stroke", unipen("1 1", segments=".SEGMENT CHARACTER 0-3\n"), "unipen",
     "names component 3, which does not exist"),
    ("unipen_stroke_twice", unipen("1 1", "2 2", segments=".SEGMENT CHARACTER 0-1\n.SEGMENT CHARACTER 1\n"),
     "unipen", "shares point 1 of the ink with .SEGMENT CHARACTER"),
    ("inkml_malformed", "<ink><trace>1 2</ink>", "inkml", "malformed XML"),
    ("inkml_view_of_nothing", INKML.format('<trace>1 1</trace><traceGroup><annotation type="truth">x</annotation>'
                                           '<traceView traceDataRef="#zz"/></traceGroup>'), "inkml",
     'names no trace: "#zz"'),
    ("inkml_infinite", INKML.format("<trace>1 inf</trace>"), "inkml", 'trace 0 point 0: not a number: "inf"'),
]


@pytest.mark.parametrize("name, text, format, words", BAD, ids=[c[0] for c in BAD])
def test_refuses_what_it_cannot_read_naming_the_place(tmp_path, name, text, format, words):
    with pytest.raises(InkFileError, match=words.replace("(", r"\(").replace(")", r"\)")):
        read_ink(text, format=format)
    path = tmp_path / f"bad.{format}"
    path.write_text(text)
    # Read from a file, the message names it first.
    with pytest.raises(InkFileError, match=f"^{path}: "):
        read_ink(path, format=format)


def test_a_huge_stroke_range_is_refused_before_it_is_expanded():
    tracemalloc.start()
    try:
        with pytest.raises(InkFileError, match="names component 4000000000, which does not exist"):
            read_ink(unipen("1 1", segments=".SEGMENT CHARACTER 0-4000000000\n"), format="unipen")
        assert tracemalloc.get_traced_memory()[1] < 10_000_000
    finally:
        tracemalloc.stop()


def test_the_format_is_named_when_it_cannot_be_guessed(tmp_path):
    path = tmp_path / "ink.txt"
    path.write_text("10 10 10")
    with pytest.raises(InkFileError, match="not InkML, JSON or UNIPEN"):
        read_ink(path)
    with pytest.raises(ValueError, match="format must be one of inkml, json, unipen, zpt"):
        read_ink(path, format="pdf")


@pytest.mark.skipif(not EXAMPLES.is_dir(), reason="not run from the source tree")
def test_the_inkml_example_has_the_truth_of_its_json_form():
    inkml, as_json = read_ink(EXAMPLES / "neat.inkml"), read_ink(EXAMPLES / "neat.json")
    assert inkml.strokes == as_json.strokes
    assert inkml.truth == json.loads((EXAMPLES / "neat.json").read_text())["char_starts"]
    assert as_json.truth == inkml.truth


def test_bytes_that_are_no_text_and_json_nested_deep_are_ink_file_errors(tmp_path):
    # Raw records named as JSON: not a bare UnicodeDecodeError.
    path = tmp_path / "records.json"
    path.write_bytes(bytes([10, 0, 200, 255, 64]))
    with pytest.raises(InkFileError, match=rf"^{path}: byte 2: not UTF-8 text"):
        read_ink(path)
    # Far deeper than Python's own recursion limit: refused before parsing.
    with pytest.raises(InkFileError, match="1:76: values nest too deep"):
        read_ink('{"strokes": ' + "[" * 100_000, format="json")


def test_unipen_levels_are_read_as_the_tools_level_option():
    path = Path(__file__).resolve().parents[2] / "tests" / "fixtures" / "ink" / "good" / "unipen_levels.unp"
    if not path.exists():
        pytest.skip("not run from the source tree")
    words = read_ink(path, level="word")
    assert (words.truth, words.labels, words.stroke_chars) == ([0, 5], ["ab", "c"], [0, 0, 0, 0, 1])
    with pytest.raises(InkFileError, match=r"no \.SEGMENT at level PARA \(the file has CHARACTER, LINE, WORD\)"):
        read_ink(path, level="PARA")


def test_unipen_boundary_points_and_quality_labels_as_the_archives_write_them():
    path = Path(__file__).resolve().parents[2] / "tests" / "fixtures" / "ink" / "good" / "unipen_cursive_boundaries.unp"
    if not path.exists():
        pytest.skip("not run from the source tree")
    # A point that ends one range and begins the next goes with the one it begins.
    ink = read_ink(path)
    assert (ink.truth, ink.labels, ink.stroke_chars) == ([0, 3, 5, 7], ["m", "e", "s", "t"], [0])
    # Only the segments of the qualities asked for; the rest of the ink is left out.
    ok = read_ink(path, quality=["ok"])
    assert (ok.truth, ok.labels, ok.stroke_chars) == ([7], ["t"], [None])
