# SPDX-License-Identifier: Apache-2.0
"""The binding and the vardelo tool give the same answers on the bundled samples.

The tool reads InkML with its own reader and segments through the C++ core;
agreement checks the binding's calls and this package's InkML reader at once.
scripts/python-install.sh names the tool in VARDELO_TOOL.
"""

from __future__ import annotations

import json
import os
import subprocess
from pathlib import Path

import pytest

import vardelo
from vardelo.inkml import read_traces
from vardelo.readers import read_ink

SAMPLES = sorted((Path(__file__).resolve().parents[2] / "examples").glob("**/*.inkml"))
TOOL = os.environ.get("VARDELO_TOOL", "")

pytestmark = [
    pytest.mark.skipif(not SAMPLES, reason="no bundled samples (not run from the source tree)"),
    pytest.mark.skipif(not Path(TOOL).is_file(), reason="VARDELO_TOOL does not name the tool"),
]


def _tool(*args: str) -> str:
    return subprocess.run([TOOL, *args], capture_output=True, text=True, timeout=120, check=True).stdout


def _split_output(stdout: str) -> dict:
    answers = {}
    for line in stdout.splitlines():  # "FILE: COUNT: START START ..."
        name, count, starts = line.rsplit(":", 2)
        answers[Path(name).name] = [int(start) for start in starts.split()]
        assert len(answers[Path(name).name]) == int(count)
    return answers


def _tool_answers(sensitivity: int) -> dict:
    done = subprocess.run([TOOL, "split", "--method", "core", "--sensitivity", str(sensitivity),
                           *map(str, SAMPLES)],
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
        assert vardelo.split(points, sensitivity, method="core") == tool[sample.name], sample.name


def _points(strokes):
    return [(x, y, 64 if i == len(s) - 1 else 0) for s in strokes for i, (x, y) in enumerate(s)]


def test_the_line_segmenter_agrees_with_the_tool():
    tool = _split_output(_tool("split", "--method", "line", *map(str, SAMPLES)))
    for sample in SAMPLES:
        assert vardelo.split(_points(read_traces(sample)), method="line") == tool[sample.name], sample.name


UNIPEN = """.VERSION 1.0
.COORD X Y T
.SEGMENT CHARACTER 0-1 ? "a"
.PEN_DOWN
-40 10.5 0
-30 60 1
.PEN_UP
.PEN_DOWN
-35 20 2
-35 50 3
.PEN_UP
.SEGMENT CHARACTER 2 ? "b"
.PEN_DOWN
900 20 4
2600 55 5
.PEN_UP
"""


def test_the_readers_and_fit_agree_with_the_tool(tmp_path):
    unipen = tmp_path / "line.unp"
    unipen.write_text(UNIPEN)
    for path in [*SAMPLES, *sorted(SAMPLES[0].parent.glob("*.json")), unipen]:
        ink = read_ink(path)
        converted = json.loads(_tool("convert", "--to", "json", "--no-segmentation", str(path)))
        assert [[list(point) for point in stroke] for stroke in ink.strokes] == converted["strokes"], path.name
        # Out-of-range and decimal ink is fitted the same way, so it is cut the same way.
        fitted, _ = vardelo.fit(ink.strokes)
        converted = json.loads(_tool("convert", "--fit", "--to", "json", "--no-segmentation", str(path)))
        assert [[list(point) for point in stroke] for stroke in fitted] == converted["strokes"], path.name
        tool = _split_output(_tool("split", "--method", "line", "--fit", str(path)))
        assert vardelo.split(_points(fitted), method="line") == tool[path.name], path.name
