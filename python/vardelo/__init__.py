# SPDX-License-Identifier: Apache-2.0
"""Vardelo: cut one line of online handwritten ink into characters.

This package calls the Vardelo shared libraries (the same ones a host program
ships) through ctypes. Ink is a sequence of pen samples ``(x, y, flag)``: x and
y are whole numbers 0..2037, the range the library's rules are made for, with
the smaller y nearer the top, and flag is a byte, ``'@'`` (64) on the last
point of each stroke. Points after the last ``'@'`` belong to no stroke. The
answer is the index of the first point of each character.

    >>> import vardelo
    >>> ink = [(10, 10, 0), (20, 20, 0), (30, 30, "@"),
    ...        (100, 10, 0), (110, 20, 0), (120, 30, "@")]
    >>> vardelo.split(ink)
    [0, 3]
    >>> vardelo.split(ink, 50, method="core")
    [0, 3]
    >>> vardelo.assign(ink + [(12, 5, 0), (14, 8, "@")])
    [0, 1, 0]
    >>> vardelo.split_strokes([[(10, 10), (30, 30)], [(100, 10), (120, 30)]])
    [range(0, 1), range(1, 2)]

Two methods:
    "line"  the default, as in the vardelo tool and the playground: the line
            segmenter (libvardelo_line), the best cut of the whole line,
            about twice as many lines right on handwriting; a stroke written
            late (a dot added after the next character) goes back to its
            character. It has no sensitivity. Ink without strokes has no
            characters, []. Coordinates may be any whole number in
            -32768..32767: only their differences matter.
    "core"  the library's calls (SplitChar), block by block; `sensitivity`
            a whole number 0..100 (default 50), higher values cut fewer
            characters; coordinates 0..2037. The first entry of its answer
            is always 0, also for ink without strokes.

A sensitivity given without method="core" is refused (ValueError): the core
was the default up to 1.1, and split(points, 30) would otherwise be cut by
another method than its caller meant. docs/behaviour.md has the rules
every interface shares.

Calls:
    split(points, sensitivity=None, method="line")          first point of each character
    assign(points, sensitivity=None, method="line")         character of each stroke
    split_strokes(strokes, sensitivity=None, method="line") strokes of each character
    assign_strokes(strokes, sensitivity=None, method="line")  character of each stroke
    characters(points, starts)                         point range and box of each character
    fit(strokes)                                       ink moved and scaled into 0..2037
    point_dtype()                                      NumPy dtype handed to the library uncopied
    library_version()                                  version of the loaded line library
    line_parameters()                                  the line segmenter's parameters, bounds, defaults
    vardelo.readers.read_ink(file)                     strokes and truth of InkML, JSON, UNIPEN, .zpt

The core's sensitivity belongs to each call: with a line library that has
VardeloCoreSplit, calls run side by side on any number of threads. Without
it the core's factors are process-wide, so each call sets its sensitivity and
segments under one lock; the answers are the same either way.

Ink the library cannot take (a coordinate that is not a whole number in
0..2037, or in -32768..32767 for the line segmenter, a flag outside 0..255,
a point that is not a triple, a wrong array shape, a masked array) raises
InkError, a ValueError that names the point.
Nothing reaches the library unchecked; fit() brings other ink into range.
Ink of more than STROKE_LIMIT (16,384) strokes or POINT_LIMIT (1,048,576)
points, those after the last stroke included, raises InkTooLargeError, an
InkError, before any work, whichever method: the line library refuses it,
and the core's work grows about as the square of the strokes.

The libraries are looked for, in order, at the path in the environment
variable VARDELO_LIBRARY (VARDELO_LINE_LIBRARY for libvardelo_line; a folder
in VARDELO_LIBRARY holds both), next to this package (scripts/python-install.sh
puts them there) and through the system loader. A path set is the only place
looked at: a missing one is an error, and a VARDELO_LIBRARY that names a file
runs the core from that file alone. Each is loaded on first use, and
LibraryNotFoundError lists every place tried.
"""

