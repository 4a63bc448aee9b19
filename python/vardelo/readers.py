# SPDX-License-Identifier: Apache-2.0
"""Readers for the ink files the vardelo tool reads: InkML, JSON, UNIPEN and .zpt records.

Each gives the strokes as the file has them (decimal, negative or large
coordinates are kept; fit() brings them into range) and the ground truth the
file carries: the index of the first point of each character and the
character of every stroke (a stroke written late may belong to an earlier
character), or None. They read what the tool's readers read and refuse what
they refuse, with the same words: tests/fixtures/ink/cases.json holds the
cases all readers run.

    >>> from vardelo.readers import read_ink
    >>> ink = read_ink('{"strokes": [[[10, 10], [20, 20]], [[90, 10], [95, 30]]], "char_starts": [0, 2]}',
    ...                format="json")
    >>> ink.strokes, ink.truth
    ([[(10, 10), (20, 20)], [(90, 10), (95, 30)]], [0, 2])

Formats:
    JSON    {"strokes": [[[x, y], ...], ...]} or {"points": [[x, y, flag], ...]},
            with optional "char_starts" (point indices) or "stroke_chars" (the
            character of every stroke; both must agree) and "char_labels"
    UNIPEN  .COORD names the channels, each .PEN_DOWN block is a stroke,
            .SEGMENT CHARACTER lines ("0-2", "3,5", "0:4-0:9") give the truth
            (see read_unipen for components and levels)
    InkML   traces in their traceFormat's X and Y order; a character of the
            truth is a traceGroup with <annotation type="truth"> that holds
            traces or traceViews itself
    zpt     5-byte records (x, y int16 little-endian, flag), '@' ends a stroke
"""

from __future__ import annotations

import json
import math
import os
import struct
from bisect import bisect_right
import xml.etree.ElementTree as ElementTree
from typing import IO, Any, Callable, Dict, List, NamedTuple, Optional, Sequence, Tuple, Union

Number = Union[int, float]
Stroke = List[Tuple[Number, Number]]
Source = Union[str, "os.PathLike[str]", IO[bytes]]

FORMATS = ("inkml", "json", "unipen", "zpt")
_EXTENSIONS = {".inkml": "inkml", ".xml": "inkml", ".json": "json", ".unp": "unipen", ".unipen": "unipen",
               ".pen": "unipen", ".zpt": "zpt"}
# Values nested deeper are no ink; the tool refuses them too.
_MAX_JSON_DEPTH = 64


class InkFile(NamedTuple):
    """A file's strokes, its truth (first point of each character), labels and the character of every stroke.

    A stroke that a UNIPEN truth leaves out (in no segment) has None in stroke_chars.
    """

    strokes: List[Stroke]
    truth: Optional[List[int]]
    labels: Optional[List[str]] = None
    stroke_chars: Optional[Sequence[Optional[int]]] = None


class InkFileError(ValueError):
    """A file this module cannot read; the message names the place in it."""


def _number(value: Any, where: str) -> Number:
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise InkFileError(f"{where}: a coordinate must be a number, not {value!r}")
    if isinstance(value, float):
        if not math.isfinite(value):
            raise InkFileError(f"{where}: a coordinate must be finite")
        # 10.0 is the whole number 10, as the tool reads it.
        if value == math.floor(value) and abs(value) < 2**53:
            return int(value)
    number: Number = value
    return number


def _stroke_end(flag: Any, where: str) -> bool:
    # The flag is a byte: one ASCII character or a number 0..255.
    if isinstance(flag, str) and len(flag) <= 1 and (not flag or ord(flag) < 128):
        return flag == "@"
    if isinstance(flag, int) and not isinstance(flag, bool) and 0 <= flag <= 255:
        return flag == 64
    raise InkFileError(f"{where}: a flag is one character or a number 0..255, not {flag!r}")


