# SPDX-License-Identifier: Apache-2.0
"""Ink the library cannot take is refused, naming the place, before any call."""

from __future__ import annotations

from pathlib import Path

import numpy as np
import pytest

import vardelo
from vardelo import _library

GOOD = (10, 10, 0)

# (name, points, position named, words in the message)
BAD_POINTS = [
    # The core's range: whole numbers 0..2037 (CORE_RANGE below); the line
    # segmenter takes any int16, as its library does.
    ("x_3000", [GOOD, (3000, 10, 64)], 1, "x = 3000 is outside 0..2037 (vardelo.fit() brings ink into range)"),
    ("y_minus_50", [GOOD, GOOD, (10, -50, 64)], 2, "y = -50 is outside 0..2037"),
    ("x_just_above", [(2038, 10, 64)], 0, "x = 2038 is outside 0..2037"),
    ("y_just_below", [(10, -1, 64)], 0, "y = -1 is outside 0..2037"),
    ("x_above_int16", [GOOD, (32768, 10, 64)], 1, "x = 32768 is outside"),
    ("x_below_int16", [(-32769, 10, 64)], 0, "x = -32769 is outside"),
    ("float_above_range", [(2037.5 + 0.5, 10, 64)], 0, "x = 2038 is outside"),
    ("flag_above_byte", [(10, 10, 256)], 0, "flag = 256 is outside 0..255"),
    ("flag_negative", [GOOD, (10, 10, -1)], 1, "flag = -1"),
    ("flag_two_chars", [(10, 10, "@@")], 0, "not one byte"),
    ("flag_wide_char", [(10, 10, "\u20ac")], 0, "not one byte"),
    ("decimal_coordinate", [GOOD, (10.5, 10, 64)], 1, "x = 10.5 is not a whole number (vardelo.fit()"),
    ("nan_coordinate", [(float("nan"), 10, 64)], 0, "x = nan is not a whole number"),
    ("numpy_decimal", [(np.float32(3.25), 10, 64)], 0, "is not a whole number"),
    ("string_coordinate", [(10, "10", 64)], 0, "y = '10' is not a number"),
    ("pair_not_triple", [GOOD, (10, 10)], 1, "not an (x, y, flag) triple"),
    ("quadruple", [(10, 10, 0, 0)], 0, "not an (x, y, flag) triple"),
    ("string_point", ["abc"], 0, "not an (x, y, flag) triple"),
    ("number_point", [GOOD, 7], 1, "not an (x, y, flag) triple"),
    ("not_a_sequence", 42, None, "not int"),
    ("a_string", "10 10 @", None, "not a string"),
    # Arrays: shapes, types and values.
    ("matrix_of_pairs", np.zeros((4, 2), dtype=np.int16), None, "shape (4, 2)"),
    ("flat_array", np.zeros(6, dtype=np.int16), None, "shape (6,)"),
    ("float_matrix_decimal_flag", np.array([[1, 2, 64.5]]), 0, "flag = 64.5 is not a whole number"),
    ("float_matrix_decimal", np.array([[1.0, 2.0, 64], [1.5, 2.0, 64]]), 1, "x = 1.5 is not a whole number"),
    ("text_matrix", np.array([["1", "2", "3"]]), None, "x has type <U1, not a number type"),
    ("matrix_value_out_of_range", np.array([[1, 1, 0], [1, 1, 64], [1, 40000, 64]]), 2,
     "y = 40000 is outside"),
    ("matrix_negative", np.array([[1, -50, 64]]), 0, "y = -50 is outside 0..2037"),
    # An array of the library's own record is read in place, and checked all the same.
    ("packed_record_out_of_range", np.array([(10, 10, 64), (3000, 10, 64)], dtype=vardelo.point_dtype()), 1,
     "x = 3000 is outside 0..2037"),
    # A masked array's mask would not reach the library: refused, not ignored.
    ("masked_matrix", np.ma.masked_array([[1, 1, 64], [5000, 1, 64]], mask=[[0, 0, 0], [1, 0, 0]]), None,
     "points is a masked array"),
    ("masked_records", np.ma.masked_array(np.zeros(2, dtype=vardelo.point_dtype())), None,
     "masked array, whose mask the library cannot see"),
    ("matrix_flag_out_of_range", np.array([[1, 1, 300]]), 0, "flag = 300 is outside 0..255"),
    ("structured_without_flag", np.zeros(3, dtype=[("x", "i2"), ("y", "i2")]), None,
     "missing flag"),
    ("structured_2d", np.zeros((2, 2), dtype=vardelo.point_dtype()), None, "1-D array"),
    ("structured_wide_x", np.array([(0, 0, 64), (70000, 0, 64)],
                                   dtype=[("x", "i4"), ("y", "i4"), ("flag", "u1")]), 1,
     "x = 70000 is outside"),
]

