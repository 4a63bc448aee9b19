# SPDX-License-Identifier: Apache-2.0
"""The line segmenter, per-stroke assignment, the core per call, the version and fit()."""

from __future__ import annotations

import re
import threading
from pathlib import Path

import numpy as np
import pytest

import vardelo
from conftest import ink_from, spaced_bars
from vardelo import _library
from vardelo._ink import native_ink

HEADER = Path(__file__).resolve().parents[2] / "include" / "vardelo.h"

CROSS = [[(10, 40), (40, 40)], [(25, 25), (25, 55)]]
BAR = [[(100, 25), (100, 55)]]
# A dot added to the cross after the bar was written.
LATE_DOT = [[(24, 15), (26, 17)]]

# (name, strokes, line segmenter's assignment, its starts)
LINES = [
    ("no_strokes", [], [], []),
    ("one_stroke", [[(10, 10), (30, 30)]], [0], [0]),
    ("cross_and_bar", CROSS + BAR, [0, 0, 1], [0, 4]),
    # The late stroke goes back to the cross; the core cannot do that.
    ("late_dot", CROSS + BAR + LATE_DOT, [0, 0, 1, 0], [0, 4]),
    ("twenty_five_far_apart", [[(60 * i + 10, 10), (60 * i + 30, 30)] for i in range(25)],
     list(range(25)), list(range(0, 50, 2))),
]


@pytest.mark.parametrize("name, strokes, assignment, starts", LINES, ids=[c[0] for c in LINES])
def test_the_line_segmenter_cuts_and_assigns(name, strokes, assignment, starts):
    points = ink_from(strokes)
    assert vardelo.split(points, method="line") == starts
    assert vardelo.assign(points, method="line") == assignment
    assert vardelo.split(np.array(points, dtype=vardelo.point_dtype()), method="line") == starts
    if strokes:
        assert vardelo.assign_strokes(strokes, method="line") == assignment


@pytest.mark.parametrize("gap", [2, 10, 14])
@pytest.mark.parametrize("sensitivity", [0, 50, 100])
def test_the_cores_assignment_follows_its_cut(gap, sensitivity):
    strokes = spaced_bars(8, gap)
    ranges = vardelo.split_strokes(strokes, sensitivity, method="core")
    expected = [k for k, run in enumerate(ranges) for _ in run]
    assert vardelo.assign(ink_from(strokes), sensitivity, method="core") == expected
    assert vardelo.assign_strokes(strokes, sensitivity, method="core") == expected


def test_the_line_segmenter_ignores_points_after_the_last_stroke():
    points = ink_from(CROSS + BAR)
    assert vardelo.split(points + [(900, 900, 0)], method="line") == [0, 4]
    assert vardelo.assign(points + [(900, 900, 0)], method="line") == [0, 0, 1]


INKS = [ink_from(spaced_bars(9, gap)) for gap in (0, 2, 6, 10, 14, 30)] + [
    [],
    [(10, 10, 0), (900, 900, 0)],  # no stroke ends
    ink_from([[(60 * i + 10, 10), (60 * i + 30, 30)] for i in range(30)]),
]


@pytest.fixture
def per_call():
    line = _library.core_per_call()
    if line is None:
        pytest.skip("the loaded line library has no VardeloCoreSplit")
    return line


def test_the_core_per_call_gives_splitchars_answers(per_call):
    native = _library.native()
    for index, points in enumerate(INKS):
        ink = native_ink(points)
        for sensitivity in range(0, 101, 10):
            with _library.lock:
                locked = native.split(ink.data, ink.size, sensitivity)
            assert vardelo.split(points, sensitivity, method="core") == locked, (index, sensitivity)
            # A buffer too short for the answer is seen and the call made again.
            assert per_call.core_split(ink.data, ink.size, sensitivity, 1) == locked


def test_the_core_per_call_does_not_wait_for_the_lock(per_call):
    answers = []
    with _library.lock:
        worker = threading.Thread(target=lambda: answers.append(vardelo.split(INKS[3], 0, method="core")))
        worker.start()
        worker.join(timeout=30)
        assert not worker.is_alive(), "split waited for the process-wide lock"
    assert answers == [[0, 2, 4, 6, 8, 10, 12, 14, 16]]


def test_without_the_per_call_core_the_lock_gives_the_same_answers(monkeypatch):
    expected = [vardelo.split(points, 30, method="core") for points in INKS]
    monkeypatch.setattr(_library, "core_per_call", lambda: None)
    assert [vardelo.split(points, 30, method="core") for points in INKS] == expected


@pytest.mark.skipif(not HEADER.exists(), reason="not run from the source tree")
def test_the_library_version_is_the_headers():
    version = re.search(r'#define VARDELO_VERSION_STRING "([0-9.]+)"', HEADER.read_text()).group(1)
    assert vardelo.library_version() == version


# (name, strokes, fitted strokes, report)
FITS = [
    ("in_range_untouched", [[(0, 5), (2037, 9)]], [[(0, 5), (2037, 9)]], vardelo.FitReport(False)),
    ("whole_floats_untouched", [[(1.0, 2.0)]], [[(1, 2)]], vardelo.FitReport(False)),
    ("negative_moved", [[(-50, 10), (-40, 30)]], [[(0, 0), (10, 20)]], vardelo.FitReport(True, 50, -10, 1.0)),
    ("large_scaled_down", [[(0, 0), (4074, 100)]], [[(0, 0), (2037, 50)]],
     vardelo.FitReport(True, 0, 0, 0.5)),
    # Decimals are scaled up to a side of 2037, so that rounding keeps the shape.
    ("decimals_scaled_up", [[(0.5, 0.5), (1.5, 1.0)]], [[(0, 0), (2037, 1019)]],
     vardelo.FitReport(True, -0.5, -0.5, 2037.0)),
    # Halves round up, as the tool rounds.
    ("halves_round_up", [[(0, 0), (4074, 1)]], [[(0, 0), (2037, 1)]], vardelo.FitReport(True, 0, 0, 0.5)),
    ("one_point", [[(-3.5, 7.25)]], [[(0, 0)]], vardelo.FitReport(True, 3.5, -7.25, 1.0)),
    ("no_strokes", [], [], vardelo.FitReport(False)),
]


@pytest.mark.parametrize("name, strokes, fitted, report", FITS, ids=[c[0] for c in FITS])
def test_fit_brings_ink_into_range(name, strokes, fitted, report):
    assert vardelo.fit(strokes) == (fitted, report)
    if fitted:
        vardelo.split_strokes(fitted)  # taken without complaint


def test_fit_refuses_a_side_too_small_to_scale():
    # The scale to 2037 of a side of 1e-306 is past the largest float.
    with pytest.raises(vardelo.InkError, match=r"larger side, 1e-306, is too small to scale to 0\.\.2037"):
        vardelo.fit([[(100, 1e-306), (100, 0)]])
    assert vardelo.fit([[(100, 1e-300), (100, 0)]])[0] == [[(0, 2037), (0, 0)]]


def test_fit_spans_the_widest_doubles_and_refuses_what_is_not_finite():
    fitted, report = vardelo.fit([[(-1e308, 0), (1e308, 0)], [(0, 0)]])
    assert fitted == [[(0, 0), (2037, 0)], [(1019, 0)]]
    assert report.changed
    with pytest.raises(vardelo.InkError, match=r"point 1: \(inf, 0.0\) is not finite"):
        vardelo.fit([[(0, 0), (float("inf"), 0)]])