def _first_points(strokes: Sequence[Stroke]) -> List[int]:
    firsts, total = [], 0
    for stroke in strokes:
        firsts.append(total)
        total += len(stroke)
    return firsts


def _renumbered(owners: Sequence[int], labels: Sequence[str]) -> Tuple[List[int], List[int], List[str]]:
    """Characters numbered by their first stroke: the character of every stroke, the starts and the labels."""
    number: Dict[int, int] = {}
    for owner in owners:
        number.setdefault(owner, len(number))
    stroke_chars = [number[owner] for owner in owners]
    order = sorted(number, key=number.__getitem__)
    return stroke_chars, order, [labels[k] if k < len(labels) else "" for k in order]


def _truth_from_owners(strokes: Sequence[Stroke], owners: Sequence[int],
                       labels: Sequence[str]) -> Tuple[List[int], List[int], List[str]]:
    """Starts, character of every stroke and labels from the character of every stroke."""
    stroke_chars, _, ordered = _renumbered(owners, labels)
    firsts = _first_points(strokes)
    first_stroke: Dict[int, int] = {}
    for stroke, character in enumerate(stroke_chars):
        first_stroke.setdefault(character, stroke)
    return [firsts[first_stroke[c]] for c in range(len(first_stroke))], stroke_chars, ordered


def _truth_from_stroke_sets(strokes: Sequence[Stroke], sets: Sequence[Sequence[int]], names: Sequence[str],
                            labels: Sequence[str], noun: str = "stroke") -> Tuple[List[int], List[int], List[str]]:
    """The truth from the strokes of each character: all together cover every stroke once."""
    owner: Dict[int, int] = {}
    for character, members in enumerate(sets):
        if not members:
            raise InkFileError(f"{names[character]}: truth character covers no stroke")
        for stroke in sorted(set(members)):
            if stroke in owner and owner[stroke] != character:
                raise InkFileError(f"{names[character]}: shares {noun} {stroke} with {names[owner[stroke]]}")
            owner[stroke] = character
    missing = [s for s in range(len(strokes)) if s not in owner]
    if missing:
        raise InkFileError(f"stroke {missing[0]}: belongs to no truth character")
    return _truth_from_owners(strokes, [owner[s] for s in range(len(strokes))], labels)


def _read_bytes(source: Source) -> bytes:
    if hasattr(source, "read"):
        data = source.read()
        return data if isinstance(data, bytes) else str(data).encode("utf-8")
    with open(source, "rb") as file:
        return file.read()


def _text(data: bytes) -> str:
    try:
        return data.decode("utf-8-sig")
    except UnicodeDecodeError as error:
        raise InkFileError(
            f"byte {error.start}: not UTF-8 text; raw records are read with format=\"zpt\" or a .zpt name"
        ) from None


def _check_depth(text: str) -> None:
    depth = 0
    in_string = escaped = False
    for index, char in enumerate(text):
        if in_string:
            if escaped:
                escaped = False
            elif char == "\\":
                escaped = True
            elif char == '"':
                in_string = False
        elif char == '"':
            in_string = True
        elif char in "[{":
            depth += 1
            if depth > _MAX_JSON_DEPTH:
                line = text.count("\n", 0, index) + 1
                column = index - (text.rfind("\n", 0, index) + 1) + 1
                raise InkFileError(f"{line}:{column}: values nest too deep")
        elif char in "]}":
            depth -= 1


