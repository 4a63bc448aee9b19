# SPDX-License-Identifier: Apache-2.0
"""The small InkML reader: channel order, rounding, and refused documents."""

from __future__ import annotations

import io

import pytest

from vardelo.inkml import read_traces

INK = '<ink xmlns="http://www.w3.org/2003/InkML">{}</ink>'
XYT = '<traceFormat><channel name="X"/><channel name="Y"/><channel name="T"/></traceFormat>'
TYX = '<traceFormat><channel name="T"/><channel name="Y"/><channel name="X"/></traceFormat>'

READS = [
    ("no_trace_format", "<trace>1 2, 3 4</trace><trace>5 6</trace>", [[(1, 2), (3, 4)], [(5, 6)]]),
    ("extra_channel_ignored", XYT + "<trace>1 2 100, 3 4 116</trace>", [[(1, 2), (3, 4)]]),
    ("channels_reordered", TYX + "<trace>100 2 1,116 4 3</trace>", [[(1, 2), (3, 4)]]),
    ("decimals_rounded", "<trace>1.4 2.6, -3.7 0.2</trace>", [[(1, 3), (-4, 0)]]),
    ("newlines_and_trailing_comma", "<trace>\n 1 2,\n 3 4,\n</trace>", [[(1, 2), (3, 4)]]),
    ("traces_inside_groups_in_order",
     '<traceGroup><trace id="0">1 1</trace><traceGroup><trace id="1">2 2</trace></traceGroup></traceGroup>'
     '<trace id="2">3 3</trace>', [[(1, 1)], [(2, 2)], [(3, 3)]]),
    # First and second differences, then an explicit value; values may abut.
    ("differences", "<trace>100 200, '10 '-5, 10 -5, \"2 \"0, !50 !60</trace><trace>7-3, 8+4</trace>",
     [[(100, 200), (110, 195), (120, 190), (132, 185), (50, 60)], [(7, -3), (8, 4)]]),
    ("the_format_of_the_context",
     '<definitions><context xml:id="yx"><traceFormat><channel name="Y"/><channel name="X"/></traceFormat>'
     '</context></definitions><trace contextRef="#yx">1 2, 3 4</trace>', [[(2, 1), (4, 3)]]),
    ("truth_groups_are_not_traces",
     '<trace id="0">1 1</trace><traceGroup><annotation type="truth">a</annotation>'
     '<traceView traceDataRef="0"/></traceGroup>', [[(1, 1)]]),
]

REFUSED = [
    ("empty_trace", "<trace>1 1</trace><trace> </trace>", "trace 1: trace has no points"),
    ("empty_point", "<trace>1 1,, 2 2</trace>", "trace 0 point 1: empty point"),
    ("a_context_of_nothing", '<trace contextRef="#nowhere">1 1</trace>', "contextRef names nothing: #nowhere"),
    ("point_without_y", "<trace>1 1, 2</trace>", "trace 0 point 1: has 1 value, its traceFormat has 2 channels"),
    ("not_numbers", "<trace>1 1, a b</trace>", 'trace 0 point 1: not a number: "a"'),
    ("infinite", "<trace>inf 1</trace>", 'not a number: "inf"'),
    ("format_without_y", '<traceFormat><channel name="X"/><channel name="T"/></traceFormat><trace>1 2</trace>',
     "has no X and Y channels"),
]


@pytest.mark.parametrize("name, body, strokes", READS, ids=[c[0] for c in READS])
def test_reads_strokes(name, body, strokes):
    assert read_traces(INK.format(body)) == strokes


@pytest.mark.parametrize("name, body, words", REFUSED, ids=[c[0] for c in REFUSED])
def test_refuses_what_it_cannot_read(name, body, words):
    with pytest.raises(ValueError, match=words):
        read_traces(INK.format(body))


def test_reads_files_and_file_objects(tmp_path):
    path = tmp_path / "line.inkml"
    path.write_text(INK.format("<trace>1 2</trace>"))
    assert read_traces(path) == read_traces(str(path)) == [[(1, 2)]]
    assert read_traces(io.BytesIO(path.read_bytes())) == [[(1, 2)]]
