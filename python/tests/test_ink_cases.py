# SPDX-License-Identifier: Apache-2.0
"""The table of good and bad ink files that every reader runs (tests/fixtures/ink/cases.json)."""

from __future__ import annotations

import json
from pathlib import Path

import pytest

from vardelo.readers import InkFileError, read_ink

FOLDER = Path(__file__).resolve().parents[2] / "tests" / "fixtures" / "ink"
TABLE = json.loads((FOLDER / "cases.json").read_text(encoding="utf-8"))["cases"] if FOLDER.exists() else []
OURS = [case for case in TABLE if "python" in case.get("readers", ["python"])]


@pytest.mark.skipif(not FOLDER.exists(), reason="not run from the source tree")
@pytest.mark.parametrize("case", OURS, ids=[case["file"] for case in OURS])
def test_the_shared_ink_cases(case):
    path = FOLDER / case["file"]
    if "error" in case:
        with pytest.raises(InkFileError) as caught:
            read_ink(path)
        message = str(caught.value)
        assert message.startswith(f"{path}: ") and case["error"] in message and "\n" not in message
        return
    ink = read_ink(path)
    assert (len(ink.strokes), sum(len(stroke) for stroke in ink.strokes)) == (case["strokes"], case["points"])
    assert ink.truth == case["truth"]
    assert ink.stroke_chars == case.get("stroke_chars")
    if "labels" in case:
        assert ink.labels == case["labels"]
