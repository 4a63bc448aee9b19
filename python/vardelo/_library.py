"""Finds the shared library, declares its calls and serialises their use."""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import sys
import threading
from pathlib import Path
from typing import Any, List, Optional

LIBRARY_VARIABLE = "VARDELO_LIBRARY"


class zPOINT(ctypes.Structure):
    """One pen sample as the library reads it: 5 bytes, no padding."""

    _pack_ = 1
    _fields_ = [("x", ctypes.c_int16), ("y", ctypes.c_int16), ("flag", ctypes.c_uint8)]


if ctypes.sizeof(zPOINT) != 5:  # pragma: no cover - a broken ctypes
    raise ImportError("vardelo: ctypes does not pack zPOINT into 5 bytes")


class LibraryNotFoundError(OSError):
    """The shared library could not be found or loaded; the message says where we looked."""


def _file_names() -> List[str]:
    if sys.platform == "win32":
        return ["vardelo.dll", "libvardelo.dll"]
    if sys.platform == "darwin":
        return ["libvardelo.1.dylib", "libvardelo.dylib"]
    return ["libvardelo.so.1"]


def _c_runtime_free(library: ctypes.CDLL) -> Any:
    """The free() that the library's malloc() pairs with."""
    if sys.platform == "win32":
        # GetProcAddress does not look into a DLL's imports; mingw-w64 as
        # Debian builds it links the library against msvcrt.dll.
        free = ctypes.cdll.msvcrt.free
    else:
        # dlsym on the library's handle searches the library and then its
        # dependencies, so this is the C runtime the library itself calls.
        free = library.free
    free.argtypes = [ctypes.c_void_p]
    free.restype = None
    return free


class Native:
    """The loaded library with its calls typed."""

    def __init__(self, library: ctypes.CDLL, path: str) -> None:
        self.path = path
        self._library = library
        try:
            split_char = library.SplitChar
            set_threshold = library.SetSplitThreshold
        except AttributeError as error:
            raise LibraryNotFoundError(
                f"vardelo: {path} is not the Vardelo library ({error})"
            ) from None
        # C++ passes the int*& result as a pointer to the pointer.
        split_char.argtypes = [
            ctypes.c_void_p,
            ctypes.c_int,
            ctypes.POINTER(ctypes.POINTER(ctypes.c_int)),
        ]
        split_char.restype = ctypes.c_int
        set_threshold.argtypes = [ctypes.c_int]
        set_threshold.restype = None
        self._split_char = split_char
        self._set_threshold = set_threshold
        self._free = _c_runtime_free(library)

    def split(self, data: Any, count: int, sensitivity: int) -> List[int]:
        """Runs SplitChar on `count` records in `data` (bytes or an address) with the given sensitivity.

        The caller holds `lock`: the sensitivity is process-wide in the library
        and must not change while a segmentation runs.
        """
        self._set_threshold(sensitivity)
        starts = ctypes.POINTER(ctypes.c_int)()
        n = self._split_char(data, count, ctypes.byref(starts))
        if not starts:
            # The single-group exit hands back no array; so does a failed
            # allocation, which the library reports as one character.
            if n != 1:
                raise MemoryError(f"vardelo: SplitChar returned {n} characters and no array")
            return [0]
        try:
            if n < 1:
                raise RuntimeError(f"vardelo: SplitChar returned {n} characters")
            return starts[:n]
        finally:
            self._free(starts)


# SetSplitThreshold must not run while a segmentation call runs, and the
# factors it sets are shared by every call in the process, so each call sets
# its own sensitivity and segments while holding this lock.
lock = threading.Lock()

_native: Optional[Native] = None
_load_lock = threading.Lock()


def _try(path: str, tried: List[str]) -> Optional[Native]:
    try:
        library = ctypes.CDLL(path)
    except OSError as error:
        tried.append(f"{path}: {error}")
        return None
    # A file path is reported absolute; a bare name is what the system loader was asked for.
    return Native(library, os.path.abspath(path) if os.sep in path else path)


def _load() -> Native:
    tried: List[str] = []
    setting = os.environ.get(LIBRARY_VARIABLE)
    if setting:
        # An explicit setting is never replaced by some other copy.
        candidates = (
            [str(Path(setting) / name) for name in _file_names()]
            if Path(setting).is_dir()
            else [setting]
        )
        for candidate in candidates:
            native = _try(candidate, tried)
            if native:
                return native
        raise LibraryNotFoundError(
            f"vardelo: cannot load the library named by {LIBRARY_VARIABLE}:\n  "
            + "\n  ".join(tried)
        )
    tried.append(f"{LIBRARY_VARIABLE}: not set")

    package = Path(__file__).resolve().parent
    for name in _file_names():
        beside = package / name
        if beside.exists():
            native = _try(str(beside), tried)
            if native:
                return native
        else:
            tried.append(f"{beside}: no such file")

    names = _file_names()
    found = ctypes.util.find_library("vardelo")
    if found and found not in names:
        names.append(found)
    for name in names:
        native = _try(name, tried)
        if native:
            return native

    raise LibraryNotFoundError(
        "vardelo: cannot find the Vardelo shared library. Looked at:\n  "
        + "\n  ".join(tried)
        + f"\nBuild it and run scripts/python-install.sh, or set {LIBRARY_VARIABLE}"
        " to the library file."
    )


def native() -> Native:
    """The library, loaded on first use."""
    global _native
    if _native is None:
        with _load_lock:
            if _native is None:
                _native = _load()
    return _native
