# SPDX-License-Identifier: Apache-2.0
"""Cost of the binding per call: checking and laying out the ink, the lock, the library.

    build/python-venv/bin/python python/bench/bench_split.py [--seconds S]

Each row times one way of passing the same ink, best of five runs, and gives
the time per call and per point. "library only" calls SplitChar through ctypes
with no checks: the rest is what the binding adds.
"""

from __future__ import annotations

import argparse
import ctypes
import timeit
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import numpy as np

import vardelo
from vardelo import _library
from vardelo.inkml import read_traces

SAMPLE = Path(__file__).resolve().parents[2] / "examples" / "hanzi" / "neat.inkml"


def long_line(strokes: int, points_per_stroke: int):
    """Letters of two strokes each, 40 units apart (100 strokes span 0..2037)."""
    line = []
    for k in range(strokes):
        left = 10 + (k // 2) * 40
        line.append([(left + (k % 2) * 10 + 10 * i // points_per_stroke, 10 + 30 * i // points_per_stroke)
                     for i in range(points_per_stroke)])
    return line


def as_points(strokes):
    return [(x, y, 64 if i == len(s) - 1 else 0) for s in strokes for i, (x, y) in enumerate(s)]


def library_only(packed: np.ndarray):
    native = _library.native()

    def run():
        starts = ctypes.POINTER(ctypes.c_int)()
        n = native._split_char(packed.ctypes.data, packed.size, ctypes.byref(starts))
        if starts:
            native._free(starts)
        return n

    return run


def best(call, seconds: float) -> float:
    number = max(1, int(seconds / max(timeit.timeit(call, number=1), 1e-7) / 5))
    return min(timeit.repeat(call, number=number, repeat=5)) / number


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=float, default=0.5, help="time per row (about)")
    args = parser.parse_args()

    inks = {"neat sample": read_traces(SAMPLE), "100 strokes": long_line(100, 20),
            "100 long strokes": long_line(100, 200)}
    print(f"library: {vardelo.library_path()}")
    print(f"{'ink':16} {'points':>7} {'chars':>5}  {'input':28} {'us/call':>9} {'ns/point':>9}")
    for name, strokes in inks.items():
        points = as_points(strokes)
        packed = np.array(points, dtype=vardelo.point_dtype())
        chars = len(vardelo.split(packed))
        rows = {
            "library only (ctypes)": library_only(packed),
            "packed array, no copy": lambda: vardelo.split(packed),
            "(n, 3) int64 array, copied": (lambda m: lambda: vardelo.split(m))(
                np.array(points, dtype=np.int64)),
            "list of tuples": lambda: vardelo.split(points),
            "split_strokes, lists": lambda: vardelo.split_strokes(strokes),
        }
        for row, call in rows.items():
            seconds = best(call, args.seconds)
            print(f"{name:16} {len(points):7} {chars:5}  {row:28} {seconds * 1e6:9.1f}"
                  f" {seconds * 1e9 / len(points):9.1f}")

    # The lock serialises calls: more threads add no throughput.
    packed = np.array(as_points(inks["100 strokes"]), dtype=vardelo.point_dtype())
    calls = 4000
    for threads in (1, 4):
        with ThreadPoolExecutor(threads) as pool:
            elapsed = timeit.timeit(
                lambda: list(pool.map(lambda _: vardelo.split(packed), range(calls))), number=1)
        print(f"{threads} thread(s): {calls / elapsed:9.0f} calls/s on the 100-stroke line")


if __name__ == "__main__":
    main()