import math
import operator
from bisect import bisect_right
from dataclasses import dataclass
from typing import Any, Dict, Iterable, List, Mapping, Optional, Sequence, Tuple

from . import _library
from ._ink import (
    COORDINATE_MAX,
    POINT_LIMIT,
    STROKE_END,
    STROKE_LIMIT,
    InkError,
    InkTooLargeError,
    check_limits,
    coordinates,
    ink_from_strokes,
    native_ink,
    point_dtype,
    stroke_count,
    stroke_firsts,
)
from ._library import LibraryNotFoundError

__version__ = "1.1.0"

__all__ = [
    "Box",
    "Character",
    "FitReport",
    "InkError",
    "InkTooLargeError",
    "LibraryNotFoundError",
    "POINT_LIMIT",
    "STROKE_LIMIT",
    "assign",
    "assign_strokes",
    "characters",
    "fit",
    "library_path",
    "library_version",
    "line_parameters",
    "line_library_path",
    "point_dtype",
    "split",
    "split_strokes",
]

METHODS = ("core", "line")

DEFAULT_SENSITIVITY = 50


@dataclass(frozen=True)
class Box:
    """The box spanned by some points; the smaller y is the top."""

    left: int
    top: int
    right: int
    bottom: int

    @property
    def width(self) -> int:
        return self.right - self.left

    @property
    def height(self) -> int:
        return self.bottom - self.top


@dataclass(frozen=True)
class Character:
    """One character: the indices of its points and the box of all those points.

    `box` is None for a character without points. The library itself measures
    strokes by the box of their first and last point, so `box` can be larger
    than what the library compared.
    """

    points: range
    box: Optional[Box]


def _method(method: Optional[str], sensitivity: Optional[int]) -> str:
    if method is None:
        if sensitivity is not None:
            # The core was the default up to 1.1: an old call must not be
            # cut by another method without a word.
            raise ValueError(
                f"sensitivity {sensitivity!r} belongs to the core's method: pass method=\"core\""
                " (the default method is the line segmenter, which has no sensitivity)"
            )
        return "line"
    if method not in METHODS:
        raise ValueError(f"method must be 'core' or 'line', not {method!r}")
    if method == "line" and sensitivity is not None:
        raise ValueError("sensitivity belongs to the core (method='core'); the line segmenter has none")
    return method


def _sensitivity(sensitivity: Optional[int]) -> int:
    if sensitivity is None:
        return DEFAULT_SENSITIVITY
    if isinstance(sensitivity, (bool, float)) or not hasattr(sensitivity, "__index__"):
        raise TypeError(f"sensitivity must be a whole number 0..100, not {sensitivity!r}")
    value = operator.index(sensitivity)
    # Refused, as VardeloCoreSplit and the tool refuse it: a clamped 500
    # would hide a caller's mistake.
    if not 0 <= value <= 100:
        raise ValueError(f"sensitivity {value} is outside 0..100")
    return value


def _checked(points: Any, method: Optional[str], sensitivity: Optional[int]) -> Tuple[Any, str]:
    """The ink checked for `method`, and the method."""
    chosen = _method(method, sensitivity)
    return native_ink(points, line=chosen == "line"), chosen


def _params(method: str, params: Optional[Mapping[str, float]]) -> Optional[Mapping[str, float]]:
    if params is not None and method != "line":
        raise ValueError("params belong to the line segmenter (method='line'); the core has a sensitivity")
    return params


