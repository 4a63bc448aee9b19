# SPDX-License-Identifier: Apache-2.0
"""Where the package looks for the shared library, and what it says when it fails."""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import vardelo

PROBE = """
import vardelo
try:
    print("loaded", vardelo.library_path(), vardelo.split([(1, 1, 64), (90, 1, 64)], method="core"))
except vardelo.LibraryNotFoundError as error:
    print("failed", error)
"""


@pytest.fixture(scope="module")
def library_file() -> Path:
    path = Path(vardelo.library_path())
    if not path.is_file():
        pytest.skip(f"the tested package loaded {path} through the system loader")
    return path


def _package_copy(root: Path, library: Path | None) -> Path:
    """The package's Python files under `root`, with or without the library beside them."""
    source = Path(vardelo.__file__).parent
    target = root / "vardelo"
    target.mkdir()
    for name in ("__init__.py", "_ink.py", "_library.py"):
        shutil.copy(source / name, target)
    if library is not None:
        shutil.copy(library, target / "libvardelo.so.1")
    return target


def _run(root: Path, code: str, setting: str | None, line_setting: str | None = None) -> str:
    env = {key: value for key, value in os.environ.items()
           if key not in ("VARDELO_LIBRARY", "VARDELO_LINE_LIBRARY", "LD_LIBRARY_PATH", "PYTHONPATH")}
    env["PYTHONPATH"] = str(root)
    if setting is not None:
        env["VARDELO_LIBRARY"] = setting
    if line_setting is not None:
        env["VARDELO_LINE_LIBRARY"] = line_setting
    done = subprocess.run([sys.executable, "-c", code], cwd=root, env=env,
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    return done.stdout


def _system_loader_finds_it(root: Path) -> bool:
    # Asked in a fresh process: this one has the library loaded already.
    return "found" in _run(root, "import ctypes\ntry:\n ctypes.CDLL('libvardelo.so.1'); print('found')\n"
                                 "except OSError: pass", None)


# (name, library copied beside the package, VARDELO_LIBRARY, words in the output)
PLACES = [
    ("setting_names_the_file", False, "{library}", ["loaded {library} [0, 1]"]),
    ("setting_names_the_folder", False, "{folder}", ["loaded {folder}/libvardelo.so.1 [0, 1]"]),
    ("beside_the_package", True, None, ["loaded {package}/libvardelo.so.1 [0, 1]"]),
    # An explicit setting that fails is never replaced by the copy beside the package.
    ("setting_names_a_missing_file", True, "{root}/nowhere.so",
     ["failed", "VARDELO_LIBRARY", "{root}/nowhere.so"]),
    ("setting_names_another_library", True, "libm.so.6",
     ["failed", "libm.so.6 is not the Vardelo library"]),
    # A folder holds both libraries: the line library is looked for there alone.
    ("folder_without_the_line_library", True, "{folder}",
     ["failed", "cannot load libvardelo_line from VARDELO_LIBRARY={folder}"]),
]

LINE_FIRST = """
import vardelo
try:
    print("loaded", vardelo.library_path(), vardelo.split([(1, 1, 64), (90, 1, 64)], method="core"))
    print("line", vardelo.line_library_path())
except vardelo.LibraryNotFoundError as error:
    print("failed", error)
"""


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="library names of Linux")
@pytest.mark.parametrize("name, library_beside, setting, expected", PLACES, ids=[c[0] for c in PLACES])
def test_where_the_library_is_found(tmp_path, library_file, name, library_beside, setting, expected):
    folder = tmp_path / "lib"
    folder.mkdir()
    shutil.copy(library_file, folder / "libvardelo.so.1")
    package = _package_copy(tmp_path, library_file if library_beside else None)
    names = {"library": folder / "libvardelo.so.1", "folder": folder, "package": package,
             "root": tmp_path}
    output = _run(tmp_path, LINE_FIRST if name.startswith("folder") else PROBE,
                  setting.format(**names) if setting else None)
    for words in expected:
        assert words.format(**names) in output


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="library names of Linux")
def test_the_error_lists_every_place_tried(tmp_path):
    if _system_loader_finds_it(tmp_path):
        pytest.skip("a libvardelo.so.1 is installed for the system loader")
    package = _package_copy(tmp_path, None)
    output = _run(tmp_path, PROBE, None)
    assert output.startswith("failed")
    assert "VARDELO_LIBRARY: not set" in output
    assert f"{package}/libvardelo.so.1: no such file" in output
    assert "\n  libvardelo.so.1: " in output  # the system loader's own reason
    assert "scripts/python-install.sh" in output


