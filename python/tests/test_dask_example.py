# SPDX-License-Identifier: Apache-2.0
"""python/examples/dask_segment.py on a local cluster of several worker processes gives the tool's answers."""

from __future__ import annotations

import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

from vardelo.readers import read_ink

ROOT = Path(__file__).resolve().parents[2]
EXAMPLE = ROOT / "python" / "examples" / "dask_segment.py"
SAMPLES = sorted((ROOT / "examples" / "hanzi").glob("*.inkml"))
TOOL = os.environ.get("VARDELO_TOOL", "")

pytestmark = [
    pytest.mark.skipif(not SAMPLES, reason="no bundled samples (not run from the source tree)"),
    pytest.mark.skipif(not Path(TOOL).is_file(), reason="VARDELO_TOOL does not name the tool"),
]
pytest.importorskip("distributed")

# What both write for every file.
FIELDS = ("method", "points", "strokes", "count", "starts", "stroke_chars")


@pytest.fixture(scope="module")
def corpus(tmp_path_factory):
    """The samples and shifted copies of them as JSON: more tasks than workers, in two formats."""
    folder = tmp_path_factory.mktemp("corpus")
    for sample in SAMPLES:
        strokes = read_ink(str(sample)).strokes
        for k in range(4):
            moved = [[[x + 9 * k, y + 4 * k] for x, y in stroke] for stroke in strokes]
            (folder / f"{sample.stem}-{k}.json").write_text(json.dumps({"strokes": moved}))
        (folder / sample.name).write_bytes(sample.read_bytes())
    return folder


@pytest.mark.parametrize("method", [["-m", "line"], ["-m", "core", "-s", "30"]], ids=["line", "core"])
def test_a_local_cluster_gives_the_tools_answers(corpus, method):
    done = subprocess.run([sys.executable, str(EXAMPLE), "--workers", "3", "--batch", "4", *method, str(corpus)],
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    assert "on 3 workers" in done.stderr and "files/s per worker" in done.stderr
    ours = [json.loads(line) for line in done.stdout.splitlines()]
    tool = subprocess.run([TOOL, "split", "--json", *method, str(corpus)], capture_output=True, text=True,
                          timeout=300, check=True)
    theirs = [json.loads(line) for line in tool.stdout.splitlines()]
    assert len(ours) == len(theirs) == 5 * len(SAMPLES)
    for mine, expected in zip(ours, theirs):
        assert mine["file"] == expected["file"]
        assert {field: mine[field] for field in FIELDS} == {field: expected[field] for field in FIELDS}, mine["file"]


def test_a_file_that_cannot_be_read_is_named_and_fails_the_run(tmp_path):
    (tmp_path / "bad.json").write_text('{"strokes": [[]]}')
    done = subprocess.run([sys.executable, str(EXAMPLE), "--workers", "2", str(tmp_path / "bad.json")],
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 1
    answer = json.loads(done.stdout)
    assert answer["file"] == str(tmp_path / "bad.json") and "stroke" in answer["error"]