# (name, strokes, (stroke, point) named, words in the message)
BAD_STROKES = [
    ("empty_stroke", [[(1, 1)], [], [(5, 5)]], (1, 0), "stroke 1 has no points"),
    ("triple_in_stroke", [[(1, 1), (2, 2, 0)]], (0, 1), "not an (x, y) pair"),
    ("x_out_of_range", [[(1, 1)], [(2, 2), (3, 3), (-40000, 3)]], (1, 2),
     "stroke 1, point 2: x = -40000 is outside"),
    ("decimal_in_array_stroke", [np.array([[1.5, 2.0]])], (0, 0), "x = 1.5 is not a whole number"),
    ("y_out_of_range", [[(1, 1)], [(2, 40000)]], (1, 0), "stroke 1, point 0: y = 40000 is outside -32768..32767"),
    ("masked_stroke", [[(1, 1)], np.ma.masked_array([[2, 2], [3, 3]], mask=[[0, 0], [1, 1]])], None,
     "stroke 1 is a masked array"),
    ("masked_strokes", np.ma.masked_array(np.ones((2, 2, 2), dtype=int)), None, "strokes is a masked array"),
    ("stroke_not_a_sequence", [[(1, 1)], 5], (1, 0), "not a sequence of (x, y)"),
    ("strokes_a_string", "strokes", None, "not str"),
    # Iterators are read once; the fault is still found and named.
    ("iterators", iter([iter([(1, 1)]), iter([(2, 2), (3, 3.5)])]), (1, 1),
     "stroke 1, point 1: y = 3.5 is not a whole number"),
]


# Within int16 but outside 0..2037: refused for the core alone.
CORE_RANGE = {"x_3000", "y_minus_50", "x_just_above", "y_just_below", "float_above_range", "matrix_negative",
              "packed_record_out_of_range"}


def _untouchable(*args):
    raise AssertionError("unchecked input reached a library")


@pytest.fixture
def library_must_not_be_called(monkeypatch):
    # Stands in for both libraries: any call means something went through unchecked.
    for loader in ("native", "line", "core_per_call"):
        monkeypatch.setattr(_library, loader, _untouchable)


# Each case with each method that refuses it; the line segmenter takes the
# CORE_RANGE ones (tests/fixtures/cases/arguments.json cuts such ink).
BAD_POINTS_BY_METHOD = [(*case, method) for method in ("core", "line") for case in BAD_POINTS
                        if not (method == "line" and case[0] in CORE_RANGE)]


@pytest.mark.parametrize("name, points, position, words, method", BAD_POINTS_BY_METHOD,
                         ids=[f"{c[0]}-{c[4]}" for c in BAD_POINTS_BY_METHOD])
def test_bad_points_raise_ink_error(library_must_not_be_called, name, points, position, words, method):
    with pytest.raises(vardelo.InkError, match=words.replace("(", r"\(").replace(")", r"\)")) as caught:
        vardelo.split(points, method=method)
    assert caught.value.position == position
    with pytest.raises(vardelo.InkError):
        vardelo.assign(points, method=method)
    assert isinstance(caught.value, ValueError)
    if position is not None:
        assert f"point {position}" in str(caught.value)
    # characters() takes what either method takes and must refuse the rest the same way.
    if name not in CORE_RANGE:
        with pytest.raises(vardelo.InkError):
            vardelo.characters(points, [0])


@pytest.mark.parametrize("name, strokes, position, words", BAD_STROKES, ids=[c[0] for c in BAD_STROKES])
def test_bad_strokes_raise_ink_error(library_must_not_be_called, name, strokes, position, words):
    with pytest.raises(vardelo.InkError, match=words.replace("(", r"\(").replace(")", r"\)")) as caught:
        vardelo.split_strokes(strokes)
    assert caught.value.position == position
    if name != "iterators":  # read once already
        with pytest.raises(vardelo.InkError):
            vardelo.assign_strokes(strokes, method="line")


