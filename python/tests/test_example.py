# SPDX-License-Identifier: Apache-2.0
"""The README's example runs on the bundled sample, with or without matplotlib."""

from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path

import pytest

EXAMPLES = Path(__file__).resolve().parent.parent / "examples"
SAMPLE = Path(__file__).resolve().parents[2] / "examples" / "hanzi" / "neat.inkml"


@pytest.mark.parametrize("with_matplotlib", [True, False], ids=["with_matplotlib", "without_matplotlib"])
@pytest.mark.skipif(not SAMPLE.exists(), reason="not run from the source tree")
def test_the_example_segments_the_sample(tmp_path, with_matplotlib):
    env = dict(os.environ)
    if with_matplotlib:
        pytest.importorskip("matplotlib")
    else:
        # A matplotlib that cannot be imported, found before the real one.
        blocker = tmp_path / "blocker" / "matplotlib"
        blocker.mkdir(parents=True)
        (blocker / "__init__.py").write_text("raise ImportError('blocked for the test')\n")
        env["PYTHONPATH"] = os.pathsep.join(filter(None, [str(blocker.parent), env.get("PYTHONPATH")]))
    picture = tmp_path / "ink.png"
    done = subprocess.run([sys.executable, str(EXAMPLES / "plot_ink.py"), "-o", str(picture)],
                          cwd=tmp_path, env=env, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[0] == "neat.inkml: 90 strokes, 8 characters"
    # The eight characters of the sample's truth.
    assert lines[1:9] == [f"  character {k}: strokes {a}..{b}" for k, (a, b) in enumerate(
        [(0, 12), (13, 26), (27, 37), (38, 50), (51, 58), (59, 72), (73, 82), (83, 89)])]
    if with_matplotlib:
        assert lines[9:] == [f"picture: {picture}"]
        assert picture.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    else:
        assert lines[9:] == ["matplotlib is not installed: no picture"]
        assert not picture.exists()
