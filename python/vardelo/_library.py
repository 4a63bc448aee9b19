# SPDX-License-Identifier: Apache-2.0
"""Finds the shared library, declares its calls and serialises their use."""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import sys
import threading
from contextlib import contextmanager
from pathlib import Path
from typing import Any, Callable, Dict, Iterator, List, Mapping, Optional, Tuple, TypeVar, cast

from ._ink import InkTooLargeError

LIBRARY_VARIABLE = "VARDELO_LIBRARY"
LINE_LIBRARY_VARIABLE = "VARDELO_LINE_LIBRARY"
LINE_INVALID = -1
LINE_NO_MEMORY = -2
LINE_TOO_LARGE = -3


class zPOINT(ctypes.Structure):
    """One pen sample as the library reads it: 5 bytes, no padding."""

    _pack_ = 1
    _fields_ = [("x", ctypes.c_int16), ("y", ctypes.c_int16), ("flag", ctypes.c_uint8)]


if ctypes.sizeof(zPOINT) != 5:  # pragma: no cover - a broken ctypes
    raise ImportError("vardelo: ctypes does not pack zPOINT into 5 bytes")


class LibraryNotFoundError(OSError):
    """The shared library could not be found or loaded; the message says where we looked."""


def _file_names(stem: str = "vardelo") -> List[str]:
    if sys.platform == "win32":
        return [f"{stem}.dll", f"lib{stem}.dll"]
    # The line library's ABI number moved on when its parameter record grew.
    abi = 3 if stem == "vardelo_line" else 1
    if sys.platform == "darwin":
        return [f"lib{stem}.{abi}.dylib", f"lib{stem}.dylib"]
    return [f"lib{stem}.so.{abi}"]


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

_loaded: Dict[str, Any] = {}
_per_call: List[Optional["Line"]] = [None]
_per_call_known = False
_load_lock = threading.Lock()
T = TypeVar("T")


class _Bounds(ctypes.Structure):
    _fields_ = [
        ("lowest", ctypes.c_double),
        ("highest", ctypes.c_double),
        ("fallback", ctypes.c_double),
        ("lowest_excluded", ctypes.c_int),
        ("whole", ctypes.c_int),
    ]