# (name, call, error type, words)
BAD_OPTIONS = [
    ("unknown_method", lambda: vardelo.split([GOOD], method="both"), ValueError, "method must be 'core' or 'line'"),
    ("sensitivity_with_line", lambda: vardelo.split([GOOD], 30, method="line"), ValueError,
     "sensitivity belongs to the core"),
    ("sensitivity_with_line_assign", lambda: vardelo.assign([GOOD], sensitivity=30, method="line"), ValueError,
     "the line segmenter has none"),
    # The core was the default up to 1.1: a sensitivity alone names the old default.
    ("sensitivity_alone", lambda: vardelo.split([GOOD], 30), ValueError, 'pass method="core"'),
    ("sensitivity_alone_strokes", lambda: vardelo.split_strokes([[(1, 1)]], sensitivity=0), ValueError,
     'pass method="core"'),
]


@pytest.mark.parametrize("name, call, error, words", BAD_OPTIONS, ids=[c[0] for c in BAD_OPTIONS])
def test_options_that_do_not_apply_are_refused(library_must_not_be_called, name, call, error, words):
    with pytest.raises(error, match=words):
        call()


@pytest.mark.parametrize("sensitivity", [0.5, "50", [50]], ids=["float", "string", "list"])
def test_a_sensitivity_that_is_no_integer_is_refused(library_must_not_be_called, sensitivity):
    with pytest.raises(TypeError, match="sensitivity must be a whole number 0..100"):
        vardelo.split([GOOD], sensitivity, method="core")


INK = [(10, 10, 64), (50, 10, 64), (90, 10, 64)]

BAD_STARTS = [
    ("empty", [], "starts is empty"),
    ("not_from_zero", [1, 2], r"starts\[0\] = 1"),
    ("descending", [0, 2, 1], r"starts\[2\] = 1"),
    ("past_the_ink", [0, 4], r"starts\[1\] = 4"),
    ("negative", [0, -1], r"starts\[1\] = -1"),
    ("float", [0, 1.0], r"starts\[1\] = 1.0 is not an integer"),
]


@pytest.mark.parametrize("name, starts, words", BAD_STARTS, ids=[c[0] for c in BAD_STARTS])
def test_characters_refuses_starts_that_are_no_answer(name, starts, words):
    with pytest.raises(ValueError, match=words):
        vardelo.characters(INK, starts)


# The table every interface is tested with (see the file).
LIMITS = Path(__file__).resolve().parents[2] / "tests" / "fixtures" / "ink_limits.txt"


def _limit_cases():
    if not LIMITS.exists():
        return []
    rows = [line.split() for line in LIMITS.read_text().splitlines() if line and not line.startswith("#")]
    return [(name, int(strokes), int(points), int(after), calls == "yes")
            for name, strokes, points, after, calls, _tool in rows]


def _limit_ink(strokes, points, after):
    k = np.repeat(np.arange(strokes), points)
    j = np.tile(np.arange(points), strokes)
    ink = np.zeros(k.size + after, dtype=vardelo.point_dtype())
    ink["x"][: k.size] = (15 * (k % 128) + j) % 2038
    ink["y"][: k.size] = (15 * (k // 128) + j // 2038) % 2038
    ink["flag"][: k.size] = np.where(j == points - 1, ord("@"), 0)
    return ink


@pytest.mark.skipif(not LIMITS.exists(), reason="not run from the source tree")
@pytest.mark.parametrize("name, strokes, points, after, answered", _limit_cases(), ids=[c[0] for c in _limit_cases()])
def test_ink_beyond_the_limits_is_refused_by_either_method(monkeypatch, name, strokes, points, after, answered):
    ink = _limit_ink(strokes, points, after)
    if answered:
        assert len(vardelo.assign(ink, method="line")) == strokes
        assert vardelo.split(ink)[0] == 0
        return
    for loader in ("native", "line", "core_per_call"):
        monkeypatch.setattr(_library, loader, _untouchable)
    for method in ("core", "line"):
        for call in (vardelo.split, vardelo.assign):
            with pytest.raises(vardelo.InkTooLargeError, match=r"more than the limit of (16384|1048576)"):
                call(ink, method=method)
    assert issubclass(vardelo.InkTooLargeError, vardelo.InkError)