def read_json(text: str) -> InkFile:
    """Reads JSON ink (see the module help) from its text."""
    if "\0" in text:
        raise InkFileError("malformed JSON: a NUL byte")
    _check_depth(text)
    def number(word: str) -> float:
        value = float(word)
        if math.isinf(value):
            raise InkFileError(f"malformed JSON: number overflow parsing '{word}'")
        return value

    try:
        document = json.loads(text, parse_float=number)
    except RecursionError:
        raise InkFileError("values nest too deep") from None
    except ValueError as error:
        raise InkFileError(f"malformed JSON: {error}") from None
    if not isinstance(document, dict):
        raise InkFileError("/: the top level must be an object")
    if ("strokes" in document) == ("points" in document):
        raise InkFileError('/: needs exactly one of "strokes" and "points"')
    strokes: List[Stroke] = []
    if "strokes" in document:
        if not isinstance(document["strokes"], list):
            raise InkFileError("/strokes: must be an array of strokes")
        for s, points in enumerate(document["strokes"]):
            if not isinstance(points, list):
                raise InkFileError(f"/strokes/{s}: a stroke must be an array of [x, y] points")
            if not points:
                raise InkFileError(f"/strokes/{s}: stroke has no points")
            stroke: Stroke = []
            for k, point in enumerate(points):
                if not isinstance(point, list) or len(point) < 2:
                    raise InkFileError(f"/strokes/{s}/{k}: a point must be [x, y]")
                stroke.append((_number(point[0], f"/strokes/{s}/{k}/0"), _number(point[1], f"/strokes/{s}/{k}/1")))
            strokes.append(stroke)
    else:
        if not isinstance(document["points"], list):
            raise InkFileError("/points: must be an array of [x, y, flag] points")
        current: Stroke = []
        for k, point in enumerate(document["points"]):
            if not isinstance(point, list) or len(point) != 3:
                raise InkFileError(f"/points/{k}: a point must be [x, y, flag]")
            current.append((_number(point[0], f"/points/{k}/0"), _number(point[1], f"/points/{k}/1")))
            if _stroke_end(point[2], f"/points/{k}/2"):
                strokes.append(current)
                current = []
        # Points after the last '@' belong to no stroke; the library ignores them too.
    truth: Optional[List[int]] = None
    labels: Optional[List[str]] = None
    stroke_chars: Optional[List[int]] = None
    if "stroke_chars" in document:
        if not strokes:
            raise InkFileError("no strokes")
        owners = document["stroke_chars"]
        if not isinstance(owners, list):
            raise InkFileError("/stroke_chars: must be an array of character indices")
        for i, owner in enumerate(owners):
            if isinstance(owner, bool) or not isinstance(owner, int) or owner < 0:
                raise InkFileError(f"/stroke_chars/{i}: a character must be an index (a whole number >= 0)")
            if owner >= len(strokes):
                raise InkFileError(f"/stroke_chars/{i}: character {owner} cannot exist with {len(strokes)} strokes")
        if len(owners) != len(strokes):
            entries = "entry" if len(owners) == 1 else "entries"
            raise InkFileError(f"/stroke_chars: has {len(owners)} {entries} for {len(strokes)} strokes")
        count = max(owners) + 1
        for character in range(count):
            if character not in owners:
                raise InkFileError(f"/stroke_chars: character {character} has no stroke")
        names = [""] * count
        if "char_labels" in document:
            names = document["char_labels"]
            if not isinstance(names, list) or len(names) != count or not all(isinstance(x, str) for x in names):
                raise InkFileError("/char_labels: must be an array of strings, one per character")
        truth, stroke_chars, labels = _truth_from_owners(strokes, owners, names)
        if "char_labels" not in document:
            labels = None
        if "char_starts" in document:
            given = read_json(json.dumps({"strokes": strokes, "char_starts": document["char_starts"]}))
            if given.stroke_chars != stroke_chars:
                raise InkFileError("/char_starts: says other characters than /stroke_chars")
        return InkFile(strokes, truth, labels, stroke_chars)
    if "char_starts" in document:
        starts = document["char_starts"]
        if not isinstance(starts, list):
            raise InkFileError("/char_starts: must be an array of point indices")
        if not strokes:
            raise InkFileError("no strokes")
        firsts = set(_first_points(strokes))
        total = sum(len(stroke) for stroke in strokes)
        for i, start in enumerate(starts):
            if isinstance(start, bool) or not isinstance(start, int) or start < 0:
                raise InkFileError(f"/char_starts/{i}: a start must be a point index (a whole number >= 0)")
        if not starts:
            raise InkFileError("/char_starts: empty list of character starts")
        if starts[0] != 0:
            raise InkFileError("/char_starts: the first character must start at point 0")
        for i in range(1, len(starts)):
            where = f"/char_starts/{i}"
            if starts[i] <= starts[i - 1]:
                raise InkFileError(f"{where}: character starts must ascend")
            if starts[i] >= total:
                raise InkFileError(f"{where}: start {starts[i]} is past the last point {total - 1}")
            if starts[i] not in firsts:
                raise InkFileError(f"{where}: start {starts[i]} is not the first point of a stroke")
        truth = list(starts)
        stroke_chars = [bisect_right(truth, first) - 1 for first in _first_points(strokes)]
        if "char_labels" in document:
            labels = document["char_labels"]
            if not isinstance(labels, list) or len(labels) != len(starts) or not all(isinstance(x, str) for x in labels):
                raise InkFileError("/char_labels: must be an array of strings, one per start")
    return InkFile(strokes, truth, labels, stroke_chars)


