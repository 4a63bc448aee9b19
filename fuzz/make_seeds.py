#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes the hand-made seed inks of both fuzz targets into corpus/.

Each ink is a list of strokes, each stroke a list of (x, y) points; the raw
target gets them as zPOINT records, the in-model target in its step encoding
(see model_ink_fuzzer.cpp). Run it again after changing an ink here.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def line(x0, y0, x1, y1, steps=1):
    return [(x0 + (x1 - x0) * k // steps, y0 + (y1 - y0) * k // steps) for k in range(steps + 1)]


def character(x, y, size=40):
    """Three strokes that make one character-sized shape at (x, y)."""
    return [line(x, y, x + size, y, 2), line(x + size // 2, y, x + size // 2, y + size, 2),
            line(x, y + size, x + size, y + size, 2)]


# Name -> (strokes, trailing points without '@', in the data model?)
INKS = {
    "empty": ([], [], True),
    "no_stroke_end": ([], [(10, 10), (20, 20), (30, 30)], True),
    "one_stroke": ([line(10, 10, 30, 30, 2)], [], True),
    "shared_edge_one_group": ([line(10, 10, 30, 30), line(30, 10, 50, 30)], [], True),
    "one_apart_two_groups": ([line(10, 10, 30, 30), line(31, 10, 50, 30)], [], True),
    "two_strokes_far_apart": ([line(10, 10, 30, 30, 2), line(100, 10, 120, 30, 2)], [], True),
    "two_groups_one_character": ([line(10, 10, 10, 40), line(20, 10, 20, 40)], [], True),
    "trailing_points": ([line(10, 10, 30, 30, 2), line(100, 10, 120, 30, 2)], [(500, 500), (510, 520)], True),
    # Rounds 1-3 merge groups 1, 3, 4 into 0; round 4 retires 0 through the
    # tests and puts group 3 back into play.
    "put_back_after_hole": ([line(0, 100, 10, 180), line(12, 100, 20, 180), line(300, 100, 310, 180),
                             line(26, 100, 34, 180), line(44, 100, 52, 180)], [], True),
    "line_of_characters": ([s for k in range(6) for s in character(20 + 70 * k, 50)], [], True),
    "wide_gaps_and_tall_blocks": ([line(10, 10, 10, 200, 4), line(30, 10, 30, 40), line(300, 10, 330, 20),
                                   line(900, 10, 905, 400, 6), line(1200, 10, 1300, 12)], [], True),
    "same_place_single_points": ([[(500, 500)] for _ in range(12)], [], True),
    "corners_of_the_model": ([[(0, 0)], [(2037, 2037)], [(2037, 0)], [(0, 2037)], [(0, 1000), (1000, 1000)], [(1037, 1000), (2037, 1000)]],
                             [], True),
    "beyond_100_strokes": ([line(20 * k, 10, 20 * k + 8, 30) for k in range(130)], [], False),
    "negative_and_extreme": ([[(-32768, -32768), (32767, 32767)], [(-5, 10)], [(32767, -32768), (0, 0)]],
                             [], False),
}


def raw_bytes(strokes, trailing, threshold=50):
    out = bytearray([threshold])
    for stroke in strokes:
        for k, (x, y) in enumerate(stroke):
            out += struct.pack("<hhB", x, y, 0x40 if k + 1 == len(stroke) else 0)
    for x, y in trailing:
        out += struct.pack("<hhB", x, y, 0)
    return bytes(out)


def model_steps(points):
    """Coarse origin and signed steps; a long step is cut into several."""
    ox, oy = min(points[0][0] // 8, 254), min(points[0][1] // 8, 254)
    steps, (px, py) = [], (ox * 8, oy * 8)
    for x, y in points:
        while True:
            sx, sy = max(-128, min(127, x - px)), max(-128, min(127, y - py))
            px, py = px + sx, py + sy
            steps.append((sx, sy))
            if (px, py) == (x, y):
                break
    return ox, oy, steps


def model_stroke(points, cut_short=False):
    ox, oy, steps = model_steps(points)
    # A stroke cut short promises one point more than follow: its points
    # trail without '@'.
    promised = len(steps) + (1 if cut_short else 0)
    if promised > 16:
        raise ValueError("stroke needs more than 16 steps")
    out = bytearray([promised - 1, ox, oy])
    for sx, sy in steps:
        out += struct.pack("<bb", sx, sy)
    return out


def model_bytes(strokes, trailing, threshold=50):
    out = bytearray([threshold])
    for stroke in strokes:
        out += model_stroke(stroke)
    if trailing:
        out += model_stroke(trailing, cut_short=True)
    return bytes(out)


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    for name, (strokes, trailing, in_model) in INKS.items():
        write("raw_ink_fuzzer", name, raw_bytes(strokes, trailing))
        if in_model:
            write("model_ink_fuzzer", name, model_bytes(strokes, trailing))
    # Sensitivity at both ends and past them (the raw byte is signed).
    sample = INKS["line_of_characters"][0]
    for threshold in (0, 100, 0x80, 0x7F):
        write("raw_ink_fuzzer", "line_of_characters_threshold_%d" % threshold, raw_bytes(sample, [], threshold))
    for threshold in (0, 100):
        write("model_ink_fuzzer", "line_of_characters_threshold_%d" % threshold, model_bytes(sample, [], threshold))


if __name__ == "__main__":
    main()