def _segment(
    ink: Any, sensitivity: Optional[int], method: str = "core", params: Optional[Mapping[str, float]] = None
) -> List[int]:
    """The starts `method` gives for checked ink."""
    check_limits(ink)
    if method == "line":
        return _library.line().split(ink.data, ink.size, stroke_count(ink), _params(method, params))
    _params(method, params)
    threshold = _sensitivity(sensitivity)
    per_call = _library.core_per_call()
    if per_call is not None:
        # No character starts but at a stroke: one entry per stroke is room for all.
        return per_call.core_split(ink.data, ink.size, threshold, stroke_count(ink) + 1)
    native = _library.native()
    with _library.lock:
        return native.split(ink.data, ink.size, threshold)


def _assignment(
    ink: Any, sensitivity: Optional[int], method: str, params: Optional[Mapping[str, float]] = None
) -> List[int]:
    check_limits(ink)
    if method == "line":
        return _library.line().assign(ink.data, ink.size, stroke_count(ink), _params(method, params))
    _params(method, params)
    starts = _segment(ink, sensitivity)
    # A core character is the run of strokes from its start to the next one.
    return [max(0, bisect_right(starts, first) - 1) for first in stroke_firsts(ink)]


def split(
    points: Any,
    sensitivity: Optional[int] = None,
    method: Optional[str] = None,
    params: Optional[Mapping[str, float]] = None,
) -> List[int]:
    """Return the index of the first point of each character of `points`.

    points: a sequence of ``(x, y, flag)`` with x and y whole numbers in
        0..2037 (-32768..32767 for the line segmenter) and flag an integer 0..255 or a one-character string
        (``'@'`` ends a stroke); or a NumPy array, either structured with
        fields x, y and flag or of shape (n, 3). An array of dtype
        ``point_dtype()`` that is contiguous is handed to the library without
        copying; any other array is checked and copied. Masked arrays are
        refused: the library would see the masked values.
    sensitivity: the core's, a whole number 0..100, higher cuts fewer
        characters; None means the library's default, 50. Other values are
        refused (TypeError for a non-integer, ValueError outside 0..100), as
        by VardeloCoreSplit and the tool. Only with method "core".
    method: "line" (the line segmenter; None means it) or "core" (the
        library's SplitChar).
    params: the line segmenter's parameters to change, by name (see
        line_parameters()); the rest keep their defaults. Only with method
        "line".

    The core's answer starts with 0 and never descends; ink with no stroke,
    or a single group of touching strokes, is one character, ``[0]``. The
    line segmenter's answer ascends and is ``[]`` for ink without strokes.
    There is no limit on the number of characters. Threads may share this
    call (see the module help).

    Raises InkError (a ValueError) for ink the library cannot take, ValueError
    for an unknown method or a sensitivity given without method "core", and
    LibraryNotFoundError if a shared library cannot be loaded.
    """
    ink, chosen = _checked(points, method, sensitivity)
    return _segment(ink, sensitivity, chosen, params)


def assign(
    points: Any,
    sensitivity: Optional[int] = None,
    method: Optional[str] = None,
    params: Optional[Mapping[str, float]] = None,
) -> List[int]:
    """Return, for every stroke in writing order, the number of its character.

    Arguments as for split(). Characters are numbered as split() orders
    them. The core's characters are runs of consecutive strokes; the line
    segmenter gives a stroke written late to the character it belongs to,
    so its numbers need not ascend. Ink without strokes gives ``[]``.
    """
    ink, chosen = _checked(points, method, sensitivity)
    return _assignment(ink, sensitivity, chosen, params)


