# SPDX-License-Identifier: Apache-2.0
"""Checks ink from Python and lays it out as the library's 5-byte records."""

import math
import numbers
import operator
import struct
import sys
from typing import Any, Iterable, List, NamedTuple, Optional, Sequence, Tuple, Union


# The range the library's rules are made for, as the vardelo tool enforces it:
# whole numbers 0..2037. fit() brings other ink into it.
COORDINATE_MIN, COORDINATE_MAX = 0, 2037
# The line segmenter takes any int16: only differences between coordinates matter.
LINE_MIN, LINE_MAX = -32768, 32767
FIT_HINT = "vardelo.fit() brings ink into range"
STROKE_END = ord("@")
# The library counts points in a C int.
MAX_POINTS = 2**31 - 1
# The line library's limits (VARDELO_LINE_MAX_STROKES, _MAX_POINTS), which
# the binding keeps for both methods: the core has none, and its work grows
# about as the square of the strokes.
STROKE_LIMIT = 16384
POINT_LIMIT = 1048576

_RECORD = struct.Struct("<hhB")

Position = Union[int, Tuple[int, int]]


class InkError(ValueError):
    """Ink the library cannot take. `position` names the point (or stroke, point)."""

    def __init__(self, message: str, position: Optional[Position] = None) -> None:
        super().__init__(message)
        self.position = position


class InkTooLargeError(InkError):
    """Ink of more than STROKE_LIMIT strokes or POINT_LIMIT points, refused before any work."""


class NativeInk(NamedTuple):
    """Ink ready for the library: `size` records in `data`, bytes or an array's address."""

    data: Any
    size: int
    array: Any  # the NumPy array whose memory `data` addresses, kept alive with it


def _where(position: Position) -> str:
    if isinstance(position, tuple):
        return f"stroke {position[0]}, point {position[1]}"
    return f"point {position}"


def _integer(value: Any, name: str, low: int, high: int, position: Position) -> int:
    if isinstance(value, float) or not hasattr(value, "__index__"):
        raise InkError(f"{_where(position)}: {name} = {value!r} is not an integer", position)
    number = operator.index(value)
    if not low <= number <= high:
        raise InkError(f"{_where(position)}: {name} = {number} is outside {low}..{high}", position)
    return number


def _limits(line: bool) -> Tuple[int, int]:
    return (LINE_MIN, LINE_MAX) if line else (COORDINATE_MIN, COORDINATE_MAX)


def _coordinate(value: Any, name: str, position: Position, line: bool = False) -> int:
    if hasattr(value, "__index__"):
        number = operator.index(value)
    elif isinstance(value, numbers.Real):
        # A whole number written as a float (10.0) is taken, as the tool does.
        real = float(value)
        if not math.isfinite(real) or real != math.floor(real):
            raise InkError(
                f"{_where(position)}: {name} = {value!r} is not a whole number ({FIT_HINT})",
                position,
            )
        number = int(real)
    else:
        raise InkError(f"{_where(position)}: {name} = {value!r} is not a number", position)
    low, high = _limits(line)
    if not low <= number <= high:
        raise InkError(
            f"{_where(position)}: {name} = {number} is outside {low}..{high} ({FIT_HINT})",
            position,
        )
    return number


def _in_range(values: Iterable[Any], line: bool = False) -> bool:
    low, high = _limits(line)
    return all(low <= value <= high for value in values)


def _flag(value: Any, position: Position) -> int:
    if isinstance(value, (str, bytes)):
        if len(value) != 1 or ord(value) > 255:
            raise InkError(f"{_where(position)}: flag {value!r} is not one byte", position)
        return ord(value)
    return _integer(value, "flag", 0, 255, position)


def _numpy() -> Any:
    # Only an array made by NumPy can need NumPy, so never import it here.
    return sys.modules.get("numpy")


def _records(rows: List[Tuple[int, int, int]]) -> NativeInk:
    if len(rows) > MAX_POINTS:
        raise InkError(f"{len(rows)} points are more than the library can count ({MAX_POINTS})")
    return NativeInk(b"".join([_RECORD.pack(*row) for row in rows]), len(rows), None)


def _values(point: Any, length: int) -> Optional[Tuple[Any, ...]]:
    if isinstance(point, str) or not hasattr(point, "__iter__"):
        return None
    values = tuple(point)
    return values if len(values) == length else None


def _point_triple(point: Any, index: int, line: bool) -> Tuple[int, int, int]:
    values = _values(point, 3)
    if values is None:
        raise InkError(f"point {index}: {point!r} is not an (x, y, flag) triple", index)
    return (
        _coordinate(values[0], "x", index, line),
        _coordinate(values[1], "y", index, line),
        _flag(values[2], index),
    )


