# SPDX-License-Identifier: Apache-2.0
"""Builds the vardelo wheel with nothing but the standard library.

The package is Python files and the shared libraries copied beside them, so
a wheel is a zip of them with its metadata. Building it here means installing
needs neither setuptools nor wheel: `pip install --no-build-isolation
./python` works with any Python 3.8+ that has pip, offline.

A wheel without libraries is pure Python (py3-none-any). One with libraries
is tagged for the platform the libraries are built for, read from their own
headers, so it is never installed where they cannot load.
scripts/python-install.sh builds it from a staged copy of this folder, so
that no library left in the source tree slips into a wheel.
"""

from __future__ import annotations

import base64
import hashlib
import io
import os
import re
import struct
import tarfile
import zipfile
from pathlib import Path
from typing import Any, Dict, List, Optional, Tuple

ROOT = Path(__file__).resolve().parent.parent
PACKAGE = ROOT / "vardelo"
# What the package ships: its modules, the typing marker and the libraries
# scripts/python-install.sh copies in (absent ones are simply not shipped).
PATTERNS = ["*.py", "py.typed", "lib*.so.[0-9]*", "lib*.dylib", "*.dll"]
PURE_TAG = "py3-none-any"
# The licence and notice: beside pyproject.toml in a staged tree, one folder
# up in the repository.
LICENCE_FILES = ("LICENSE", "NOTICE")

# ELF e_machine and PE machine numbers of the platforms we build for.
_ELF_MACHINES = {3: "i686", 62: "x86_64", 183: "aarch64", 40: "armv7l"}
_PE_MACHINES = {0x14C: "win32", 0x8664: "win_amd64", 0xAA64: "win_arm64"}


def _platform(library: Path) -> str:
    """The wheel platform tag of a shared library, from its file header."""
    data = library.read_bytes()[:4096]
    if data[:4] == b"\x7fELF":
        little = data[5] == 1
        machine = struct.unpack("<H" if little else ">H", data[18:20])[0]
        if machine in _ELF_MACHINES:
            return f"linux_{_ELF_MACHINES[machine]}"
    elif data[:2] == b"MZ" and len(data) >= 64:
        offset = struct.unpack("<I", data[60:64])[0]
        header = library.read_bytes()[offset:offset + 6]
        if header[:4] == b"PE\0\0":
            machine = struct.unpack("<H", header[4:6])[0]
            if machine in _PE_MACHINES:
                return _PE_MACHINES[machine]
    elif library.suffix == ".dylib":
        import sysconfig

        return sysconfig.get_platform().replace("-", "_").replace(".", "_")
    raise ValueError(f"{library}: not a shared library of a platform this package knows")


def _tag(files: List[Path]) -> str:
    platforms = sorted({_platform(path) for path in files if path.suffix not in (".py", ".typed")})
    if len(platforms) > 1:
        raise ValueError(f"the libraries in {PACKAGE} are for several platforms: {', '.join(platforms)}")
    return f"py3-none-{platforms[0]}" if platforms else PURE_TAG


def _licence_files() -> List[Path]:
    found = []
    for name in LICENCE_FILES:
        for folder in (ROOT, ROOT.parent):
            if (folder / name).is_file():
                found.append(folder / name)
                break
    return found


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
    lines += [f"License-File: {path.name}" for path in _licence_files()]
    lines += ["Description-Content-Type: text/markdown", "", (ROOT / "README.md").read_text(encoding="utf-8")]
    return "\n".join(lines)


def _files() -> List[Path]:
    found = {path for pattern in PATTERNS for path in PACKAGE.glob(pattern) if path.is_file()}
    return sorted(found)


def _dist_info(project: Dict[str, str]) -> Tuple[str, Dict[str, bytes]]:
    name = f"{project['name']}-{project['version']}.dist-info"
    tag = _tag(_files())
    pure = "true" if tag == PURE_TAG else "false"
    files = {
        "METADATA": _metadata(project).encode(),
        "WHEEL": f"Wheel-Version: 1.0\nGenerator: vardelo_build\nRoot-Is-Purelib: {pure}\nTag: {tag}\n".encode(),
        "top_level.txt": b"vardelo\n",
    }
    for path in _licence_files():
        files[f"licenses/{path.name}"] = path.read_bytes()
    return name, files


def get_requires_for_build_wheel(config_settings: Optional[Dict[str, Any]] = None) -> List[str]:
    return []


def get_requires_for_build_sdist(config_settings: Optional[Dict[str, Any]] = None) -> List[str]:
    return []


def prepare_metadata_for_build_wheel(metadata_directory: str, config_settings: Optional[Dict[str, Any]] = None) -> str:
    name, files = _dist_info(_project())
    target = Path(metadata_directory) / name
    target.mkdir(parents=True, exist_ok=True)
    for file, data in files.items():
        (target / file).parent.mkdir(parents=True, exist_ok=True)
        (target / file).write_bytes(data)
    return name


def _record_line(path: str, data: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{path},sha256={digest},{len(data)}"


def build_wheel(wheel_directory: str, config_settings: Optional[Dict[str, Any]] = None,
                metadata_directory: Optional[str] = None) -> str:
    project = _project()
    info, extra = _dist_info(project)
    wheel_name = f"{project['name']}-{project['version']}-{_tag(_files())}.whl"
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
        for path in _licence_files():
            archive.add(path, arcname=f"{base}/{path.name}")
        info = tarfile.TarInfo(f"{base}/PKG-INFO")
        data = _metadata(project).encode()
        info.size = len(data)
        archive.addfile(info, io.BytesIO(data))
    return f"{base}.tar.gz"
