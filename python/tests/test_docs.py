# SPDX-License-Identifier: Apache-2.0
"""The examples in the docstrings run, and the version matches the C header."""

from __future__ import annotations

import doctest
import re
from pathlib import Path

import pytest

import vardelo
import vardelo.inkml
import vardelo.readers

HEADER = Path(__file__).resolve().parents[2] / "include" / "vardelo.h"


@pytest.mark.parametrize("module", [vardelo, vardelo.inkml, vardelo.readers], ids=lambda m: m.__name__)
def test_docstring_examples_run(module):
    failures, tried = doctest.testmod(module, optionflags=doctest.NORMALIZE_WHITESPACE)
    assert tried > 0 and failures == 0


@pytest.mark.skipif(not HEADER.exists(), reason="not run from the source tree")
def test_the_version_is_the_headers():
    version = re.search(r'#define VARDELO_VERSION_STRING "([0-9.]+)"', HEADER.read_text()).group(1)
    assert vardelo.__version__ == version


README = Path(__file__).resolve().parents[2] / "docs" / "python.md"


def _readme_python_blocks():
    text = README.read_text()
    section = text.split("<!-- section: python -->", 1)[1].split("<!-- section:", 1)[0]
    return re.findall(r"```python\n(.*?)```", section, flags=re.DOTALL)


@pytest.mark.skipif(not README.exists(), reason="not run from the source tree")
def test_the_readme_examples_run(tmp_path, monkeypatch, capsys):
    blocks = _readme_python_blocks()
    assert len(blocks) == 2
    # The examples name the sample relative to the repository root.
    (tmp_path / "examples").symlink_to(README.parents[1] / "examples")
    monkeypatch.chdir(tmp_path)
    scope: dict = {}
    exec(blocks[0], scope)
    printed = capsys.readouterr().out.splitlines()
    assert printed[:2] == ["0 range(0, 13)", "1 range(13, 27)"]
    assert printed[-2:] == ["range(0, 3) Box(left=10, top=10, right=30, bottom=30)",
                            "range(3, 6) Box(left=100, top=10, right=120, bottom=30)"]
    assert scope["starts"] == [0, 3]
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    exec(blocks[1], scope)
    scope["plt"].close("all")
    assert (tmp_path / "ink.png").read_bytes()[:4] == b"\x89PNG"


FRONT_PAGE = Path(__file__).resolve().parents[2] / "README.md"


@pytest.mark.skipif(not FRONT_PAGE.exists(), reason="not run from the source tree")
def test_the_front_page_example_runs(capsys):
    blocks = re.findall(r"```python\n(.*?)```", FRONT_PAGE.read_text(), flags=re.DOTALL)
    assert len(blocks) == 1
    exec(blocks[0], {})
    assert capsys.readouterr().out.splitlines() == ["[0, 3]", "[0, 3]"]