class Line:
    """The line library (libvardelo_line) with its calls typed.

    Every call writes into a buffer of ours and returns the full count, so a
    short buffer is seen and the call made again with room for everything.
    """

    def __init__(self, library: ctypes.CDLL, path: str) -> None:
        self.path = path
        self._library = library
        try:
            self._split = library.VardeloLineSplit
            self._assign = library.VardeloLineAssign
        except AttributeError as error:
            raise LibraryNotFoundError(
                f"vardelo: {path} is not the Vardelo line library ({error})"
            ) from None
        ints = ctypes.POINTER(ctypes.c_int)
        self._split.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p, ints, ctypes.c_int]
        self._split.restype = ctypes.c_int
        self._assign.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p, ints, ctypes.c_int, ints]
        self._assign.restype = ctypes.c_int
        # Newer libraries add the core with a per-call sensitivity and a version query.
        self._core = getattr(library, "VardeloCoreSplit", None)
        if self._core is not None:
            self._core.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ints, ctypes.c_int]
            self._core.restype = ctypes.c_int
        self._version = getattr(library, "VardeloVersion", None)
        if self._version is not None:
            self._version.argtypes = []
            self._version.restype = ctypes.c_char_p
        # The parameters, from the library's own table.
        self._table: Optional[List[Dict[str, Any]]] = None
        if hasattr(library, "VardeloLineOptionsCreate"):
            library.VardeloLineOptionsCreate.argtypes = []
            library.VardeloLineOptionsCreate.restype = ctypes.c_void_p
            library.VardeloLineOptionsFree.argtypes = [ctypes.c_void_p]
            library.VardeloLineOptionsFree.restype = None
            library.VardeloLineOptionsSet.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_double]
            library.VardeloLineOptionsSet.restype = ctypes.c_int
            library.VardeloLineParameterName.argtypes = [ctypes.c_int]
            library.VardeloLineParameterName.restype = ctypes.c_char_p
            library.VardeloLineParameterBounds.argtypes = [ctypes.c_int, ctypes.POINTER(_Bounds)]
            library.VardeloLineParameterBounds.restype = ctypes.c_int
            self._table = []
            for number in range(int(library.VardeloLineParameterCount())):
                bounds = _Bounds()
                library.VardeloLineParameterBounds(number, ctypes.byref(bounds))
                self._table.append({
                    "name": library.VardeloLineParameterName(number).decode("ascii"),
                    "number": number,
                    "lowest": bounds.lowest,
                    "highest": bounds.highest,
                    "default": bounds.fallback,
                    "lowest_excluded": bool(bounds.lowest_excluded),
                    "whole": bool(bounds.whole),
                })

    def parameters(self) -> List[Dict[str, Any]]:
        if self._table is None:
            raise LibraryNotFoundError(f"vardelo: {self.path} has no parameter table (an older library)")
        return [dict(row) for row in self._table]

    @contextmanager
    def _options(self, params: Optional[Mapping[str, float]]) -> Iterator[Optional[int]]:
        """The library's options with `params` set by name, or None for the defaults."""
        if not params:
            yield None
            return
        table = {row["name"]: row for row in self.parameters()}
        library = self._library
        options = library.VardeloLineOptionsCreate()
        if not options:
            raise MemoryError("vardelo: no memory for the line segmenter's options")
        try:
            for name, value in params.items():
                row = table.get(name)
                if row is None:
                    raise ValueError(f"vardelo: the line segmenter has no parameter {name!r}")
                if isinstance(value, bool) or not isinstance(value, (int, float)):
                    raise TypeError(f"vardelo: parameter {name} must be a number, not {value!r}")
                if library.VardeloLineOptionsSet(options, row["number"], float(value)) != 0:
                    raise ValueError(
                        f"vardelo: {name} = {value!r} is out of its bounds {row['lowest']} .. {row['highest']}"
                    )
            yield options
        finally:
            library.VardeloLineOptionsFree(options)

    @property
    def has_core(self) -> bool:
        return self._core is not None

    def version(self) -> Optional[str]:
        if self._version is None:
            return None
        text = self._version()
        return text.decode("ascii", "replace") if text is not None else None

    @staticmethod
    def _filled(name: str, call: Callable[[Any, int], Any], room: int) -> List[int]:
        # `room` is enough for every answer the library can give; should it
        # ever say more, the call runs again with room for all of it.
        while True:
            buffer = (ctypes.c_int * max(1, room))()
            count = int(call(buffer, room))
            if count == LINE_NO_MEMORY:
                raise MemoryError(f"vardelo: {name} ran out of memory")
            if count == LINE_TOO_LARGE:
                # The binding checks the limits first; a library with lower ones says so here.
                raise InkTooLargeError(f"vardelo: {name} refused the ink as beyond its limits")
            if count < 0:
                raise RuntimeError(f"vardelo: {name} refused its arguments ({count})")
            if count <= room:
                return buffer[:count]
            room = count

    def split(self, data: Any, count: int, room: int, params: Optional[Mapping[str, float]] = None) -> List[int]:
        with self._options(params) as options:
            return self._filled(
                "VardeloLineSplit", lambda buffer, size: self._split(data, count, options, buffer, size), room
            )

    def assign(self, data: Any, count: int, room: int, params: Optional[Mapping[str, float]] = None) -> List[int]:
        characters = ctypes.c_int(0)
        with self._options(params) as options:
            return self._filled(
                "VardeloLineAssign",
                lambda buffer, size: self._assign(data, count, options, buffer, size, ctypes.byref(characters)),
                room,
            )

    def core_split(self, data: Any, count: int, sensitivity: int, room: int) -> List[int]:
        assert self._core is not None
        core = self._core
        return self._filled(
            "VardeloCoreSplit", lambda buffer, size: core(data, count, sensitivity, buffer, size), room
        )


