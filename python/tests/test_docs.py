"""The examples in the docstrings run, and the version matches the C header."""

from __future__ import annotations

import doctest
import re
from pathlib import Path

import pytest

import vardelo
import vardelo.inkml

HEADER = Path(__file__).resolve().parents[2] / "include" / "vardelo.h"


@pytest.mark.parametrize("module", [vardelo, vardelo.inkml], ids=lambda m: m.__name__)
def test_docstring_examples_run(module):
    failures, tried = doctest.testmod(module, optionflags=doctest.NORMALIZE_WHITESPACE)
    assert tried > 0 and failures == 0


@pytest.mark.skipif(not HEADER.exists(), reason="not run from the source tree")
def test_the_version_is_the_headers():
    version = re.search(r'#define VARDELO_VERSION_STRING "([0-9.]+)"', HEADER.read_text()).group(1)
    assert vardelo.__version__ == version