def _unipen_number(word: str, where: str) -> Number:
    try:
        value = float(word)
    except ValueError:
        raise InkFileError(f'{where}: not a number: "{word}"') from None
    if not math.isfinite(value):
        raise InkFileError(f'{where}: not a number: "{word}"')
    return int(value) if value == math.floor(value) and abs(value) < 2**53 else value


class _Component(NamedTuple):
    """A .PEN_DOWN or .PEN_UP block: its points, and the pen-down points before it."""

    down: bool
    points: int
    first_point: int


def _level_key(name: str) -> str:
    """Level names compared without case; CHAR and CHARACTER are one level."""
    key = name.upper()
    return "CHARACTER" if key == "CHAR" else key


def read_unipen(text: str, level: Optional[str] = None, quality: Optional[Sequence[str]] = None) -> InkFile:
    """Reads UNIPEN (see the module help) from its text, as the tool reads it.

    Every .PEN_DOWN and .PEN_UP block is a component, numbered from 0; the
    .PEN_UP blocks are numbered only in files that record pen-up points.
    .SEGMENT lines at `level` (CHARACTER by default, also written CHAR; a
    name of .HIERARCHY such as WORD) give the truth, in components or
    ranges of them, each end optionally at a point: "0-2", "0,1,3",
    "4:57-4:85". As the archives write them, a point that ends one range
    and begins another goes with the one it begins, and ink in no segment
    is left out (its strokes have None in stroke_chars). `quality` keeps
    the segments of those quality labels (OK, BAD, ? ...) alone, as the
    tool's --quality. A truth that cuts inside a stroke gives each stroke
    the character of its first point.
    """
    channels: List[str] = []
    x_index = y_index = 0
    strokes: List[Stroke] = []
    components: List[List[Any]] = []  # [down, points, first point]
    open_block = False
    down_points = 0
    segments: List[Tuple[str, str, str, str, str]] = []  # level, delineation, label, quality, place
    where = "line 0"

    def end_block() -> None:
        nonlocal open_block
        if open_block and components[-1][0] and components[-1][1] == 0:
            raise InkFileError(f"{where}: .PEN_DOWN block has no points")
        open_block = False

    lines = text.split("\n")
    for number, raw in enumerate(lines, start=1):
        where = f"line {number}"
        line = raw.strip(" \t\r")
        if not line:
            continue
        if line.startswith("."):
            parts = line.split()
            keyword = parts[0]
            if keyword in (".PEN_DOWN", ".PEN_UP"):
                end_block()
                if not channels:
                    raise InkFileError(f"{where}: {keyword} before any .COORD")
                down = keyword == ".PEN_DOWN"
                components.append([down, 0, down_points])
                open_block = True
                if down:
                    strokes.append([])
                continue
            end_block()
            if keyword == ".COORD":
                channels = parts[1:]
                if "X" not in channels or "Y" not in channels:
                    raise InkFileError(f"{where}: .COORD names no X and Y channels")
                x_index, y_index = channels.index("X"), channels.index("Y")
            elif keyword == ".INCLUDE":
                raise InkFileError(f"{where}: .INCLUDE is not read: join the included file into this one")
            elif keyword == ".SEGMENT":
                if len(parts) < 2:
                    raise InkFileError(f"{where}: .SEGMENT without a level")
                label = line.split('"')[1] if '"' in line else ""
                grade = parts[3] if len(parts) >= 4 and not parts[3].startswith('"') else ""
                segments.append((parts[1], parts[2] if len(parts) >= 3 else "", label, grade, where))
            # Other keywords (.VERSION, .DT, .COMMENT ...) carry no ink.
            continue
        if not open_block:
            continue  # keyword arguments on their own lines
        components[-1][1] += 1
        # Pen-up points are counted for delineations, never read as ink.
        if not components[-1][0]:
            continue
        down_points += 1
        values = line.split()
        if len(values) != len(channels):
            plural = "" if len(values) == 1 else "s"
            raise InkFileError(f"{where}: has {len(values)} value{plural}, .COORD names {len(channels)}")
        strokes[-1].append((_unipen_number(values[x_index], where), _unipen_number(values[y_index], where)))
    where = f"line {len(lines)}"
    end_block()
    if not segments:
        if not strokes:
            raise InkFileError("no strokes")
        return InkFile(strokes, None)
    if not strokes:
        raise InkFileError("no strokes")
    # Pen-up blocks are components only where the file records pen-up points.
    pen_up_data = any(not down and points for down, points, _ in components)
    numbered = [_Component(*c) for c in components if c[0] or pen_up_data]
    wanted = _level_key(level or "CHARACTER")
    kept = {grade.upper() for grade in quality} if quality else None
    owner: List[int] = [-1] * down_points
    # How the range holding each point names it: 1 its first point, 2 its last.
    role: List[int] = [0] * down_points
    labels: List[str] = []
    names: List[str] = []
    written = False

    def reference(text: str, delineation: str, place: str) -> Tuple[int, Optional[int]]:
        component_text, colon, point_text = text.partition(":")
        if not component_text.isdigit():
            raise InkFileError(f'{place}: bad delineation "{delineation}"')
        component = int(component_text)
        if component >= len(numbered):
            raise InkFileError(
                f"{place}: names component {component}, which does not exist (the file has {len(numbered)})"
            )
        if not colon:
            return component, None
        if not point_text.isdigit():
            raise InkFileError(f'{place}: bad delineation "{delineation}"')
        point = int(point_text)
        if point >= numbered[component].points:
            raise InkFileError(
                f"{place}: names point {point} of component {component}, which has {numbered[component].points}"
            )
        return component, point

    def point_of(ref: Tuple[int, Optional[int]], end: bool) -> int:
        component = numbered[ref[0]]
        if not component.down:
            return component.first_point
        if ref[1] is None:
            return component.first_point + (component.points if end else 0)
        return component.first_point + ref[1] + (1 if end else 0)

    for segment_level, delineation, label, grade, place in segments:
        if _level_key(segment_level) != wanted:
            continue
        written = True
        if not delineation:
            raise InkFileError(f"{place}: .SEGMENT {segment_level} without components")
        if kept is not None and grade.upper() not in kept:
            continue
        character = len(labels)
        names.append(f".SEGMENT {segment_level} ({place})")
        labels.append(label)
        for item in delineation.split(","):
            first_text, dash, last_text = item.partition("-")
            first = reference(first_text, delineation, place)
            last = reference(last_text, delineation, place) if dash else first
            if last[0] < first[0] or (
                last[0] == first[0] and first[1] is not None and last[1] is not None and last[1] < first[1]
            ):
                raise InkFileError(f'{place}: bad delineation "{delineation}"')
            # Checked before it is marked: a file names few points.
            begin, end = point_of(first, False), point_of(last, True)
            for p in range(begin, end):
                here = (1 if p == begin and first[1] is not None else 0) | (2 if p + 1 == end and last[1] is not None else 0)
                if owner[p] >= 0 and owner[p] != character:
                    # The boundary point of two ranges goes with the one it begins.
                    if here & 1 and role[p] == 2:
                        owner[p], role[p] = character, here
                        continue
                    if here & 2 and role[p] == 1:
                        continue
                if owner[p] >= 0:
                    if owner[p] == character:
                        raise InkFileError(f"{place}: names point {p} of the ink twice")
                    raise InkFileError(f"{place}: shares point {p} of the ink with {names[owner[p]]}")
                owner[p], role[p] = character, here
    # Asked for by name, a level without segments is a mistake; the default
    # level may simply not be written.
    if level and not written:
        present = ", ".join(sorted({segment[0] for segment in segments}))
        raise InkFileError(f"no .SEGMENT at level {level} (the file has {present})")
    if not labels:
        return InkFile(strokes, None)
    firsts = _first_points(strokes)
    for character, name in enumerate(names):
        if character not in owner:
            raise InkFileError(f"{name}: truth character covers no point of the ink")
    # Characters numbered by their first point; each stroke is its first point's.
    # Ink in no segment is left out (-1 here, None in stroke_chars).
    renumbered: Dict[int, int] = {}
    for c in owner:
        if c >= 0:
            renumbered.setdefault(c, len(renumbered))
    order = sorted(renumbered, key=renumbered.__getitem__)
    truth = [owner.index(c) for c in order]
    stroke_chars: List[Optional[int]] = [renumbered.get(owner[first]) for first in firsts]
    return InkFile(strokes, truth, [labels[c] for c in order], stroke_chars)