def _try(path: str, tried: List[str], make: Callable[[ctypes.CDLL, str], T]) -> Optional[T]:
    try:
        library = ctypes.CDLL(path)
    except OSError as error:
        tried.append(f"{path}: {error}")
        return None
    # A file path is reported absolute; a bare name is what the system loader was asked for.
    return make(library, os.path.abspath(path) if os.sep in path else path)


def _setting(stem: str, variable: str) -> Optional[Tuple[str, str]]:
    """The path the environment names for `stem` and the variable that names it, or None.

    VARDELO_LIBRARY set to a folder names the folder of both libraries; the
    line library's own variable, when set, comes first.
    """
    setting = os.environ.get(variable)
    if setting:
        return setting, variable
    core = os.environ.get(LIBRARY_VARIABLE)
    if stem == "vardelo_line" and core and Path(core).is_dir():
        return core, LIBRARY_VARIABLE
    return None


def core_is_pinned() -> bool:
    """VARDELO_LIBRARY names a file (or a path that is none): the core must come from it alone."""
    core = os.environ.get(LIBRARY_VARIABLE)
    return core is not None and core != "" and not Path(core).is_dir()


def _load(stem: str, variable: str, make: Callable[[ctypes.CDLL, str], T]) -> T:
    tried: List[str] = []
    named = _setting(stem, variable)
    if named:
        setting, named_by = named
        # An explicit setting is never replaced by some other copy.
        candidates = (
            [str(Path(setting) / name) for name in _file_names(stem)]
            if Path(setting).is_dir()
            else [setting]
        )
        for candidate in candidates:
            loaded = _try(candidate, tried, make)
            if loaded:
                return loaded
        raise LibraryNotFoundError(
            f"vardelo: cannot load lib{stem} from {named_by}={setting}:\n  " + "\n  ".join(tried)
        )
    tried.append(f"{variable}: not set")

    package = Path(__file__).resolve().parent
    for name in _file_names(stem):
        beside = package / name
        if beside.exists():
            loaded = _try(str(beside), tried, make)
            if loaded:
                return loaded
        else:
            tried.append(f"{beside}: no such file")

    names = _file_names(stem)
    found = ctypes.util.find_library(stem)
    if found and found not in names:
        names.append(found)
    for name in names:
        loaded = _try(name, tried, make)
        if loaded:
            return loaded

    raise LibraryNotFoundError(
        f"vardelo: cannot find the shared library lib{stem}. Looked at:\n  "
        + "\n  ".join(tried)
        + f"\nBuild it and run scripts/python-install.sh, or set {variable}"
        " to the library file."
    )


def _once(stem: str, variable: str, make: Callable[[ctypes.CDLL, str], T]) -> T:
    """The library `stem`, loaded on first use."""
    if stem not in _loaded:
        with _load_lock:
            if stem not in _loaded:
                _loaded[stem] = _load(stem, variable, make)
    return cast(T, _loaded[stem])


def native() -> Native:
    """The library, loaded on first use."""
    return _once("vardelo", LIBRARY_VARIABLE, Native)


def line() -> "Line":
    """The line segmenter's library, loaded on first use."""
    return _once("vardelo_line", LINE_LIBRARY_VARIABLE, Line)


def core_per_call() -> Optional["Line"]:
    """The line library when it offers the core with a sensitivity per call, else None.

    None too when VARDELO_LIBRARY names a file: the core then runs from that file.
    """
    global _per_call_known
    if not _per_call_known:
        loaded: Optional[Line] = None
        # A core named by file is used as named, never the line library's copy.
        if not core_is_pinned():
            try:
                loaded = line()
            except LibraryNotFoundError:
                loaded = None
        with _load_lock:
            _per_call[0] = loaded if loaded is not None and loaded.has_core else None
            _per_call_known = True
    return _per_call[0]
