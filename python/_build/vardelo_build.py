# SPDX-License-Identifier: Apache-2.0
"""Builds the vardelo wheel with nothing but the standard library.

The package is Python files and the shared libraries copied beside them, so
a wheel is a zip of them with its metadata. Building it here means installing
needs neither setuptools nor wheel: `pip install --no-build-isolation
./python` works with any Python 3.8+ that has pip, offline.
"""

from __future__ import annotations

import base64
import hashlib
import io
import os
import re
import tarfile
import zipfile
from pathlib import Path
from typing import Any, Dict, List, Optional, Tuple

ROOT = Path(__file__).resolve().parent.parent
PACKAGE = ROOT / "vardelo"
# What the package ships: its modules, the typing marker and the libraries
# scripts/python-install.sh copies in (absent ones are simply not shipped).
PATTERNS = ["*.py", "py.typed", "lib*.so.[0-9]*", "lib*.dylib", "*.dll"]
TAG = "py3-none-any"


def _project() -> Dict[str, str]:
    """The [project] strings of pyproject.toml that the metadata needs."""
    text = (ROOT / "pyproject.toml").read_text(encoding="utf-8")
    section = text.split("[project]", 1)[1].split("\n[", 1)[0]
    fields = dict(re.findall(r'^([a-z-]+)\s*=\s*"([^"]*)"', section, flags=re.MULTILINE))
    licence = re.search(r'^license\s*=\s*(?:\{\s*text\s*=\s*)?"([^"]*)"', section, flags=re.MULTILINE)
    if licence:
        fields["license"] = licence.group(1)
    version = re.search(r'^__version__ = "([^"]+)"', (PACKAGE / "__init__.py").read_text(encoding="utf-8"),
                        flags=re.MULTILINE)
    assert version, "vardelo/__init__.py names no __version__"
    fields["version"] = version.group(1)
    return fields


def _metadata(project: Dict[str, str]) -> str:
    lines = [
        "Metadata-Version: 2.1",
        f"Name: {project['name']}",
        f"Version: {project['version']}",
        f"Summary: {project.get('description', '')}",
        f"Requires-Python: {project.get('requires-python', '>=3.8')}",
        "Classifier: Programming Language :: Python :: 3",
        "Classifier: Typing :: Typed",
        "Provides-Extra: numpy",
        'Requires-Dist: numpy; extra == "numpy"',
        "Provides-Extra: plot",
        'Requires-Dist: matplotlib; extra == "plot"',
    ]
    if "license" in project:
        lines.insert(4, f"License: {project['license']}")
    lines += ["Description-Content-Type: text/markdown", "", (ROOT / "README.md").read_text(encoding="utf-8")]
    return "\n".join(lines)


def _files() -> List[Path]:
    found = {path for pattern in PATTERNS for path in PACKAGE.glob(pattern) if path.is_file()}
    return sorted(found)


def _dist_info(project: Dict[str, str]) -> Tuple[str, Dict[str, bytes]]:
    name = f"{project['name']}-{project['version']}.dist-info"
    return name, {
        "METADATA": _metadata(project).encode(),
        "WHEEL": f"Wheel-Version: 1.0\nGenerator: vardelo_build\nRoot-Is-Purelib: true\nTag: {TAG}\n".encode(),
        "top_level.txt": b"vardelo\n",
    }


def get_requires_for_build_wheel(config_settings: Optional[Dict[str, Any]] = None) -> List[str]:
    return []


def get_requires_for_build_sdist(config_settings: Optional[Dict[str, Any]] = None) -> List[str]:
    return []


def prepare_metadata_for_build_wheel(metadata_directory: str, config_settings: Optional[Dict[str, Any]] = None) -> str:
    name, files = _dist_info(_project())
    target = Path(metadata_directory) / name
    target.mkdir(parents=True, exist_ok=True)
    for file, data in files.items():
        (target / file).write_bytes(data)
    return name


def _record_line(path: str, data: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{path},sha256={digest},{len(data)}"


def build_wheel(wheel_directory: str, config_settings: Optional[Dict[str, Any]] = None,
                metadata_directory: Optional[str] = None) -> str:
    project = _project()
    info, extra = _dist_info(project)
    wheel_name = f"{project['name']}-{project['version']}-{TAG}.whl"
    record: List[str] = []
    with zipfile.ZipFile(Path(wheel_directory) / wheel_name, "w", zipfile.ZIP_DEFLATED) as wheel:
        entries = [(f"vardelo/{path.name}", path.read_bytes(), path.stat().st_mode) for path in _files()]
        entries += [(f"{info}/{file}", data, 0o644) for file, data in extra.items()]
        for name, data, mode in entries:
            entry = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            entry.external_attr = (mode & 0o777 | 0o100000) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(entry, data)
            record.append(_record_line(name, data))
        record.append(f"{info}/RECORD,,")
        wheel.writestr(f"{info}/RECORD", "\n".join(record) + "\n")
    return wheel_name


def build_sdist(sdist_directory: str, config_settings: Optional[Dict[str, Any]] = None) -> str:
    project = _project()
    base = f"{project['name']}-{project['version']}"
    sources = [ROOT / "pyproject.toml", ROOT / "README.md", Path(__file__)]
    sources += [path for path in _files() if path.suffix == ".py" or path.name == "py.typed"]
    with tarfile.open(Path(sdist_directory) / f"{base}.tar.gz", "w:gz") as archive:
        for path in sources:
            archive.add(path, arcname=f"{base}/{path.relative_to(ROOT).as_posix()}")
        info = tarfile.TarInfo(f"{base}/PKG-INFO")
        data = _metadata(project).encode()
        info.size = len(data)
        archive.addfile(info, io.BytesIO(data))
    return f"{base}.tar.gz"