def test_help_reads_well_without_the_library(tmp_path):
    _package_copy(tmp_path, None)
    text = _run(tmp_path, "import pydoc, vardelo; print(pydoc.render_doc(vardelo, renderer=pydoc.plaintext))",
                "/no/such/library.so")
    for words in ["cut one line of online handwritten ink into characters",
                  "split(points: Any, sensitivity: Optional[int] = None, method: Optional[str] = None) -> List[int]",
                  "assign(", "assign_strokes(", "fit(", "library_version(",
                  "split_strokes(", "characters(", "class InkError", "class Box",
                  "under one lock", "VARDELO_LIBRARY"]:
        assert words in text


LINE_PROBE = """
import vardelo
print("core", vardelo.split([(1, 1, 64), (90, 1, 64)], method="core"))
try:
    print("line", vardelo.split([(1, 1, 64), (90, 1, 64)], method="line"), vardelo.line_library_path())
except vardelo.LibraryNotFoundError as error:
    print("failed", error)
"""


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="library names of Linux")
def test_the_line_library_is_found_apart_and_the_core_does_without_it(tmp_path, library_file):
    line_file = Path(vardelo.line_library_path())
    if not line_file.is_file():
        pytest.skip(f"the tested package loaded {line_file} through the system loader")
    if "found" in _run(tmp_path, "import ctypes\ntry:\n ctypes.CDLL('libvardelo_line.so.2'); print('found')\n"
                                 "except OSError: pass", None):
        pytest.skip("a libvardelo_line.so.2 is installed for the system loader")
    package = _package_copy(tmp_path, library_file)
    # Without the line library the core runs under its lock; the line method says where it looked.
    output = _run(tmp_path, LINE_PROBE, None)
    assert "core [0, 1]" in output
    assert "failed vardelo: cannot find the shared library libvardelo_line" in output
    assert "VARDELO_LINE_LIBRARY: not set" in output
    assert f"{package}/libvardelo_line.so.2: no such file" in output
    output = _run(tmp_path, LINE_PROBE, None, str(line_file))
    assert f"line [0, 1] {line_file}" in output
    output = _run(tmp_path, LINE_PROBE, None, str(library_file))
    assert f"{library_file} is not the Vardelo line library" in output


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="library names of Linux")
def test_a_folder_setting_gives_both_libraries_and_a_missing_path_is_an_error(tmp_path, library_file):
    line_file = Path(vardelo.line_library_path())
    if not line_file.is_file():
        pytest.skip(f"the tested package loaded {line_file} through the system loader")
    folder = tmp_path / "lib"
    folder.mkdir()
    shutil.copy(library_file, folder / "libvardelo.so.1")
    shutil.copy(line_file, folder / "libvardelo_line.so.2")
    # Both beside the package too: the setting must win over them.
    package = _package_copy(tmp_path, library_file)
    shutil.copy(line_file, package / "libvardelo_line.so.2")
    probe = LINE_PROBE + "print('core from', vardelo.library_path())\n"
    output = _run(tmp_path, probe, str(folder))
    assert f"line [0, 1] {folder}/libvardelo_line.so.2" in output
    assert f"core from {folder}/libvardelo.so.1" in output
    # A path that is not there is an error for the core, never the copy beside the package.
    output = _run(tmp_path, PROBE, str(tmp_path / "missing"))
    assert output.startswith("failed") and str(tmp_path / "missing") in output
