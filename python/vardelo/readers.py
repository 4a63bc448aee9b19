# SPDX-License-Identifier: Apache-2.0
"""Readers for the ink files the vardelo tool reads: InkML, JSON and UNIPEN.

Each gives the strokes as the file has them (decimal, negative or large
coordinates are kept; fit() brings them into range) and the ground truth the
file carries, as the index of the first point of each character, or None.

    >>> from vardelo.readers import read_ink
    >>> ink = read_ink('{"strokes": [[[10, 10], [20, 20]], [[90, 10], [95, 30]]], "char_starts": [0, 2]}',
    ...                format="json")
    >>> ink.strokes, ink.truth
    ([[(10, 10), (20, 20)], [(90, 10), (95, 30)]], [0, 2])

Formats:
    JSON    {"strokes": [[[x, y], ...], ...]} or {"points": [[x, y, flag], ...]},
            with optional "char_starts" (point indices) and "char_labels"
    UNIPEN  .COORD names the channels, each .PEN_DOWN block is a stroke,
            .SEGMENT CHARACTER lines ("0-2", "3,5") give the truth
    InkML   traces in their traceFormat's X and Y order; a character of the
            truth is a traceGroup with <annotation type="truth"> that holds
            traces or traceViews itself
"""

from __future__ import annotations

import json
import math
import os
import xml.etree.ElementTree as ElementTree
from typing import IO, Any, Dict, List, NamedTuple, Optional, Sequence, Tuple, Union

Number = Union[int, float]
Stroke = List[Tuple[Number, Number]]
Source = Union[str, "os.PathLike[str]", IO[bytes]]

FORMATS = ("inkml", "json", "unipen")
_EXTENSIONS = {".inkml": "inkml", ".xml": "inkml", ".json": "json", ".unp": "unipen", ".unipen": "unipen", ".pen": "unipen"}


class InkFile(NamedTuple):
    """A file's strokes, its truth (first point of each character) and labels."""

    strokes: List[Stroke]
    truth: Optional[List[int]]
    labels: Optional[List[str]] = None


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


def _truth_from_stroke_sets(strokes: Sequence[Stroke], sets: Sequence[Sequence[int]], names: Sequence[str]) -> List[int]:
    """Starts from the strokes of each character; each must be a run, and all together every stroke once."""
    owner: Dict[int, int] = {}
    for character, members in enumerate(sets):
        ordered = sorted(members)
        if not ordered or ordered != list(range(ordered[0], ordered[-1] + 1)):
            raise InkFileError(f"{names[character]}: its strokes are not one run of consecutive strokes")
        for stroke in ordered:
            if stroke in owner:
                raise InkFileError(f"{names[character]}: stroke {stroke} already belongs to {names[owner[stroke]]}")
            owner[stroke] = character
    missing = [s for s in range(len(strokes)) if s not in owner]
    if missing:
        raise InkFileError(f"stroke {missing[0]} belongs to no character of the truth")
    firsts = _first_points(strokes)
    return sorted(firsts[min(members)] for members in sets)


def _read_text(source: Source) -> str:
    if hasattr(source, "read"):
        data = source.read()
        return data.decode("utf-8") if isinstance(data, bytes) else str(data)
    with open(source, "rb") as file:
        return file.read().decode("utf-8")


def read_json(text: str) -> InkFile:
    """Reads JSON ink (see the module help) from its text."""
    try:
        document = json.loads(text)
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
            if not isinstance(points, list) or not points:
                raise InkFileError(f"/strokes/{s}: a stroke must be a non-empty array of [x, y] points")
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
    if "char_starts" in document:
        starts = document["char_starts"]
        if not isinstance(starts, list):
            raise InkFileError("/char_starts: must be an array of point indices")
        if not strokes:
            raise InkFileError("no strokes")
        firsts = set(_first_points(strokes))
        total = sum(len(stroke) for stroke in strokes)
        for i, start in enumerate(starts):
            where = f"/char_starts/{i}"
            if isinstance(start, bool) or not isinstance(start, int) or start < 0:
                raise InkFileError(f"{where}: a start must be a point index (a whole number >= 0)")
            if start >= total or start not in firsts:
                raise InkFileError(f"{where}: {start} is not the first point of a stroke")
            if (i == 0 and start != 0) or (i > 0 and start <= starts[i - 1]):
                raise InkFileError(f"{where}: starts must begin at 0 and ascend")
        truth = list(starts)
        if "char_labels" in document:
            labels = document["char_labels"]
            if not isinstance(labels, list) or len(labels) != len(starts) or not all(isinstance(x, str) for x in labels):
                raise InkFileError("/char_labels: must be an array of strings, one per start")
    return InkFile(strokes, truth, labels)


def _unipen_number(word: str, where: str) -> Number:
    try:
        value = float(word)
    except ValueError:
        raise InkFileError(f'{where}: not a number: "{word}"') from None
    if not math.isfinite(value):
        raise InkFileError(f'{where}: not a number: "{word}"')
    return int(value) if value == math.floor(value) and abs(value) < 2**53 else value


def _stroke_list(text: str, count: int, where: str) -> List[int]:
    """The strokes of a delineation: "0-2", "0,1,3", "3:5-4:2" (point parts read as whole strokes)."""
    members: List[int] = []
    for item in text.split(","):
        first, _, last = item.partition("-")
        first = first.split(":")[0]
        last = (last or first).split(":")[0]
        if not (first.isdigit() and last.isdigit()) or int(last) < int(first):
            raise InkFileError(f'{where}: bad stroke list "{text}"')
        # The range is checked before it is expanded: a file names few strokes.
        if int(last) >= count:
            raise InkFileError(f"{where}: names stroke {last}, which does not exist")
        members.extend(range(int(first), int(last) + 1))
    return members


