#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes the seeds of line_segmenter_fuzzer into corpus/ (layout in
line_segmenter_fuzzer.cpp). Run it again after changing a seed here."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
NAN, INF, NINF, ZERO, NZERO, MINUS_ONE, HUGE, NHUGE, TINY = range(9)
DEFAULT = 80  # selectors 14..127 scale the default by (s - 64) / 16: 80 keeps it
# Scores scale 0.5 the same way: 96 is 1, 64 is 0.


def character(x, y, strokes=3):
    """`strokes` strokes of 3 points near (x, y), as stroke records."""
    out = b""
    for s in range(strokes):
        out += bytes([2]) + struct.pack("<hh", x + 10 * s, y) + bytes([6, 4, 6, 4, 6, 4])
    return out


ASSIGN_TOO = 32  # every seed checks Assign against Split


def seed(mode, weights=None, recognizer=(DEFAULT,) * 3, scores=(96,) * 8, ink=b""):
    weights = weights if weights is not None else [DEFAULT] * 13
    return bytes([mode | ASSIGN_TOO]) + bytes(weights) + bytes(recognizer) + bytes(scores) + ink


LINE = b"".join(character(100 * c, 50) for c in range(5))
SEEDS = {
    "fitted_no_recognizer": seed(0, ink=LINE),
    "defaults_short_buffer": seed(2 | 8, ink=LINE),
    "fitted_with_recognizer": seed(1 | 8, scores=(96, 72, 88, 64, 80, 70, 94, 76), ink=LINE),
    "recognizer_nan_inf_scores": seed(1, scores=(NAN, INF, NINF, MINUS_ONE, HUGE, NHUGE, NZERO, TINY), ink=LINE),
    "recognizer_weights_not_finite": seed(1, recognizer=(NAN, INF, NINF), ink=LINE),
    "recognizer_huge_margin_expected_one": seed(1, recognizer=(DEFAULT, HUGE, 12), ink=LINE),
    "weights_nan": seed(4, weights=[NAN] * 13, ink=LINE),
    "weights_infinite": seed(4 | 8, weights=[INF, NINF] * 6 + [INF], ink=LINE),
    "weights_zero_and_negative": seed(6, weights=[ZERO, MINUS_ONE, NZERO, NHUGE] * 3 + [TINY], ink=LINE),
    "percentile_nan": seed(4, weights=[DEFAULT] * 11 + [NAN, DEFAULT], ink=LINE),
    "extreme_coordinates": seed(1 | 8, ink=character(-32768, -32768) + character(32700, 32700)
                                + character(0, 0)),
    "open_last_stroke": seed(0, ink=LINE + bytes([8 | 3]) + struct.pack("<hh", 600, 50) + bytes(8)),
    "empty_ink": seed(1),
}

if __name__ == "__main__":
    folder = os.path.join(HERE, "corpus", "line_segmenter_fuzzer")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