def _local(tag: str) -> str:
    return tag.rsplit("}", 1)[-1]


def read_inkml(text: str) -> InkFile:
    """Reads InkML (see the module help) from its text, through vardelo.inkml for the traces."""
    from .inkml import traces as inkml_traces

    try:
        root = ElementTree.fromstring(text)
    except ElementTree.ParseError as error:
        raise InkFileError(f"malformed XML: {error}") from None
    if _local(root.tag) != "ink":
        raise InkFileError("the root element is not <ink>")

    def depth(element: ElementTree.Element, level: int) -> None:
        # As deep as the tool reads; deeper is no ink.
        if level > 256:
            raise InkFileError("elements nest too deep")
        for child in element:
            depth(child, level + 1)

    depth(root, 0)
    try:
        strokes: List[Stroke] = [
            [(_number(x, "trace"), _number(y, "trace")) for x, y in stroke] for stroke in inkml_traces(root)
        ]
    except ValueError as error:
        raise InkFileError(str(error)) from None
    if not strokes:
        raise InkFileError("no strokes")
    traces = [element for element in root.iter() if _local(element.tag) == "trace"]
    index = {id(trace): k for k, trace in enumerate(traces)}
    by_id = {element.get("{http://www.w3.org/XML/1998/namespace}id") or element.get("id"): element
             for element in root.iter()}

    def members(element: ElementTree.Element, depth: int = 0) -> List[int]:
        if depth > 32:
            raise InkFileError("traceView references nest too deep")
        name = _local(element.tag)
        if name == "trace":
            return [index[id(element)]]
        if name == "traceView":
            reference = (element.get("traceDataRef") or "").lstrip("#")
            named = by_id.get(reference)
            if named is None or _local(named.tag) not in ("trace", "traceGroup", "traceView"):
                raise InkFileError(f'traceView: names no trace: "#{reference}"')
            return members(named, depth + 1)
        found: List[int] = []
        for child in element:
            if _local(child.tag) in ("trace", "traceView", "traceGroup"):
                found.extend(members(child, depth + 1))
        return found

    sets: List[List[int]] = []
    labels: List[str] = []
    for group in root.iter():
        if _local(group.tag) != "traceGroup":
            continue
        annotations = [child for child in group if _local(child.tag) == "annotation" and child.get("type") == "truth"]
        holds_ink = any(_local(child.tag) in ("trace", "traceView") for child in group)
        if annotations and holds_ink:
            sets.append(members(group))
            labels.append((annotations[0].text or "").strip())
    if not sets:
        return InkFile(strokes, None)
    names = [f"truth traceGroup {k + 1}" for k in range(len(sets))]
    truth, stroke_chars, ordered = _truth_from_stroke_sets(strokes, sets, names, labels, "trace")
    return InkFile(strokes, truth, ordered, stroke_chars)


