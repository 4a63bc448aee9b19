# SPDX-License-Identifier: Apache-2.0
"""The wheel is built from the standard library alone and installs offline where no wheel package is."""

from __future__ import annotations

import base64
import csv
import hashlib
import io
import os
import re
import subprocess
import sys
import zipfile
from pathlib import Path

import pytest

import vardelo

# The tree the wheel is built from: the staged one of scripts/python-install.sh
# (with the libraries), else this folder.
SOURCE = Path(os.environ.get("VARDELO_PACKAGE_TREE") or Path(__file__).resolve().parents[1])

pytestmark = pytest.mark.skipif(not (SOURCE / "_build" / "vardelo_build.py").exists(),
                                reason="not run from the source tree")

BUILD = """
import sys
sys.path.insert(0, sys.argv[1])
import vardelo_build
print(vardelo_build.build_wheel(sys.argv[2]))
"""


def _run(*args: str, cwd: Path = SOURCE) -> str:
    done = subprocess.run(list(args), cwd=cwd, capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stdout + done.stderr
    return done.stdout


def test_the_wheel_is_built_without_setuptools_or_wheel(tmp_path):
    # -S: no site packages, so neither setuptools nor wheel can be imported.
    name = _run(sys.executable, "-S", "-c", BUILD, str(SOURCE / "_build"), str(tmp_path)).strip()
    native = any((SOURCE / "vardelo").glob("lib*.so.*"))
    # Native code is tagged for its platform; only a wheel of Python alone is "any".
    if native and sys.platform.startswith("linux"):
        assert re.fullmatch(rf"vardelo-{vardelo.__version__}-py3-none-linux_[a-z0-9_]+\.whl", name), name
    else:
        assert name == f"vardelo-{vardelo.__version__}-py3-none-any.whl"
    with zipfile.ZipFile(tmp_path / name) as wheel:
        names = set(wheel.namelist())
        info = f"vardelo-{vardelo.__version__}.dist-info"
        for module in ("__init__", "_ink", "_library", "inkml", "readers"):
            assert f"vardelo/{module}.py" in names
        assert {"vardelo/py.typed", f"{info}/METADATA", f"{info}/WHEEL", f"{info}/RECORD"} <= names
        # The libraries the install script copied in travel with the package.
        for library in ("libvardelo.so.1", "libvardelo_line.so.2"):
            assert ((SOURCE / "vardelo" / library).exists()) == (f"vardelo/{library}" in names)
        metadata = wheel.read(f"{info}/METADATA").decode()
        assert f"Version: {vardelo.__version__}" in metadata
        assert "\nLicense: Apache-2.0\n" in metadata
        for licence in ("LICENSE", "NOTICE"):
            assert f"{info}/licenses/{licence}" in names
            assert f"\nLicense-File: {licence}\n" in metadata
        purelib = "Root-Is-Purelib: false" if native else "Root-Is-Purelib: true"
        assert purelib in wheel.read(f"{info}/WHEEL").decode()
        rows = list(csv.reader(io.StringIO(wheel.read(f"{info}/RECORD").decode())))
        assert {row[0] for row in rows} == names
        for path, digest, size in rows:
            if path.endswith("RECORD"):
                continue
            data = wheel.read(path)
            expected = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
            assert (digest, int(size)) == (f"sha256={expected}", len(data)), path


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="a venv's layout on Linux")
def test_pip_installs_it_offline_into_an_environment_without_wheel(tmp_path):
    if not (SOURCE / "vardelo" / "libvardelo_line.so.2").exists():
        pytest.skip("no libraries copied into the package (scripts/python-install.sh does)")
    # A plain environment has pip (and perhaps setuptools) but no wheel package.
    _run(sys.executable, "-m", "venv", str(tmp_path / "env"))
    python = str(tmp_path / "env" / "bin" / "python")
    assert "no wheel" in _run(python, "-c", "import importlib.util as u; "
                                           "print('wheel' if u.find_spec('wheel') else 'no wheel')")
    _run(python, "-m", "pip", "install", "--quiet", "--no-index", "--no-build-isolation", "--no-deps",
         str(SOURCE), cwd=tmp_path)
    printed = _run(python, "-c", "import vardelo; print(vardelo.split([(10, 10, 64), (90, 10, 64)], method='line'),"
                                 " vardelo.library_version())", cwd=tmp_path)
    assert printed.split() == ["[0,", "1]", vardelo.__version__]