def _from_sequence(points: Iterable[Any], line: bool) -> NativeInk:
    if isinstance(points, (str, bytes, bytearray)):
        raise InkError("points must be a sequence of (x, y, flag), not a string")
    try:
        items = list(points)
    except TypeError:
        raise InkError(
            f"points must be a sequence of (x, y, flag), not {type(points).__name__}"
        ) from None
    if len(items) <= MAX_POINTS:
        try:
            # struct refuses what is not an integer in the field's range, so
            # well-formed ink is packed in one pass; anything else is looked
            # at point by point below, to convert it or to name the fault.
            data = b"".join([_RECORD.pack(*point) for point in items])
            if _in_range((value for point in items for value in point[:2]), line):
                return NativeInk(data, len(items), None)
        except (struct.error, TypeError):
            pass
    return _records([_point_triple(point, index, line) for index, point in enumerate(items)])


def _stroke_pair(point: Any, position: Tuple[int, int], line: bool) -> Tuple[int, int]:
    values = _values(point, 2)
    if values is None:
        raise InkError(f"{_where(position)}: {point!r} is not an (x, y) pair", position)
    return (
        _coordinate(values[0], "x", position, line),
        _coordinate(values[1], "y", position, line),
    )


def _checked_strokes(strokes: List[Any], line: bool) -> NativeInk:
    rows: List[Tuple[int, int, int]] = []
    for stroke_index, stroke in enumerate(strokes):
        if not isinstance(stroke, list):
            raise InkError(
                f"stroke {stroke_index}: {stroke!r} is not a sequence of (x, y)", (stroke_index, 0)
            )
        if not stroke:
            # A stroke exists in the ink only through its closing '@' point.
            raise InkError(f"stroke {stroke_index} has no points", (stroke_index, 0))
        for point_index, point in enumerate(stroke):
            x, y = _stroke_pair(point, (stroke_index, point_index), line)
            rows.append((x, y, STROKE_END if point_index == len(stroke) - 1 else 0))
    return _records(rows)


def ink_from_strokes(strokes: Iterable[Any], line: bool = False) -> Tuple[NativeInk, List[int]]:
    """The ink of `strokes` with '@' on each last point, and each stroke's first point index.

    `line`: checked for the line segmenter, which takes any int16 coordinate.
    """
    if isinstance(strokes, (str, bytes, bytearray)) or not hasattr(strokes, "__iter__"):
        raise InkError(f"strokes must be a sequence of strokes, not {type(strokes).__name__}")
    _refuse_masked(strokes, "strokes")
    # Each stroke becomes a list once, so the careful pass can read iterators again.
    listed = [
        stroke if isinstance(stroke, (str, bytes)) or not hasattr(stroke, "__iter__")
        else list(_refuse_masked(stroke, f"stroke {index}"))
        for index, stroke in enumerate(strokes)
    ]
    firsts: List[int] = []
    total = 0
    for stroke in listed:
        firsts.append(total)
        total += len(stroke) if isinstance(stroke, list) else 0
    try:
        parts = []
        for stroke in listed:
            if not isinstance(stroke, list) or not stroke:
                raise ValueError("not a stroke")
            parts.extend([_RECORD.pack(x, y, 0) for x, y in stroke[:-1]])
            x, y = stroke[-1]
            parts.append(_RECORD.pack(x, y, STROKE_END))
        if total <= MAX_POINTS and _in_range(
            (value for stroke in listed for point in stroke for value in point), line
        ):
            return NativeInk(b"".join(parts), total, None), firsts
    except (struct.error, TypeError, ValueError):
        pass
    return _checked_strokes(listed, line), firsts


def coordinates(ink: NativeInk) -> Tuple[Sequence[int], Sequence[int]]:
    """The x and y of every point of `ink`."""
    if ink.array is not None:
        return ink.array["x"], ink.array["y"]
    records = list(_RECORD.iter_unpack(ink.data))
    return [record[0] for record in records], [record[1] for record in records]


def point_dtype() -> Any:
    """The NumPy dtype of the library's record: x int16, y int16, flag uint8, packed."""
    numpy = _numpy()
    if numpy is None:
        import numpy  # noqa: F811 - the caller asked for a NumPy type
    return numpy.dtype([("x", "<i2"), ("y", "<i2"), ("flag", "u1")])