def read_zpt(data: bytes) -> InkFile:
    """Reads raw 5-byte records (x, y signed 16-bit little-endian, flag); points after the last '@' are dropped."""
    if len(data) % 5:
        whole = len(data) // 5
        raise InkFileError(
            f"record {whole} (byte {whole * 5}): truncated: {len(data)} bytes is not a whole number of 5-byte records"
        )
    strokes: List[Stroke] = []
    current: Stroke = []
    for x, y, flag in struct.iter_unpack("<hhB", data):
        current.append((x, y))
        if flag == 64:
            strokes.append(current)
            current = []
    if not strokes:
        raise InkFileError("no stroke ends with '@'")
    return InkFile(strokes, None)


_READERS: Dict[str, Callable[[str], InkFile]] = {"inkml": read_inkml, "json": read_json}


def _detect(name: str, data: bytes) -> str:
    extension = os.path.splitext(name)[1].lower()
    if extension in _EXTENSIONS:
        return _EXTENSIONS[extension]
    start = data.lstrip(b" \t\r\n")
    if start.startswith(b"\xef\xbb\xbf"):
        start = start[3:].lstrip(b" \t\r\n")
    if start.startswith(b"<"):
        return "inkml"
    if start.startswith(b"{"):
        return "json"
    if start.startswith(b"."):
        return "unipen"
    raise InkFileError(
        f"{name or 'the text'}: not InkML, JSON or UNIPEN by its content, and its name ends in none of"
        " .inkml .xml .json .unp .pen .unipen .zpt: name the format (inkml, json, unipen or zpt)"
    )


