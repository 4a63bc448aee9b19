# SPDX-License-Identifier: Apache-2.0
"""A reader for W3C InkML: the strokes of a file, for split_strokes().

Reads every <trace> in document order, in the channel order of its
traceFormat: the one of its context (contextRef, or the context's
traceFormatRef), else the first outside a context (X then Y when there is
none); other channels are ignored. Values may be explicit (!), first (')
or second (") differences. read_traces() rounds decimals to the nearest
integer; traces() keeps them.

    >>> from vardelo.inkml import read_traces
    >>> read_traces("<ink xmlns='http://www.w3.org/2003/InkML'>"
    ...             "<trace>10 10, 20.4 19.6</trace><trace>40 10, '10 '20</trace></ink>")
    [[(10, 10), (20, 20)], [(40, 10), (50, 30)]]
"""

from __future__ import annotations

import os
import re
import xml.etree.ElementTree as ElementTree
from typing import IO, Dict, List, NamedTuple, Optional, Tuple, Union

Source = Union[str, "os.PathLike[str]", IO[bytes]]


def _local(tag: str) -> str:
    return tag.rsplit("}", 1)[-1]


_XML_ID = "{http://www.w3.org/XML/1998/namespace}id"
# One value: an optional qualifier and a number; values may abut ("10-5").
_VALUE = re.compile(r"\s*([!'\"]?)([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)")


class _Order(NamedTuple):
    """X's and Y's place among a traceFormat's channels, its regular channels and all of them."""

    x: int
    y: int
    regular: int
    width: int


_DEFAULT_ORDER = _Order(0, 1, 2, 2)


def _children(element: ElementTree.Element, name: str) -> List[ElementTree.Element]:
    return [child for child in element if _local(child.tag) == name]


def _order(trace_format: ElementTree.Element, where: str) -> _Order:
    names = [channel.get("name", "").upper() for channel in _children(trace_format, "channel")]
    intermittent = sum(len(_children(group, "channel")) for group in _children(trace_format, "intermittentChannels"))
    if "X" not in names or "Y" not in names:
        raise ValueError(f"{where}: its traceFormat has no X and Y channels")
    return _Order(names.index("X"), names.index("Y"), len(names), len(names) + intermittent)


def _points(text: str, order: _Order, name: str) -> List[Tuple[float, float]]:
    """The points of a trace's text; a qualifier holds for its channel until another is given."""
    modes = ["!"] * order.width
    values = [0.0] * order.width
    velocities = [0.0] * order.width
    seen = [False] * order.width
    points: List[Tuple[float, float]] = []
    parts = text.split(",")
    for k, part in enumerate(parts):
        if not part.strip():
            # A blank text is a trace without points; a comma may end the list.
            if (k == 0 and not text.strip()) or (k > 0 and k == len(parts) - 1):
                continue
            raise ValueError(f"{name} point {k}: empty point")
        point: List[float] = []
        at = 0
        while part[at:].strip():
            match = _VALUE.match(part, at)
            if not match:
                word = part[at:].split()[0][:12]
                raise ValueError(f'{name} point {k}: not a number: "{word}"')
            if len(point) >= order.width:
                raise ValueError(f"{name} point {k}: has more values than its traceFormat has channels")
            c = len(point)
            if match.group(1):
                modes[c] = match.group(1)
            number = float(match.group(2))
            if modes[c] == "!":
                if seen[c]:
                    velocities[c] = number - values[c]
                values[c] = number
            elif modes[c] == "'":
                velocities[c] = number
                values[c] += number
            else:
                velocities[c] += number
                values[c] += velocities[c]
            seen[c] = True
            point.append(values[c])
            at = match.end()
        if len(point) < order.regular:
            plural = "" if len(point) == 1 else "s"
            raise ValueError(f"{name} point {k}: has {len(point)} value{plural}, its traceFormat has {order.regular} channels")
        points.append((point[order.x], point[order.y]))
    return points


def read_traces(source: Source) -> List[List[Tuple[int, int]]]:
    """Return the strokes of an InkML document: a list of (x, y) lists, one per trace.

    source: a file name, a binary file object, or the document itself as a
        string starting with '<'.

    Raises ValueError naming the trace for a trace without points, a point
    without X or Y, or a value that is no number.
    """
    if isinstance(source, str) and source.lstrip().startswith("<"):
        root = ElementTree.fromstring(source)
    else:
        root = ElementTree.parse(source).getroot()
    return [[(round(x), round(y)) for x, y in stroke] for stroke in traces(root)]


def traces(root: ElementTree.Element) -> List[List[Tuple[float, float]]]:
    """The strokes of a parsed document with their values as written (see read_traces)."""
    by_id: Dict[str, ElementTree.Element] = {}
    parents: Dict[int, ElementTree.Element] = {}
    for element in root.iter():
        name = element.get(_XML_ID) or element.get("id")
        if name:
            by_id[name] = element
        for child in element:
            parents[id(child)] = element

    def target(reference: str) -> Optional[ElementTree.Element]:
        return by_id.get(reference.lstrip("#"))

    def format_of(element: Optional[ElementTree.Element]) -> Optional[ElementTree.Element]:
        if element is None:
            return None
        if _local(element.tag) == "traceFormat":
            return element
        reference = element.get("traceFormatRef")
        if reference:
            return target(reference)
        found = _children(element, "traceFormat")
        return found[0] if found else None

    formats = [element for element in root.iter() if _local(element.tag) == "traceFormat"]
    outside = [f for f in formats if id(f) not in parents or _local(parents[id(f)].tag) != "context"]
    default = outside[0] if outside else (formats[0] if formats else None)
    strokes: List[List[Tuple[float, float]]] = []
    for element in root.iter():
        if _local(element.tag) != "trace":
            continue
        number = len(strokes)
        own = element.get(_XML_ID) or element.get("id")
        name = f'trace "{own}"' if own else f"trace {number}"
        trace_format = default
        context_ref = element.get("contextRef")
        if context_ref:
            context = target(context_ref)
            if context is None:
                raise ValueError(f"{name}: contextRef names nothing: {context_ref}")
            trace_format = format_of(context) or default
        order = _order(trace_format, name) if trace_format is not None else _DEFAULT_ORDER
        stroke = _points(element.text or "", order, name)
        if not stroke:
            raise ValueError(f"{name}: trace has no points")
        strokes.append(stroke)
    return strokes
