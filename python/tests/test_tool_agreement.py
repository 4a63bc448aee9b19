"""The binding and the vardelo tool give the same answers on the bundled samples.

The tool reads InkML with its own reader and segments through the C++ core;
agreement checks the binding's calls and this package's InkML reader at once.
scripts/python-install.sh names the tool in VARDELO_TOOL.
"""

from __future__ import annotations

import os
import subprocess
from pathlib import Path

import pytest

import vardelo
from vardelo.inkml import read_traces

SAMPLES = sorted((Path(__file__).resolve().parents[2] / "examples").glob("**/*.inkml"))
TOOL = os.environ.get("VARDELO_TOOL", "")

pytestmark = [
    pytest.mark.skipif(not SAMPLES, reason="no bundled samples (not run from the source tree)"),
    pytest.mark.skipif(not Path(TOOL).is_file(), reason="VARDELO_TOOL does not name the tool"),
]


def _tool_answers(sensitivity: int) -> dict:
    done = subprocess.run([TOOL, "split", "--method", "core", "--sensitivity", str(sensitivity), *map(str, SAMPLES)],
                          capture_output=True, text=True, timeout=120, check=True)
    answers = {}
    for line in done.stdout.splitlines():  # "FILE: COUNT: START START ..."
        name, count, starts = line.rsplit(":", 2)
        answers[Path(name).name] = [int(start) for start in starts.split()]
        assert len(answers[Path(name).name]) == int(count)
    return answers


@pytest.mark.parametrize("sensitivity", [0, 25, 50, 75, 100])
def test_the_binding_agrees_with_the_tool(sensitivity):
    tool = _tool_answers(sensitivity)
    for sample in SAMPLES:
        strokes = read_traces(sample)
        points = [(x, y, 64 if i == len(s) - 1 else 0) for s in strokes for i, (x, y) in enumerate(s)]
        assert vardelo.split(points, sensitivity) == tool[sample.name], sample.name