def split_strokes(
    strokes: Iterable[Any], sensitivity: Optional[int] = None, method: Optional[str] = None
) -> List[Sequence[int]]:
    """Return, for each character, the indices of the strokes it covers.

    strokes: a sequence of strokes, each a non-empty sequence of ``(x, y)``
        (lists, tuples or an (n, 2) NumPy array). The last point of each
        stroke is marked as the end of the stroke.
    sensitivity, method: as for split().

    A character's strokes are a ``range`` when they follow one another, as
    the core's always do; the line segmenter gives a stroke written late
    back to its character, whose strokes are then a tuple, ascending.
    Together the characters cover every stroke once. With the core, no
    strokes give ``[range(0, 0)]``, the library's single empty character;
    with the line segmenter, ``[]``.

    Raises InkError naming (stroke, point) for a stroke without points or a
    point the library cannot take.
    """
    chosen = _method(method, sensitivity)
    ink, firsts = ink_from_strokes(strokes, line=chosen == "line")
    if chosen == "line":
        owners = _assignment(ink, None, "line")
        members: List[List[int]] = [[] for _ in range(max(owners, default=-1) + 1)]
        for stroke, owner in enumerate(owners):
            members[owner].append(stroke)
        return [
            range(m[0], m[-1] + 1) if m and m[-1] - m[0] + 1 == len(m) else tuple(m) for m in members
        ]
    starts = _segment(ink, sensitivity)
    # Every character begins at a stroke's first point.
    stroke_starts = [max(0, bisect_right(firsts, start) - 1) for start in starts]
    ends = stroke_starts[1:] + [len(firsts)]
    return [range(first, end) for first, end in zip(stroke_starts, ends)]


def assign_strokes(
    strokes: Iterable[Any], sensitivity: Optional[int] = None, method: Optional[str] = None
) -> List[int]:
    """Return the number of the character of every stroke; strokes as for split_strokes().

    >>> assign_strokes([[(10, 10), (30, 30)], [(100, 10), (120, 30)], [(12, 5), (14, 8)]])
    [0, 1, 0]
    """
    chosen = _method(method, sensitivity)
    ink, _ = ink_from_strokes(strokes, line=chosen == "line")
    return _assignment(ink, sensitivity, chosen)


def _extent(values: Any) -> Tuple[Any, Any]:
    """The smallest and largest of some coordinates."""
    if hasattr(values, "min"):  # a NumPy column
        return int(values.min()), int(values.max())
    return min(values), max(values)


def _box(xs: Any, ys: Any, begin: int = 0, end: Optional[int] = None) -> Optional[Box]:
    """The box of the points begin..end of the coordinates xs, ys; None for no points."""
    xs, ys = xs[begin:end], ys[begin:end]
    if len(xs) == 0:
        return None
    left, right = _extent(xs)
    top, bottom = _extent(ys)
    return Box(left, top, right, bottom)


def characters(points: Any, starts: Sequence[int]) -> List[Character]:
    """Return the point range and box of each character, e.g. for drawing.

    points: the ink as given to split().
    starts: the answer of split() for it: 0 first, never descending, each at
        most the number of points.

    Character k covers points ``starts[k]`` up to the next start; the last
    one runs to the end of the ink, including any points after the last '@'.
    """
    ink = native_ink(points, line=True)
    checked: List[int] = []
    for index, start in enumerate(starts):
        if isinstance(start, float) or not hasattr(start, "__index__"):
            raise ValueError(f"starts[{index}] = {start!r} is not an integer")
        start = operator.index(start)
        previous = checked[-1] if checked else 0
        if not previous <= start <= ink.size or (index == 0 and start != 0):
            raise ValueError(
                f"starts[{index}] = {start}: starts must begin at 0, never descend"
                f" and stay within the {ink.size} points"
            )
        checked.append(start)
    if not checked:
        raise ValueError("starts is empty; every answer has at least the entry 0")
    xs, ys = coordinates(ink)
    ends = checked[1:] + [ink.size]
    return [Character(range(begin, end), _box(xs, ys, begin, end)) for begin, end in zip(checked, ends)]


def library_path() -> str:
    """Load the shared library if needed and return the name it was loaded by.

    Raises LibraryNotFoundError, listing every place tried, when it cannot be
    loaded (the module help gives the search order).
    """
    return _library.native().path


def line_library_path() -> str:
    """Load the line segmenter's library (libvardelo_line) if needed and return its name."""
    return _library.line().path


