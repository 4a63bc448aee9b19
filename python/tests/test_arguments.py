# SPDX-License-Identifier: Apache-2.0
"""The table of argument cases that every interface runs (tests/fixtures/cases/arguments.json)."""

from __future__ import annotations

import json
from pathlib import Path

import pytest

import vardelo

TABLE = Path(__file__).resolve().parents[2] / "tests" / "fixtures" / "cases" / "arguments.json"
CASES = json.loads(TABLE.read_text())["cases"] if TABLE.exists() else []
INKS = json.loads(TABLE.read_text())["inks"] if TABLE.exists() else {}
OURS = [case for case in CASES if "python" in case.get("interfaces", ["python"])]


@pytest.mark.skipif(not TABLE.exists(), reason="not run from the source tree")
@pytest.mark.parametrize("case", OURS, ids=[case["name"] for case in OURS])
def test_the_shared_argument_cases(case):
    points = [tuple(point) for point in INKS[case["ink"]]]
    arguments = {"method": case["method"]}
    if "sensitivity" in case:
        arguments["sensitivity"] = case["sensitivity"]
    if "starts" in case:
        assert vardelo.split(points, **arguments) == case["starts"]
    elif case["error"] == "sensitivity":
        with pytest.raises((TypeError, ValueError), match="sensitivity"):
            vardelo.split(points, **arguments)
    else:
        with pytest.raises(vardelo.InkError, match="is outside|not a whole number"):
            vardelo.split(points, **arguments)
