# SPDX-License-Identifier: Apache-2.0
"""Segments an InkML file and draws each character in its own colour.

    python3 python/examples/plot_ink.py [FILE.inkml] [-o OUT.png] [-s SENSITIVITY]

Prints the strokes of each character. The picture needs matplotlib; without
it the script says so and draws nothing.
"""

from __future__ import annotations

import argparse
from pathlib import Path

import vardelo
from vardelo.inkml import read_traces

# A line of eight Chinese characters bundled with the project.
SAMPLE = Path(__file__).resolve().parents[2] / "examples" / "hanzi" / "neat.inkml"


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("file", nargs="?", default=SAMPLE, type=Path)
    parser.add_argument("-o", "--output", default="ink.png", type=Path)
    parser.add_argument("-s", "--sensitivity", type=int, default=None,
                        help="cut with the core at this sensitivity (default: the line segmenter)")
    args = parser.parse_args()

    strokes = read_traces(args.file)
    method = "line" if args.sensitivity is None else "core"
    characters = vardelo.split_strokes(strokes, args.sensitivity, method=method)
    print(f"{args.file.name}: {len(strokes)} strokes, {len(characters)} characters")
    for number, chars in enumerate(characters):
        # A stroke written late makes a character's strokes no run.
        listed = f"{chars.start}..{chars.stop - 1}" if isinstance(chars, range) else ", ".join(map(str, chars))
        print(f"  character {number}: strokes {listed}")

    try:
        import matplotlib

        matplotlib.use("Agg")  # files only, no display needed
        import matplotlib.pyplot as plt
        from matplotlib.patches import Rectangle
    except ImportError:
        print("matplotlib is not installed: no picture")
        return

    figure, axes = plt.subplots(figsize=(10, 3))
    for number, chars in enumerate(characters):
        colour = f"C{number % 10}"
        points = [point for index in chars for point in strokes[index]]
        for index in chars:
            xs, ys = zip(*strokes[index])
            axes.plot(xs, ys, color=colour, linewidth=2)
        left, right = min(x for x, _ in points), max(x for x, _ in points)
        top, bottom = min(y for _, y in points), max(y for _, y in points)
        axes.add_patch(Rectangle((left, top), right - left, bottom - top,
                                 fill=False, linestyle="--", edgecolor=colour))
    axes.invert_yaxis()  # ink coordinates grow downwards
    axes.set_aspect("equal")
    axes.set_title(f"{args.file.name}: {len(characters)} characters")
    figure.savefig(args.output, dpi=100, bbox_inches="tight")
    print(f"picture: {args.output}")


if __name__ == "__main__":
    main()
