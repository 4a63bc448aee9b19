# SPDX-License-Identifier: Apache-2.0
"""Shared builders for the binding's tests."""

from __future__ import annotations

from typing import List, Sequence, Tuple

import vardelo

Stroke = Sequence[Tuple[int, int]]


def ink_from(strokes: Sequence[Stroke]) -> List[Tuple[int, int, int]]:
    """The points of `strokes` in order, each stroke's last point flagged '@'."""
    points = []
    for stroke in strokes:
        for index, (x, y) in enumerate(stroke):
            points.append((x, y, ord("@") if index == len(stroke) - 1 else 0))
    return points


def spaced_bars(count: int, gap: int) -> List[List[Tuple[int, int]]]:
    """`count` strokes 10 wide and 30 tall, `gap` apart: how they group depends on the sensitivity."""
    return [[(10 + i * (10 + gap), 10), (20 + i * (10 + gap), 40)] for i in range(count)]


def pytest_report_header(config):
    try:
        library = vardelo.library_path()
    except vardelo.LibraryNotFoundError as error:
        library = f"not found ({error})"
    return [f"vardelo package: {vardelo.__file__}", f"vardelo library: {library}"]
