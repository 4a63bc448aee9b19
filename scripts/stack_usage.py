#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Measures the stack a segmentation call needs.

Builds the library in build/stack with GCC's -fcallgraph-info=su (Release
flags otherwise), reads the per-function frame sizes and call edges it
writes, and prints the deepest chain from each exported call. Calls into the
C library (malloc, free, sqrt, memmove) are outside the measurement; they are
listed so the figure can be read with that in mind.
Usage: scripts/stack_usage.py [build-type]   (default Release)
"""
import glob
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "stack")
ENTRY_POINTS = ["SplitChar", "SplitChar2", "SetSplitThreshold"]
# std::sort's introsort calls itself at most 2 log2(n) deep; member lists of
# in-model ink hold fewer than 128 groups.
INTROSORT_DEPTH = 14


def build(build_type):
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=" + build_type,
                    "-DCMAKE_CXX_COMPILER=g++", "-DCMAKE_CXX_FLAGS=-fcallgraph-info=su",
                    "-DVARDELO_BUILD_TESTS=OFF", "-DVARDELO_BUILD_TOOLS=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "--target", "vardelo", "-j", "8"], check=True,
                   stdout=subprocess.DEVNULL)


def read_graph():
    frames, names, edges = {}, {}, {}
    node = re.compile(r'node: \{ title: "([^"]+)" label: "([^"]*)"')
    edge = re.compile(r'edge: \{ sourcename: "([^"]+)" targetname: "([^"]+)"')
    for path in glob.glob(os.path.join(BUILD, "CMakeFiles", "vardelo_objects.dir", "**", "*.ci"), recursive=True):
        with open(path) as f:
            for line in f:
                m = node.match(line)
                if m:
                    title, label = m.groups()
                    names.setdefault(title, label.split("\\n")[0])
                    size = re.search(r"(\d+) bytes \((\w+)", label)
                    if size:
                        frames[title] = (int(size.group(1)), size.group(2))
                    continue
                m = edge.match(line)
                if m:
                    edges.setdefault(m.group(1), set()).add(m.group(2))
    # A complete-object constructor or destructor is an alias of the base one.
    for title in list(names):
        for alias, base in (("D1Ev", "D2Ev"), ("C1E", "C2E")):
            if alias in title and title.replace(alias, base) in frames and title not in frames:
                frames[title] = frames[title.replace(alias, base)]
                edges.setdefault(title, set()).update(edges.get(title.replace(alias, base), ()))
    return frames, names, edges


def deepest(title, frames, edges, stack=()):
    """(bytes, chain) of the deepest path from title; recursion is reported."""
    if title in stack:
        raise SystemExit("recursion through %s: no static bound" % title)
    own = frames.get(title, (0, "external"))[0]
    callees = edges.get(title, set())
    if title in callees:
        if "introsort_loop" not in title:
            raise SystemExit("recursion through %s: no static bound" % title)
        own *= INTROSORT_DEPTH
    best = (0, [])
    for callee in sorted(callees - {title}):
        best = max(best, deepest(callee, frames, edges, stack + (title,)), key=lambda b: b[0])
    return own + best[0], [title] + best[1]


def main():
    build(sys.argv[1] if len(sys.argv) > 1 else "Release")
    frames, names, edges = read_graph()
    external = sorted({names.get(t, t) for t in set().union(*edges.values()) if t not in frames})
    for entry in ENTRY_POINTS:
        total, chain = deepest(entry, frames, edges)
        print("%s: %d bytes" % (entry, total))
        for title in chain:
            size, kind = frames.get(title, (0, "external"))
            depth = " x%d deep" % INTROSORT_DEPTH if title in edges.get(title, ()) else ""
            print("  %6d  %-8s %s%s" % (size, kind, names.get(title, title), depth))
    dynamic = [names[t] for t, (_, kind) in frames.items() if kind != "static"]
    if dynamic:
        print("frames not of static size:", ", ".join(sorted(dynamic)))
    print("outside the measurement:", ", ".join(external))


if __name__ == "__main__":
    main()
