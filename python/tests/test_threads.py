# SPDX-License-Identifier: Apache-2.0
"""Threads with different sensitivities each get their own answer."""

from __future__ import annotations

import random
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import vardelo
from conftest import ink_from, spaced_bars
from vardelo import _library

SENSITIVITIES = list(range(0, 101, 5))


@pytest.fixture(params=["per_call", "locked"], autouse=True)
def core_path(request, monkeypatch):
    """Each test runs on the core per call and on the locked fallback."""
    if request.param == "locked":
        monkeypatch.setattr(_library, "core_per_call", lambda: None)
    elif _library.core_per_call() is None:
        pytest.skip("the loaded line library has no VardeloCoreSplit")


def test_concurrent_calls_give_the_sequential_answers():
    inks = [ink_from(spaced_bars(8, gap)) for gap in (2, 10, 14)]
    arrays = [np.array(ink, dtype=vardelo.point_dtype()) for ink in inks]
    expected = {(i, s): vardelo.split(ink, s, method="core") for i, ink in enumerate(inks) for s in SENSITIVITIES}
    # Without answers that differ by sensitivity a missing lock would go unseen.
    assert len({tuple(answer) for answer in expected.values()}) >= 4

    jobs = [(i, s) for i in range(len(inks)) for s in SENSITIVITIES] * 20
    random.Random(8).shuffle(jobs)

    def run(job):
        index, sensitivity = job
        ink = arrays[index] if sensitivity % 10 else inks[index]
        return job, vardelo.split(ink, sensitivity, method="core")

    with ThreadPoolExecutor(max_workers=16) as pool:
        results = list(pool.map(run, jobs))
    wrong = [(job, answer) for job, answer in results if answer != expected[job]]
    assert not wrong, f"{len(wrong)} of {len(results)} answers differ, e.g. {wrong[:3]}"


def test_concurrent_stroke_calls_give_the_sequential_answers():
    strokes = spaced_bars(8, 10)
    expected = {s: vardelo.split_strokes(strokes, s, method="core") for s in (0, 50, 100)}
    assert len({str(answer) for answer in expected.values()}) == 3
    jobs = [0, 50, 100] * 200
    with ThreadPoolExecutor(max_workers=12) as pool:
        answers = list(pool.map(lambda s: vardelo.split_strokes(strokes, s, method="core"), jobs))
    assert answers == [expected[s] for s in jobs]


def test_concurrent_line_calls_give_the_sequential_answers():
    inks = [ink_from(spaced_bars(8, gap)) for gap in (2, 10, 14, 40)]
    expected = [vardelo.assign(ink, method="line") for ink in inks]
    jobs = list(range(len(inks))) * 100
    with ThreadPoolExecutor(max_workers=12) as pool:
        answers = list(pool.map(lambda k: vardelo.assign(inks[k], method="line"), jobs))
    assert answers == [expected[k] for k in jobs]
