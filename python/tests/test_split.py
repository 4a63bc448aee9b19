# SPDX-License-Identifier: Apache-2.0
"""Answers of split and split_strokes on a table of inks, in every input form."""

from __future__ import annotations

import numpy as np
import pytest

import vardelo
from conftest import ink_from, spaced_bars
from vardelo._ink import native_ink

FAR_APART = [[(10, 10), (20, 20), (30, 30)], [(100, 10), (110, 20), (120, 30)]]

# (name, strokes, sensitivity, expected starts); the first five are the
# C tests' inks with the C tests' answers.
INKS = [
    ("two_strokes_far_apart", FAR_APART, None, [0, 3]),
    # SplitChar hands back no array here (single group) ...
    ("one_stroke", [[(10, 10), (20, 20), (30, 30)]], None, [0]),
    ("endpoint_boxes_share_an_edge", [[(10, 10), (30, 30)], [(30, 10), (50, 30)]], None, [0]),
    ("endpoint_boxes_one_apart", [[(10, 10), (30, 30)], [(31, 10), (50, 30)]], None, [0, 2]),
    # ... and an array of one entry here.
    ("two_groups_one_character", [[(10, 10), (10, 40)], [(20, 10), (20, 40)]], None, [0]),
    ("no_strokes", [], None, [0]),
    # More characters than SplitChar2's 20 entries: the binding is not capped.
    ("twenty_five_far_apart", [[(60 * i + 10, 10), (60 * i + 30, 30)] for i in range(25)], None,
     list(range(0, 50, 2))),
    ("bars_at_sensitivity_0", spaced_bars(6, 10), 0, [0, 2, 4, 6, 8, 10]),
    ("bars_at_default", spaced_bars(6, 10), None, [0, 6]),
    ("bars_at_50", spaced_bars(6, 10), 50, [0, 6]),
    ("bars_at_100", spaced_bars(6, 10), 100, [0, 8]),
    # Sensitivities outside 0..100 are refused: tests/fixtures/cases/arguments.json.
]


def _forms(points):
    """The same ink as every input split() takes."""
    packed = np.array(points, dtype=vardelo.point_dtype())
    spread = np.zeros(2 * len(points), dtype=vardelo.point_dtype())
    spread[::2] = packed
    return {
        "tuples": points,
        "numpy_scalars": [tuple(np.int32(v) for v in point) for point in points],
        "generator": (point for point in points),
        "lists_with_char_flags": [[x, y, "@" if f == 64 else "\0"] for x, y, f in points],
        "packed_array": packed,
        "every_other_record": spread[::2],
        "aligned_dtype": np.array(points, dtype=np.dtype(
            [("x", "i2"), ("y", "i2"), ("flag", "u1")], align=True)),
        # Fields in another order, wider and big-endian: checked and converted.
        "big_endian_wide_fields": np.array([(f, x, y) for x, y, f in points],
                                           dtype=[("flag", ">u4"), ("x", ">i4"), ("y", ">i8")]),
        # Extra fields are left out when the records are made.
        "with_a_time_field": np.array([(x, y, 0.5, f) for x, y, f in points],
                                      dtype=[("x", "i2"), ("y", "i2"), ("t", "f8"), ("flag", "u1")]),
        "int_matrix": np.array(points, dtype=np.int64).reshape(-1, 3),
    }


@pytest.mark.parametrize("name, strokes, sensitivity, expected", INKS, ids=[c[0] for c in INKS])
def test_every_input_form_gives_the_expected_starts(name, strokes, sensitivity, expected):
    for form, points in _forms(ink_from(strokes)).items():
        assert vardelo.split(points, sensitivity, method="core") == expected, form


@pytest.mark.parametrize("name, strokes, sensitivity, expected", INKS, ids=[c[0] for c in INKS])
def test_stroke_ranges_follow_the_starts(name, strokes, sensitivity, expected):
    firsts = [len(ink_from(strokes[:i])) for i in range(len(strokes))]
    want = [firsts.index(start) if strokes else 0 for start in expected]
    want_ranges = [range(a, b) for a, b in zip(want, want[1:] + [len(strokes)])]
    assert vardelo.split_strokes(strokes, sensitivity, method="core") == want_ranges
    assert vardelo.split_strokes([np.array(s, dtype=np.int32) for s in strokes], sensitivity, method="core") == want_ranges
    assert vardelo.split_strokes((iter(s) for s in strokes), sensitivity, method="core") == want_ranges


def test_points_after_the_last_stroke_change_nothing():
    points = ink_from(FAR_APART)
    assert vardelo.split(points + [(200, 10, 0), (210, 20, 0)]) == [0, 3]
    assert vardelo.split([(10, 10, 0), (900, 900, 0)], method="core") == [0]  # no "@" at all: one empty character
    assert vardelo.split([(10, 10, 0), (900, 900, 0)]) == []  # and no character for the line segmenter


def test_a_packed_contiguous_array_is_read_in_place():
    packed = np.array(ink_from(FAR_APART), dtype=vardelo.point_dtype())
    packed.flags.writeable = False  # the library only reads it
    assert native_ink(packed).data == packed.ctypes.data
    assert vardelo.split(packed) == [0, 3]
    spread = np.zeros(12, dtype=vardelo.point_dtype())[::2]
    assert native_ink(spread).data != spread.ctypes.data


def test_the_point_dtype_is_the_library_record():
    dtype = vardelo.point_dtype()
    assert dtype.itemsize == 5
    assert [(name, dtype.fields[name][0].str, dtype.fields[name][1]) for name in dtype.names] == [
        ("x", "<i2", 0), ("y", "<i2", 2), ("flag", "|u1", 4)]


@pytest.mark.parametrize("value", [0, 2037, 2037.0], ids=["lowest", "highest", "highest_as_float"])
def test_the_extremes_of_the_range_are_taken(value):
    points = [(value, value, 0), (value, value, 255), (0, 0, "@")]
    assert vardelo.split(points) == [0]
    assert vardelo.split(np.array(points[:2] + [(0, 0, 64)], dtype=np.int32)) == [0]
    assert vardelo.split(np.array(points[:2] + [(0, 0, 64)], dtype=np.float64)) == [0]


def test_characters_cover_the_ink_with_their_boxes():
    points = ink_from(FAR_APART) + [(500, 5, 0)]
    chars = vardelo.characters(points, vardelo.split(points))
    assert chars == [
        vardelo.Character(range(0, 3), vardelo.Box(10, 10, 30, 30)),
        # The last character runs to the end, past the last '@'.
        vardelo.Character(range(3, 7), vardelo.Box(100, 5, 500, 30)),
    ]
    assert (chars[1].box.width, chars[1].box.height) == (400, 25)
    packed = np.array(points, dtype=vardelo.point_dtype())
    assert vardelo.characters(packed, np.array([0, 3])) == chars


def test_characters_of_empty_ink_have_no_box():
    assert vardelo.characters([], [0]) == [vardelo.Character(range(0, 0), None)]
