#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Turns the JSON of vardelo_bench into a markdown table and an SVG chart.

Usage: report.py RESULTS.json [--table OUT.md] [--chart OUT.svg]

Each benchmark's time is the fastest of its repetitions: on a shared machine
the fastest run is the one least disturbed by other work.
"""
import argparse
import json
import math
import sys
from collections import defaultdict

SCALE_SERIES = [25, 50, 100, 200, 400, 800, 1600, 3200]
RATIO_ROWS = [("median line (16 characters)", "line/16ch"), ("100 strokes", "scale/100"),
              ("400 strokes", "scale/400"), ("3,200 strokes", "scale/3200")]


def load(path):
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    times = defaultdict(list)
    counters = {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue
        name = b.get("run_name", b["name"])
        name = name.replace("/manual_time", "")
        unit = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
        times[name].append(b["real_time"] * unit)
        counters[name] = b
    best = {name: min(values) for name, values in times.items()}
    return data.get("context", {}), best, counters


def split(name):
    stage, _, ink = name.partition("/")
    return stage, ink


def fmt_time(ns):
    if ns is None:
        return "–"
    if ns >= 1e6:
        return f"{ns / 1e6:.2f} ms"
    if ns >= 1e3:
        return f"{ns / 1e3:.1f} µs"
    return f"{ns:.0f} ns"


def fmt_decade(ns):
    for unit, size in (("s", 1e9), ("ms", 1e6), ("µs", 1e3), ("ns", 1.0)):
        if ns >= size:
            return f"{round(ns / size)} {unit}"
    return f"{ns:g} ns"


def fmt_ratio(a, b):
    if a is None or b is None or b == 0:
        return "–"
    return f"{a / b:.1f}×"


def slope(points):
    """Least-squares slope of log(time) against log(strokes)."""
    xs = [math.log(x) for x, _ in points]
    ys = [math.log(y) for _, y in points]
    n = len(xs)
    if n < 2:
        return None
    mx, my = sum(xs) / n, sum(ys) / n
    den = sum((x - mx) ** 2 for x in xs)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / den if den else None


def table(context, best, counters):
    by_ink = defaultdict(dict)
    for name, t in best.items():
        stage, ink = split(name)
        if ink:
            by_ink[ink][stage] = t
    out = []
    out.append("### Whole call against the point scan alone\n")
    out.append("| ink | scan alone | SplitChar2 | ratio | SplitChar | all-pairs merge call | ratio |")
    out.append("|---|---:|---:|---:|---:|---:|---:|")
    for label, ink in RATIO_ROWS:
        row = by_ink.get(ink, {})
        scan = row.get("Scan")
        out.append(f"| {label} | {fmt_time(scan)} | {fmt_time(row.get('SplitChar2'))} | "
                   f"{fmt_ratio(row.get('SplitChar2'), scan)} | {fmt_time(row.get('SplitChar'))} | "
                   f"{fmt_time(row.get('AllPairsCall'))} | {fmt_ratio(row.get('AllPairsCall'), scan)} |")
    out.append("")
    fast = [(s, by_ink[f"scale/{s}"]["SplitChar2"]) for s in SCALE_SERIES
            if "SplitChar2" in by_ink.get(f"scale/{s}", {})]
    plain = [(s, by_ink[f"scale/{s}"]["AllPairsCall"]) for s in SCALE_SERIES
             if "AllPairsCall" in by_ink.get(f"scale/{s}", {})]
    scan = [(s, by_ink[f"scale/{s}"]["Scan"]) for s in SCALE_SERIES if "Scan" in by_ink.get(f"scale/{s}", {})]
    parts = []
    for label, pts in (("SplitChar2", fast), ("all-pairs call", plain), ("scan alone", scan)):
        k = slope(pts)
        if k is not None:
            parts.append(f"{label} ~ strokes^{k:.2f}")
    if parts:
        out.append("Growth over the scaling series (least-squares slope on log–log): " + ", ".join(parts) + ".\n")
    if "SetSplitThreshold" in best:
        out.append(f"SetSplitThreshold: {fmt_time(best['SetSplitThreshold'])} per call.\n")

    out.append("### Every ink, per stage\n")
    out.append("Merge: the library's merge (the packed all-pairs search while rounds settle many groups, then "
               "the incremental search); all-pairs: the plain search of every ordered pair, one at a time. "
               "Distances: box distances computed by the library's merge / by the plain search.\n")
    out.append("| ink | points | strokes | groups | rounds | distances | characters | scan | stroke scale | "
               "merge | all-pairs merge | order + split | SplitChar | SplitChar2 | ns/point |")
    out.append("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for ink in sorted(by_ink, key=ink_order):
        row = by_ink[ink]
        c = counters.get(f"SplitChar2/{ink}", {})
        ref = counters.get(f"MergeRoundsAllPairs/{ink}", {})
        points = c.get("points", 0)
        per_point = row["SplitChar2"] / points if points and "SplitChar2" in row else None
        out.append(
            f"| {ink} | {int(points)} | {int(c.get('strokes', 0))} | {int(c.get('groups', 0))} | "
            f"{int(c.get('rounds', 0))} | {int(c.get('distances', 0))} / {int(ref.get('distances', 0))} | "
            f"{int(c.get('characters', 0))} | {fmt_time(row.get('Scan'))} | {fmt_time(row.get('StrokeScale'))} | "
            f"{fmt_time(row.get('MergeRounds'))} | {fmt_time(row.get('MergeRoundsAllPairs'))} | "
            f"{fmt_time(row.get('OrderAndSplit'))} | {fmt_time(row.get('SplitChar'))} | "
            f"{fmt_time(row.get('SplitChar2'))} | {per_point:.1f} |" if per_point is not None else
            f"| {ink} | – | – | – | – | – | – | – | – | – | – | – | – | – | – |")
    out.append("")
    cpu = context.get("num_cpus")
    mhz = context.get("mhz_per_cpu")
    if cpu and mhz:
        load = context.get("load_avg") or []
        busy = f", load average {load[0]:.1f} during the run" if load else ""
        lanes = context.get("vardelo_packed_lanes")
        width = {"16": "; the packed search ran sixteen lanes wide (AVX2)",
                 "8": "; the packed search ran eight lanes wide (SSE2)",
                 "0": "; without the packed search"}.get(lanes, "")
        out.append(f"Measured on a machine of {cpu} CPUs at {mhz} MHz{busy}; the library built Release{width}; "
                   f"each figure is the fastest of the repetitions.\n")
    return "\n".join(out)


def ink_order(ink):
    kind, _, rest = ink.partition("/")
    rank = {"sample": 0, "line": 1, "worst": 2, "scale": 3}.get(kind, 4)
    digits = "".join(ch for ch in rest if ch.isdigit())
    return (rank, rest.rstrip("0123456789ch/"), int(digits) if digits else 0)


def chart(best):
    series = [("SplitChar2 (the library's merge)", "SplitChar2", "#1f77b4"),
              ("whole call, all-pairs merge", "AllPairsCall", "#d62728"),
              ("point scan alone", "Scan", "#2ca02c")]
    lines = []
    for label, stage, colour in series:
        pts = [(s, best[f"{stage}/scale/{s}"]) for s in SCALE_SERIES if f"{stage}/scale/{s}" in best]
        if pts:
            lines.append((label, colour, pts))
    if not lines:
        return None
    width, height = 640, 420
    left, right, top, bottom = 70, 20, 20, 60
    all_t = [t for _, _, pts in lines for _, t in pts]
    ymin = 10 ** math.floor(math.log10(min(all_t)))
    ymax = 10 ** math.ceil(math.log10(max(all_t)))
    xmin, xmax = SCALE_SERIES[0], SCALE_SERIES[-1]

    def px(x):
        return left + (math.log(x) - math.log(xmin)) / (math.log(xmax) - math.log(xmin)) * (width - left - right)

    def py(y):
        return height - bottom - (math.log(y) - math.log(ymin)) / (math.log(ymax) - math.log(ymin)) * (
            height - top - bottom)

    svg = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'font-family="sans-serif" font-size="12">',
           f'<rect width="{width}" height="{height}" fill="white"/>']
    decade = ymin
    while decade <= ymax * 1.0001:
        y = py(decade)
        svg.append(f'<line x1="{left}" y1="{y:.1f}" x2="{width - right}" y2="{y:.1f}" stroke="#ddd"/>')
        svg.append(f'<text x="{left - 6}" y="{y + 4:.1f}" text-anchor="end">{fmt_decade(decade)}</text>')
        decade *= 10
    for s in SCALE_SERIES:
        x = px(s)
        svg.append(f'<line x1="{x:.1f}" y1="{top}" x2="{x:.1f}" y2="{height - bottom}" stroke="#eee"/>')
        svg.append(f'<text x="{x:.1f}" y="{height - bottom + 16}" text-anchor="middle">{s}</text>')
    svg.append(f'<rect x="{left}" y="{top}" width="{width - left - right}" height="{height - top - bottom}" '
               f'fill="none" stroke="#333"/>')
    svg.append(f'<text x="{(left + width - right) / 2:.0f}" y="{height - 18}" text-anchor="middle">'
               f'strokes (log scale)</text>')
    svg.append(f'<text x="16" y="{(top + height - bottom) / 2:.0f}" text-anchor="middle" '
               f'transform="rotate(-90 16 {(top + height - bottom) / 2:.0f})">time per call (log scale)</text>')
    for index, (label, colour, pts) in enumerate(lines):
        path = " ".join(f"{px(x):.1f},{py(y):.1f}" for x, y in pts)
        svg.append(f'<polyline points="{path}" fill="none" stroke="{colour}" stroke-width="2"/>')
        for x, y in pts:
            svg.append(f'<circle cx="{px(x):.1f}" cy="{py(y):.1f}" r="3" fill="{colour}"/>')
        ly = top + 14 + 16 * index
        svg.append(f'<line x1="{left + 10}" y1="{ly - 4}" x2="{left + 30}" y2="{ly - 4}" stroke="{colour}" '
                   f'stroke-width="2"/>')
        svg.append(f'<text x="{left + 36}" y="{ly}">{label}</text>')
    svg.append("</svg>")
    return "\n".join(svg) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("results")
    parser.add_argument("--table")
    parser.add_argument("--chart")
    args = parser.parse_args()
    context, best, counters = load(args.results)
    text = table(context, best, counters)
    if args.table:
        with open(args.table, "w", encoding="utf-8") as f:
            f.write(text + "\n")
    else:
        sys.stdout.write(text + "\n")
    svg = chart(best)
    if args.chart and svg:
        with open(args.chart, "w", encoding="utf-8") as f:
            f.write(svg)


if __name__ == "__main__":
    main()