def _refuse_masked(value: Any, what: str) -> Any:
    """`value`, unless it is a masked array: its mask would silently be dropped."""
    numpy = _numpy()
    if numpy is not None and isinstance(value, numpy.ma.MaskedArray):
        raise InkError(
            f"{what} is a masked array, whose mask the library cannot see: drop the masked"
            " points (.compressed() or indexing with ~mask) or fill them (.filled()) first"
        )
    return value


def _column(numpy: Any, values: Any, name: str, low: int, high: int) -> Any:
    kind = values.dtype.kind
    if kind not in "iubf":
        raise InkError(f"{name} has type {values.dtype}, not a number type")
    hint = f" ({FIT_HINT})" if name != "flag" else ""
    if kind == "f":
        # Whole numbers stored as floats are taken, as the tool takes them.
        bad = numpy.flatnonzero(~numpy.isfinite(values) | (values != numpy.floor(values)))
        if bad.size:
            index = int(bad[0])
            raise InkError(
                f"point {index}: {name} = {float(values[index])} is not a whole number{hint}", index
            )
    bad = numpy.flatnonzero((values < low) | (values > high))
    if bad.size:
        index = int(bad[0])
        raise InkError(f"point {index}: {name} = {values[index].item()} is outside {low}..{high}{hint}", index)
    return values


def _from_array(numpy: Any, array: Any, line: bool) -> NativeInk:
    dtype = point_dtype()
    low, high = _limits(line)
    if array.dtype.names is not None:
        missing = [name for name in ("x", "y", "flag") if name not in array.dtype.names]
        if missing:
            raise InkError(
                f"a structured array of points needs fields x, y and flag; missing {', '.join(missing)}"
            )
        if array.ndim != 1:
            raise InkError(f"points must be a 1-D array, not of shape {array.shape}")
        if array.dtype == dtype and array.flags.c_contiguous:
            # The library reads the array's own memory: no copy.
            for name in ("x", "y"):
                _column(numpy, array[name], name, low, high)
            if array.size > MAX_POINTS:
                raise InkError(f"{array.size} points are more than the library can count")
            return NativeInk(array.ctypes.data, int(array.size), array)
        columns = (array["x"], array["y"], array["flag"])
    elif array.ndim == 2 and array.shape[1] == 3:
        columns = (array[:, 0], array[:, 1], array[:, 2])
    else:
        raise InkError(
            "points must be a structured array with fields x, y, flag or an array of shape"
            f" (n, 3), not of shape {array.shape} and type {array.dtype}"
        )
    packed = numpy.empty(len(columns[0]), dtype=dtype)
    packed["x"] = _column(numpy, columns[0], "x", low, high)
    packed["y"] = _column(numpy, columns[1], "y", low, high)
    packed["flag"] = _column(numpy, columns[2], "flag", 0, 255)
    return _from_array(numpy, packed, line)


def native_ink(points: Any, line: bool = False) -> NativeInk:
    """Checks `points` and gives the library's view of them, copying only when needed.

    `line`: checked for the line segmenter, which takes any int16 coordinate.
    """
    numpy = _numpy()
    _refuse_masked(points, "points")
    if numpy is not None and isinstance(points, numpy.ndarray):
        return _from_array(numpy, points, line)
    return _from_sequence(points, line)


def stroke_count(ink: NativeInk) -> int:
    """The number of strokes of checked ink: its '@' flags."""
    if ink.array is not None:
        return int(_numpy().count_nonzero(ink.array["flag"] == STROKE_END))
    return int(ink.data[4::5].count(STROKE_END))


def check_limits(ink: NativeInk) -> None:
    """Raises InkTooLargeError for checked ink beyond the limits."""
    if ink.size > POINT_LIMIT:
        raise InkTooLargeError(f"{ink.size} points are more than the limit of {POINT_LIMIT}")
    strokes = stroke_count(ink)
    if strokes > STROKE_LIMIT:
        raise InkTooLargeError(f"{strokes} strokes are more than the limit of {STROKE_LIMIT}")


def stroke_firsts(ink: NativeInk) -> List[int]:
    """The index of the first point of every stroke of checked ink."""
    if ink.array is not None:
        numpy = _numpy()
        ends = numpy.flatnonzero(ink.array["flag"] == STROKE_END)
        return [0] + [int(end) + 1 for end in ends[:-1]] if ends.size else []
    flags = ink.data[4::5]
    firsts: List[int] = []
    first = 0
    at = flags.find(STROKE_END)
    while at >= 0:
        firsts.append(first)
        first = at + 1
        at = flags.find(STROKE_END, first)
    return firsts