def read_unipen(text: str) -> InkFile:
    """Reads UNIPEN (see the module help) from its text. Strokes are numbered from 0."""
    channels: List[str] = []
    x_index = y_index = 0
    strokes: List[Stroke] = []
    pen_down = False
    segments: List[Tuple[str, str, str]] = []  # delineation, label, place
    where = "line 0"

    def end_stroke() -> None:
        nonlocal pen_down
        if pen_down and not strokes[-1]:
            raise InkFileError(f"{where}: .PEN_DOWN block has no points")
        pen_down = False

    for number, raw in enumerate(text.split("\n"), start=1):
        where = f"line {number}"
        line = raw.strip(" \t\r")
        if not line:
            continue
        if line.startswith("."):
            parts = line.split()
            keyword = parts[0]
            if keyword == ".COORD":
                channels = parts[1:]
                if "X" not in channels or "Y" not in channels:
                    raise InkFileError(f"{where}: .COORD names no X and Y channels")
                x_index, y_index = channels.index("X"), channels.index("Y")
            elif keyword == ".PEN_DOWN":
                end_stroke()
                if not channels:
                    raise InkFileError(f"{where}: .PEN_DOWN before any .COORD")
                pen_down = True
                strokes.append([])
            elif keyword == ".SEGMENT":
                end_stroke()
                if len(parts) >= 2 and parts[1] == "CHARACTER":
                    if len(parts) < 3:
                        raise InkFileError(f"{where}: .SEGMENT CHARACTER without strokes")
                    label = line.split('"')[1] if '"' in line else ""
                    segments.append((parts[2], label, where))
            else:
                # .PEN_UP and other keywords (.VERSION, .DT, .COMMENT ...) carry no ink.
                end_stroke()
            continue
        if not pen_down:
            continue  # pen-up movement and keyword arguments
        values = line.split()
        if len(values) != len(channels):
            plural = "" if len(values) == 1 else "s"
            raise InkFileError(f"{where}: has {len(values)} value{plural}, .COORD names {len(channels)}")
        strokes[-1].append((_unipen_number(values[x_index], where), _unipen_number(values[y_index], where)))
    end_stroke()
    if not segments:
        return InkFile(strokes, None)
    if not strokes:
        raise InkFileError("no strokes")
    sets = [_stroke_list(delineation, len(strokes), place) for delineation, _, place in segments]
    names = [f".SEGMENT CHARACTER ({place})" for _, _, place in segments]
    order = sorted(range(len(sets)), key=lambda k: min(sets[k]))
    truth = _truth_from_stroke_sets(strokes, sets, names)
    return InkFile(strokes, truth, [segments[k][1] for k in order])


def _local(tag: str) -> str:
    return tag.rsplit("}", 1)[-1]


def read_inkml(text: str) -> InkFile:
    """Reads InkML (see the module help) from its text, through vardelo.inkml for the traces."""
    from .inkml import traces as inkml_traces

    try:
        root = ElementTree.fromstring(text)
    except ElementTree.ParseError as error:
        raise InkFileError(f"malformed XML: {error}") from None
    try:
        strokes: List[Stroke] = [
            [(_number(x, "trace"), _number(y, "trace")) for x, y in stroke] for stroke in inkml_traces(root)
        ]
    except ValueError as error:
        raise InkFileError(str(error)) from None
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
                raise InkFileError(f'traceView names "{reference}", which is no trace')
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
    truth = _truth_from_stroke_sets(strokes, sets, names)
    order = sorted(range(len(sets)), key=lambda k: min(sets[k]))
    return InkFile(strokes, truth, [labels[k] for k in order])


_READERS = {"inkml": read_inkml, "json": read_json, "unipen": read_unipen}


def _detect(name: str, text: str) -> str:
    extension = os.path.splitext(name)[1].lower()
    if extension in _EXTENSIONS:
        return _EXTENSIONS[extension]
    start = text.lstrip()
    if start.startswith("<"):
        return "inkml"
    if start.startswith("{"):
        return "json"
    if start.startswith("."):
        return "unipen"
    raise InkFileError(f"{name or 'the text'}: not InkML, JSON or UNIPEN (name the format)")


def read_ink(source: Source, format: Optional[str] = None) -> InkFile:
    """Reads an ink file: a file name, a binary file object, or the text itself.

    format: "inkml", "json" or "unipen"; None guesses from the extension
        (.inkml, .xml, .json, .unp, .unipen, .pen), else from the first character
        (a text given itself is recognised the same way: '<', '{' or '.').

    Raises InkFileError (a ValueError) naming the file and the place.
    """
    if format is not None and format not in FORMATS:
        raise ValueError(f"format must be one of {', '.join(FORMATS)}, not {format!r}")
    if isinstance(source, str) and ("\n" in source or source.lstrip()[:1] in ("<", "{")):
        name, text = "", source
    else:
        if hasattr(source, "read"):
            name = str(getattr(source, "name", ""))
        else:
            name = os.fspath(source)
        text = _read_text(source)
    chosen = format or _detect(name, text)
    try:
        return _READERS[chosen](text)
    except InkFileError as error:
        if name:
            raise InkFileError(f"{name}: {error}") from None
        raise
