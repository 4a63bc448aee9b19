"""Vardelo: cut one line of online handwritten ink into characters.

This package calls the Vardelo shared library (the same one a host program
ships) through ctypes. Ink is a sequence of pen samples ``(x, y, flag)``: x and
y are signed 16-bit coordinates (the library's rules are made for 0..2037,
with the smaller y nearer the top) and flag is a byte, ``'@'`` (64) on the
last point of each stroke. Points after the last ``'@'`` belong to no stroke.
The answer is the index of the first point of each character; the first
entry is always 0.

    >>> import vardelo
    >>> ink = [(10, 10, 0), (20, 20, 0), (30, 30, "@"),
    ...        (100, 10, 0), (110, 20, 0), (120, 30, "@")]
    >>> vardelo.split(ink)
    [0, 3]
    >>> vardelo.split_strokes([[(10, 10), (30, 30)], [(100, 10), (120, 30)]])
    [range(0, 1), range(1, 2)]

Calls:
    split(points, sensitivity=None)        start index of each character
    split_strokes(strokes, sensitivity=None)  stroke range of each character
    characters(points, starts)             point range and box of each character
    point_dtype()                          NumPy dtype handed to the library uncopied

Sensitivity runs from 0 to 100 (default 50); higher values cut fewer
characters. The library keeps it in process-wide factors, so every call sets
its own sensitivity and segments under one lock: calls from many threads are
safe and each gets the answer for its own sensitivity, but they run one at a
time.

Ink the library cannot take (a coordinate outside -32768..32767, a flag outside
0..255, a point that is not a triple, a wrong array shape) raises InkError, a
ValueError that names the point. Nothing reaches the library unchecked.

The shared library is looked for, in order, at the path in the environment
variable VARDELO_LIBRARY, next to this package (scripts/python-install.sh
puts it there) and through the system loader; it is loaded on first use, and
LibraryNotFoundError lists every place tried.
"""

import operator
from bisect import bisect_right
from dataclasses import dataclass
from typing import Any, Iterable, List, Optional, Sequence, Tuple

from . import _library
from ._ink import InkError, coordinates, ink_from_strokes, native_ink, point_dtype
from ._library import LibraryNotFoundError

__version__ = "1.1.0"

__all__ = [
    "Box",
    "Character",
    "InkError",
    "LibraryNotFoundError",
    "characters",
    "library_path",
    "point_dtype",
    "split",
    "split_strokes",
]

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


def _sensitivity(sensitivity: Optional[int]) -> int:
    if sensitivity is None:
        return DEFAULT_SENSITIVITY
    if isinstance(sensitivity, float) or not hasattr(sensitivity, "__index__"):
        raise TypeError(f"sensitivity must be an integer from 0 to 100, not {sensitivity!r}")
    # The library clamps any int; doing it here also keeps huge values out of the C int.
    return min(100, max(0, operator.index(sensitivity)))


def _segment(ink: Any, sensitivity: Optional[int]) -> List[int]:
    threshold = _sensitivity(sensitivity)
    native = _library.native()
    with _library.lock:
        return native.split(ink.data, ink.size, threshold)


def split(points: Any, sensitivity: Optional[int] = None) -> List[int]:
    """Return the index of the first point of each character of `points`.

    points: a sequence of ``(x, y, flag)`` with integer x and y in
        -32768..32767 and flag an integer 0..255 or a one-character string
        (``'@'`` ends a stroke); or a NumPy array, either structured with
        fields x, y and flag or of shape (n, 3). An array of dtype
        ``point_dtype()`` that is contiguous is handed to the library without
        copying; any other array is checked and copied.
    sensitivity: 0..100, higher cuts fewer characters; None means the
        library's default, 50. Values outside 0..100 are clamped, as the
        library does.

    The result starts with 0 and never descends; ink with no stroke, or a
    single group of touching strokes, is one character, ``[0]``. There is no
    limit on the number of characters. Calls are serialised by a lock (the
    library's sensitivity is process-wide), so threads may share this call.

    Raises InkError (a ValueError) for ink the library cannot take and
    LibraryNotFoundError if the shared library cannot be loaded.
    """
    return _segment(native_ink(points), sensitivity)


def split_strokes(strokes: Iterable[Any], sensitivity: Optional[int] = None) -> List[range]:
    """Return, for each character, the range of indices of the strokes it covers.

    strokes: a sequence of strokes, each a non-empty sequence of ``(x, y)``
        (lists, tuples or an (n, 2) integer NumPy array). The last point of
        each stroke is marked as the end of the stroke.
    sensitivity: as for split().

    The ranges follow one another and together cover every stroke; no strokes
    give ``[range(0, 0)]``, the library's single empty character.

    Raises InkError naming (stroke, point) for a stroke without points or a
    point the library cannot take.
    """
    ink, firsts = ink_from_strokes(strokes)
    starts = _segment(ink, sensitivity)
    # Every character begins at a stroke's first point.
    stroke_starts = [max(0, bisect_right(firsts, start) - 1) for start in starts]
    ends = stroke_starts[1:] + [len(firsts)]
    return [range(first, end) for first, end in zip(stroke_starts, ends)]


def _extent(values: Any, begin: int, end: int) -> Tuple[int, int]:
    part = values[begin:end]
    if hasattr(part, "min"):
        return int(part.min()), int(part.max())
    return min(part), max(part)


def characters(points: Any, starts: Sequence[int]) -> List[Character]:
    """Return the point range and box of each character, e.g. for drawing.

    points: the ink as given to split().
    starts: the answer of split() for it: 0 first, never descending, each at
        most the number of points.

    Character k covers points ``starts[k]`` up to the next start; the last
    one runs to the end of the ink, including any points after the last '@'.
    """
    ink = native_ink(points)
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
    result = []
    for begin, end in zip(checked, checked[1:] + [ink.size]):
        box = None
        if end > begin:
            left, right = _extent(xs, begin, end)
            top, bottom = _extent(ys, begin, end)
            box = Box(left, top, right, bottom)
        result.append(Character(range(begin, end), box))
    return result


def library_path() -> str:
    """Load the shared library if needed and return the name it was loaded by.

    Raises LibraryNotFoundError, listing every place tried, when it cannot be
    loaded (the module help gives the search order).
    """
    return _library.native().path
