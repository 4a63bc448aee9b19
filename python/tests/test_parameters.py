# SPDX-License-Identifier: Apache-2.0
"""The line segmenter's parameters: read from the library's one table, the
same the JavaScript binding lists, and handed to the library by name."""

from __future__ import annotations

import math
import re
from pathlib import Path

import pytest

import vardelo
from conftest import ink_from

WEB = Path(__file__).resolve().parents[2] / "web" / "vardelo.js"

# Two halves close together: one character by the defaults.
HALVES = [[(10, 10), (30, 50)], [(36, 10), (56, 50)]]


def test_the_table_is_the_libraries_and_the_javascript_binding_lists_it():
    table = vardelo.line_parameters()
    listed = re.search(r"export const LINE_PARAMETERS = Object\.freeze\(\[([\s\S]*?)\]\);", WEB.read_text())
    assert [row["name"] for row in table] == re.findall(r"'(\w+)'", listed.group(1))
    assert [row["number"] for row in table] == list(range(len(table)))
    for row in table:
        assert math.isfinite(row["default"])
        assert row["default"] > row["lowest"] if row["lowest_excluded"] else row["default"] >= row["lowest"]
        assert row["default"] <= row["highest"]


def test_params_reach_the_library_and_the_defaults_change_nothing():
    points = ink_from(HALVES)
    defaults = {row["name"]: row["default"] for row in vardelo.line_parameters()}
    assert vardelo.split(points, method="line") == [0]
    assert vardelo.split(points, method="line", params=defaults) == [0]
    # A reward for every character cuts the halves apart.
    assert vardelo.split(points, method="line", params={"perCharacter": -5}) == [0, 2]
    assert vardelo.assign(points, method="line", params={"perCharacter": -5}) == [0, 1]


@pytest.mark.parametrize(
    "params, error",
    [
        ({"maxwidth": 1.0}, ValueError),  # no such name
        ({"maxWidth": 0.0}, ValueError),  # out of its bounds
        ({"percentile": float("nan")}, ValueError),
        ({"cutGap": "2"}, TypeError),
    ],
    ids=["unknown", "out_of_bounds", "nan", "not_a_number"],
)
def test_bad_params_are_refused(params, error):
    with pytest.raises(error):
        vardelo.split(ink_from(HALVES), method="line", params=params)


def test_params_belong_to_the_line_segmenter():
    assert vardelo.split(ink_from(HALVES), params={"perCharacter": -5}) == [0, 2]  # the default method
    with pytest.raises(ValueError):
        vardelo.split(ink_from(HALVES), method="core", params={"maxWidth": 1.4})
    with pytest.raises(ValueError):
        vardelo.assign(ink_from(HALVES), method="core", params={"maxWidth": 1.4})
