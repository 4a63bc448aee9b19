# SPDX-License-Identifier: Apache-2.0
"""A small reader for W3C InkML: the strokes of a file, for split_strokes().

Reads every <trace> in document order. The channel order comes from the first
<traceFormat> (X and Y, other channels ignored; X then Y when there is none).
Decimal values are rounded to the nearest integer. Difference-encoded traces
(values marked with ', " or !) are not read.

    >>> from vardelo.inkml import read_traces
    >>> read_traces('<ink xmlns="http://www.w3.org/2003/InkML">'
    ...             '<trace>10 10, 20.4 19.6</trace><trace>40 10, 50 30</trace></ink>')
    [[(10, 10), (20, 20)], [(40, 10), (50, 30)]]
"""

from __future__ import annotations

import os
import xml.etree.ElementTree as ElementTree
from typing import IO, List, Tuple, Union

Source = Union[str, "os.PathLike[str]", IO[bytes]]


def _local(tag: str) -> str:
    return tag.rsplit("}", 1)[-1]


def _channels(root: ElementTree.Element) -> Tuple[int, int, int, int]:
    """X's and Y's place among the channels of the first traceFormat, its regular channels and all of them."""
    for element in root.iter():
        if _local(element.tag) == "traceFormat":
            names = [channel.get("name", "").upper()
                     for channel in element if _local(channel.tag) == "channel"]
            if "X" in names and "Y" in names:
                # Intermittent channels may follow the regular ones.
                every = sum(1 for channel in element.iter() if _local(channel.tag) == "channel")
                return names.index("X"), names.index("Y"), len(names), every
            raise ValueError("traceFormat: has no X and Y channels")
    return 0, 1, 2, 2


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


def _value(text: str) -> float:
    value = float(text)
    if value != value or value in (float("inf"), float("-inf")):
        raise ValueError(text)
    return value


def traces(root: ElementTree.Element) -> List[List[Tuple[float, float]]]:
    """The strokes of a parsed document with their values as written (see read_traces)."""
    x_channel, y_channel, channels, every = _channels(root)
    needed = max(x_channel, y_channel) + 1
    strokes: List[List[Tuple[float, float]]] = []
    for element in root.iter():
        if _local(element.tag) != "trace":
            continue
        number = len(strokes)
        text = element.text or ""
        if any(mark in text for mark in "'\"!"):
            raise ValueError(f"trace {number} is difference-encoded, which this reader does not read")
        stroke: List[Tuple[float, float]] = []
        parts = text.split(",")
        # A comma may close the last point, as the tool reads it.
        if not parts[-1].strip():
            parts.pop()
        for point_number, point in enumerate(parts):
            values = point.split()
            if not values:
                raise ValueError(f"trace {number} point {point_number}: empty point")
            if len(values) > every:
                raise ValueError(f"trace {number} point {point_number}: has more values than its traceFormat has channels")
            if len(values) < needed:
                plural = "" if len(values) == 1 else "s"
                raise ValueError(f"trace {number} point {point_number}: has {len(values)} value{plural},"
                                 f" its traceFormat has {channels} channels")
            for value in values:
                try:
                    _value(value)
                except (ValueError, OverflowError):
                    raise ValueError(f'trace {number} point {point_number}: not a number: "{value}"') from None
            stroke.append((_value(values[x_channel]), _value(values[y_channel])))
        if not stroke:
            raise ValueError(f"trace {number} has no points")
        strokes.append(stroke)
    return strokes