def line_parameters() -> List[Dict[str, Any]]:
    """The line segmenter's parameters, from the library's own table, in its
    order: each a dict of name, number, lowest, highest, default,
    lowest_excluded (values must lie above lowest) and whole.

    Raises LibraryNotFoundError when the line library cannot be loaded or
    has no table (an older library).
    """
    return _library.line().parameters()


def library_version() -> str:
    """The version the loaded line library reports (VardeloVersion), e.g. "1.0.0".

    Raises LibraryNotFoundError when the line library cannot be loaded or is
    older than the call.
    """
    version = _library.line().version()
    if version is None:
        raise LibraryNotFoundError(
            f"vardelo: {_library.line().path} has no VardeloVersion (an older library)"
        )
    return version


@dataclass(frozen=True)
class FitReport:
    """What fit() did: each coordinate became round((value + offset) * scale)."""

    changed: bool
    offset_x: float = 0.0
    offset_y: float = 0.0
    scale: float = 1.0


def _round_half_up(value: float) -> int:
    # As C's round() for the non-negative values fit() rounds; Python's
    # round() would take halves to even and move some points by one.
    whole = math.floor(value)
    return int(whole) + (1 if value - whole >= 0.5 else 0)


def fit(strokes: Iterable[Any]) -> Tuple[List[List[Tuple[int, int]]], FitReport]:
    """Bring strokes into the library's range, as the tool's --fit does.

    strokes: a sequence of strokes, each a sequence of ``(x, y)`` numbers
        (e.g. read_ink(...).strokes). Ink already of whole numbers in 0..2037
        is returned unchanged. Other ink is moved to the origin, scaled
        uniformly (down when its larger side exceeds 2037; up to a side of
        2037 when it has decimals, so that rounding keeps its shape) and
        rounded. Raises InkError for a coordinate that is not finite, and
        for ink whose larger side is too small (below about 2e-305) for any
        finite scale to take it to 2037.

    >>> fit([[(-50.5, 10), (3000, 20)]])
    ([[(0, 0), (2037, 7)]], FitReport(changed=True, offset_x=50.5, offset_y=-10.0, scale=0.6677593837075889))
    """
    listed = [[(float(point[0]), float(point[1])) for point in stroke] for stroke in strokes]
    values = [point for stroke in listed for point in stroke]
    for index, (x, y) in enumerate(values):
        if not (math.isfinite(x) and math.isfinite(y)):
            raise InkError(f"point {index}: ({x}, {y}) is not finite", index)
    if not values:
        return [], FitReport(False)
    outside = any(not (0 <= v <= COORDINATE_MAX) for point in values for v in point)
    fractional = any(v != math.floor(v) for point in values for v in point)
    if not outside and not fractional:
        return [[(int(x), int(y)) for x, y in stroke] for stroke in listed], FitReport(False)
    min_x, max_x = _extent([x for x, _ in values])
    min_y, max_y = _extent([y for _, y in values])
    # Differences of doubles near their limits overflow; halves do not.
    side_halves = max(max_x / 2 - min_x / 2, max_y / 2 - min_y / 2)
    scale = 1.0
    if side_halves > COORDINATE_MAX / 2 or (fractional and side_halves > 0):
        scale = (COORDINATE_MAX / 2) / side_halves
        # A side below some 1e-305 needs a scale past the largest float, and
        # 0 * inf would make NaN; the tool refuses such ink the same way.
        if not math.isfinite(scale * 2):
            raise InkError(f"the ink's larger side, {side_halves * 2:.10g}, is too small to scale to 0..2037")
    def place(value: float, low: float) -> int:
        moved = (value / 2 - low / 2) * scale * 2
        return min(COORDINATE_MAX, max(0, _round_half_up(moved)))
    fitted = [[(place(x, min_x), place(y, min_y)) for x, y in stroke] for stroke in listed]
    return fitted, FitReport(True, -min_x, -min_y, scale)