def read_ink(
    source: Source, format: Optional[str] = None, level: Optional[str] = None, quality: Optional[Sequence[str]] = None
) -> InkFile:
    """Reads an ink file: a file name, a binary file object, or the text itself.

    format: "inkml", "json", "unipen" or "zpt"; None guesses from the extension
        (.inkml, .xml, .json, .unp, .unipen, .pen, .zpt), else from the first
        character (a text given itself is recognised the same way: '<', '{' or '.').
    level: UNIPEN's .SEGMENT level taken as characters, e.g. "WORD" (default
        CHARACTER), as the tool's --level.
    quality: UNIPEN's quality labels whose segments are read, e.g. ["OK"],
        as the tool's --quality (default: all).

    Raises InkFileError (a ValueError) naming the file and the place.
    """
    if format is not None and format not in FORMATS:
        raise ValueError(f"format must be one of {', '.join(FORMATS)}, not {format!r}")
    if isinstance(source, str) and ("\n" in source or source.lstrip()[:1] in ("<", "{")):
        name, data = "", source.encode("utf-8")
    else:
        if hasattr(source, "read"):
            name = str(getattr(source, "name", ""))
        else:
            name = os.fspath(source)
        data = _read_bytes(source)
    try:
        if not data:
            raise InkFileError("empty file")
        chosen = format or _detect(name, data)
        if chosen == "zpt":
            return read_zpt(data)
        if chosen == "unipen":
            return read_unipen(_text(data), level, quality)
        return _READERS[chosen](_text(data))
    except InkFileError as error:
        if name:
            raise InkFileError(f"{name}: {error}") from None
        raise
