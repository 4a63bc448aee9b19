#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Fits the line segmenter's character model and writes it as C++ source.

The model tells whether a candidate's ink is one whole character, or a part
of one, two joined, or a character with a neighbour's strokes. It is fitted
on lines laid out here from stroke data and fonts (glyphs.py), made to look
written by hand (affine distortion, slant, a bent field, jitter, joined
strokes, pen-sample spacing), and on every candidate such a line holds:
each character whole (yes), and runs of strokes within one character or
across a cut (no). Its inputs are computed by the library's own code
(src/line/shape/character_features.cpp, built here into a helper), so what it is
fitted on is what the library reads.

One command, the same bytes every run (fixed seeds, one thread, sorted
inputs):

    /usr/bin/python3 tools/fit/shape/train.py --write src/line/shape/character_model_data.cpp

Needs scripts/packages/fit/model.txt (torch, PIL, skimage, the fonts) and
`npm install` in this folder (the stroke data); neither is needed to build.
Characters whose code point hashes into the held-out tenth are never fitted
on; the figures printed at the end are theirs.
"""

import argparse
import ctypes
import hashlib
import math
import os
import random
import struct
import subprocess
import sys
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, HERE)
import glyphs  # noqa: E402

HEADER = os.path.join(ROOT, "src", "line", "shape", "character_model.h")
FEATURES_SOURCE = os.path.join(ROOT, "src", "line", "shape", "character_features.cpp")
ABI_SOURCE = os.path.join(HERE, "features_abi.cpp")


def build_helper(out_dir):
    """The features as a shared library, from the library's own source."""
    os.makedirs(out_dir, exist_ok=True)
    target = os.path.join(out_dir, "libshape_features.so")
    command = [os.environ.get("CXX", "c++"), "-std=c++20", "-O2", "-ffp-contract=off", "-fPIC", "-shared",
               "-I" + os.path.join(ROOT, "include"), "-I" + os.path.join(ROOT, "src", "line"),
               FEATURES_SOURCE, ABI_SOURCE, "-o", target]
    subprocess.run(command, check=True)
    return target


def load_helper(target):
    lib = ctypes.CDLL(target)
    lib.vardelo_shape_features.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_int, ctypes.c_double,
                                           ctypes.POINTER(ctypes.c_double)]
    lib.vardelo_shape_feature_count.restype = ctypes.c_int
    return lib


class Features:
    def __init__(self, lib):
        self.lib = lib
        self.count = lib.vardelo_shape_feature_count()
        self.buffer = (ctypes.c_double * self.count)()

    def __call__(self, polylines, strokes, line_size):
        """Features of polylines of integer points; `strokes` the stroke count,
        `line_size` the line's character size (0: unknown)."""
        data = bytearray()
        n = 0
        for line in polylines:
            for k, (x, y) in enumerate(line):
                data += struct.pack("<hhB", x, y, 64 if k == len(line) - 1 else 0)
                n += 1
        self.lib.vardelo_shape_features(bytes(data), n, strokes, line_size, self.buffer)
        return np.frombuffer(self.buffer, dtype=np.float64).copy()


def held_out(char):
    """The tenth of characters never fitted on, by a hash of the code point."""
    return hashlib.sha256(char.encode("utf-8")).digest()[0] < 26


# --- what a writer does to a glyph -------------------------------------------------


def resample(line, step):
    """Points every `step` along a polyline (ends kept)."""
    if len(line) < 2:
        return list(line)
    out = [line[0]]
    carry = 0.0
    for (x0, y0), (x1, y1) in zip(line, line[1:]):
        length = math.hypot(x1 - x0, y1 - y0)
        t = step - carry
        while t < length:
            out.append((x0 + (x1 - x0) * t / length, y0 + (y1 - y0) * t / length))
            t += step
        carry = length - (t - step)
    out.append(line[-1])
    return out


def distort(rng, strokes, size, hard):
    """A glyph (strokes of polylines in its cell) as a hand might write it,
    in pixels of a cell `size` wide, the cell's top left at 0."""
    sx = size * rng.uniform(0.85, 1.15)
    sy = size * rng.uniform(0.88, 1.12)
    shear = rng.uniform(-0.25, 0.25)
    turn = rng.uniform(-0.08, 0.08)
    cos, sin = math.cos(turn), math.sin(turn)
    # A smooth bend of the whole glyph.
    bend = [(rng.uniform(-1, 1) * 0.035 * hard, rng.uniform(1.5, 4.0), rng.uniform(0, 6.3)) for _ in range(4)]
    step = rng.uniform(0.015, 0.07) * size
    jitter = rng.uniform(0.0, 0.008) * size
    out = []
    for stroke in strokes:
        # Each stroke moves and grows a little on its own.
        ox, oy = rng.gauss(0, 0.02 * hard), rng.gauss(0, 0.02 * hard)
        grow = rng.uniform(0.9, 1.1) if hard else 1.0
        xs = [x for line in stroke for x, _ in line]
        ys = [y for line in stroke for _, y in line]
        mx, my = (min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2
        lines = []
        for line in stroke:
            pts = []
            for x, y in line:
                x = mx + (x - mx) * grow + ox
                y = my + (y - my) * grow + oy
                x += bend[0][0] * math.sin(bend[0][1] * y + bend[0][2]) + bend[1][0] * math.sin(bend[1][1] * x + bend[1][2])
                y += bend[2][0] * math.sin(bend[2][1] * x + bend[2][2]) + bend[3][0] * math.sin(bend[3][1] * y + bend[3][2])
                cx, cy = x - 0.5, y - 0.5
                x, y = cos * cx - sin * cy + 0.5, sin * cx + cos * cy + 0.5
                x += shear * (0.5 - y)
                pts.append((x * sx, y * sy))
            pts = resample(pts, step)
            lines.append([(x + rng.gauss(0, jitter), y + rng.gauss(0, jitter)) for x, y in pts])
        out.append(lines)
    # Now and then two strokes run together, as a hurried hand joins them.
    if len(out) > 1 and rng.random() < 0.15:
        k = rng.randrange(len(out) - 1)
        if len(out[k]) == 1 and len(out[k + 1]) == 1:
            out[k:k + 2] = [[out[k][0] + out[k + 1][0]]]
    return out


# --- lines and their candidates ----------------------------------------------------

GAPS = ((0.2, 0.5), (0.06, 0.2), (-0.03, 0.06), (-0.15, -0.02))


def make_line(rng, pool, sources, weights, features, length):
    """One line of `length` characters and the samples of its candidates:
    [(features, label, kind, source)]."""
    size = rng.uniform(50, 140)
    low, high = GAPS[rng.randrange(len(GAPS))]
    source = rng.choices(sources, weights)[0]
    chars = []
    for _ in range(length):
        if rng.random() < 0.3:
            source = rng.choices(sources, weights)[0]
        chars.append((source, rng.choice(pool[source])))
    # Lay the characters out by their ink boxes, a drawn gap apart.
    placed = []  # per character: strokes (each its polylines, in pixels) and stroke units
    right = None
    for source, (char, strokes, units) in chars:
        ink = distort(rng, strokes, size, 1.0)
        xs = [x for s in ink for l in s for x, _ in l]
        shift = 0.0 if right is None else right + rng.uniform(low, high) * size - min(xs)
        dy = rng.gauss(0, 0.03 * size)
        ink = [[[(x + shift, y + dy) for x, y in l] for l in s] for s in ink]
        right = max(x for s in ink for l in s for x, _ in l)
        placed.append((source, char, ink, units))
    # Every stroke of the line, and where each character's strokes begin.
    strokes, owner = [], []
    for c, (_, _, ink, units) in enumerate(placed):
        for s in ink:
            strokes.append(s)
            owner.append(c)
    unit_of = []
    for c, (_, _, ink, units) in enumerate(placed):
        # A font glyph's stroke is a piece of ink; stroke data counts strokes.
        unit_of += [1] * len(ink)
    first = {}
    for i, c in enumerate(owner):
        first.setdefault(c, i)
    last = {c: max(i for i, o in enumerate(owner) if o == c) for c in range(len(placed))}
    minx = min(x for s in strokes for l in s for x, _ in l)
    miny = min(y for s in strokes for l in s for _, y in l)
    # The line's size as the library estimates it: about the tallest
    # character's ink; unknown now and then, as to the recogniser hook.
    tallest = max(max(y for s in ink for l in s for _, y in l) - min(y for s in ink for l in s for _, y in l)
                  for _, _, ink, _ in placed)
    line_size = 0.0 if rng.random() < 0.35 else tallest * rng.uniform(0.95, 1.2)

    def sample(a, b):
        lines = [[(int(round(x - minx)), int(round(y - miny))) for x, y in l] for s in strokes[a:b + 1] for l in s]
        return features(lines, sum(unit_of[a:b + 1]), line_size)

    out = []
    for c in range(len(placed)):
        out.append((sample(first[c], last[c]), 1, "whole", placed[c][0]))
    # Runs that are no character: within one, two whole ones, or across a cut.
    parts, ends, joined, mixed = [], [], [], []
    n = len(strokes)
    for a in range(n):
        for b in range(a, min(n, a + 40)):
            ca, cb = owner[a], owner[b]
            if ca == cb and a == first[ca] and b == last[cb]:
                continue
            if ca == cb:
                # A character's first or last strokes alone are what a cut
                # inside it makes: the hard parts.
                (ends if a == first[ca] or b == last[cb] else parts).append((a, b))
            elif a == first[ca] and b == last[cb] and cb == ca + 1:
                joined.append((a, b))
            elif cb == ca + 1:
                mixed.append((a, b))
    for kind, runs, take in (("part", ends, 2), ("part", parts, 1), ("joined", joined, 1), ("mixed", mixed, 2)):
        for a, b in rng.sample(runs, min(take, len(runs))):
            out.append((sample(a, b), 0, kind, placed[owner[a]][0]))
    return out


def load_pool(args):
    """{source: [(char, strokes, units)]} split into fitted and held-out characters."""
    fit, held = {}, {}

    def add(source, char, strokes):
        (held if held_out(char) else fit).setdefault(source, []).append((char, strokes, len(strokes)))

    for char, strokes in sorted(glyphs.load_hanzi(glyphs.HANZI_ZH).items()):
        add("hanzi", char, strokes)
    for char, strokes in sorted(glyphs.load_hanzi(glyphs.HANZI_JP).items()):
        add("kanji-jp", char, strokes)
    for (font, char), strokes in sorted(glyphs.load_hershey().items()):
        add("latin", char, strokes)
    kana_chars = glyphs.KANA + glyphs.SIGNS
    for package, path, index in glyphs.KANA_FONTS:
        full = os.path.join(glyphs.FONT_ROOT, path)
        if not os.path.exists(full):
            sys.exit(f"{full}: missing; install {package} (scripts/packages/fit/model.txt)")
        for char, strokes in sorted(glyphs.render_font(full, index, kana_chars).items()):
            add("kana" if char in glyphs.KANA else "signs", char, strokes)
    # Traditional forms the stroke data lacks: Big5's common characters.
    zh = set(glyphs.load_hanzi(glyphs.HANZI_ZH)) | set(glyphs.load_hanzi(glyphs.HANZI_JP))
    traditional = []
    for lead in range(0xA4, 0xC6):
        for trail in list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF)):
            try:
                c = bytes([lead, trail]).decode("big5")
            except UnicodeDecodeError:
                continue
            if len(c) == 1 and c not in zh and 0x4E00 <= ord(c) <= 0x9FFF:
                traditional.append(c)
    traditional = traditional[:: max(1, len(traditional) // args.traditional)]
    for package, path, index in glyphs.TRADITIONAL_FONTS:
        full = os.path.join(glyphs.FONT_ROOT, path)
        if not os.path.exists(full):
            sys.exit(f"{full}: missing; install {package} (scripts/packages/fit/model.txt)")
        for char, strokes in sorted(glyphs.render_font(full, index, traditional).items()):
            add("traditional", char, strokes)
    return fit, held


SOURCE_WEIGHTS = {"hanzi": 0.25, "kanji-jp": 0.2, "kana": 0.3, "latin": 0.12, "signs": 0.03, "traditional": 0.1}


# Characters per line: a character alone now and then (its parts against
# its own size), mostly a few.
LENGTHS = (1, 2, 2, 3, 3, 4)
CHUNK = 500  # lines per worker task, each with a seed of its own
_WORKER = {}


def _init_worker(pool, helper):
    _WORKER["pool"] = pool
    _WORKER["features"] = Features(load_helper(helper))


def _make_chunk(task):
    seed, lines = task
    rng = random.Random(seed)
    pool = _WORKER["pool"]
    sources = sorted(pool)
    weights = [SOURCE_WEIGHTS[s] for s in sources]
    rows = []
    for _ in range(lines):
        rows += make_line(rng, pool, sources, weights, _WORKER["features"], rng.choice(LENGTHS))
    return rows


def make_set(pool, helper, lines, seed, jobs):
    """Samples of `lines` lines; the same for any number of jobs, as every
    chunk of lines draws from a seed of its own and chunks keep their order."""
    import multiprocessing
    tasks = [(seed * 1000003 + k, min(CHUNK, lines - k * CHUNK)) for k in range((lines + CHUNK - 1) // CHUNK)]
    with multiprocessing.get_context("fork").Pool(jobs, _init_worker, (pool, helper)) as workers:
        chunks = workers.map(_make_chunk, tasks)
    rows = [r for chunk in chunks for r in chunk]
    x = np.stack([r[0] for r in rows])
    y = np.array([r[1] for r in rows], dtype=np.float32)
    kinds = np.array([r[2] for r in rows])
    srcs = np.array([r[3] for r in rows])
    return x, y, kinds, srcs


def read_sizes():
    text = open(HEADER, encoding="utf-8").read()
    import re
    return {k: int(v) for k, v in re.findall(r"inline constexpr int (kHidden\d) = (\d+);", text)}


def auc(scores, labels):
    order = np.argsort(scores, kind="stable")
    ranks = np.empty(len(scores))
    ranks[order] = np.arange(1, len(scores) + 1)
    pos = labels == 1
    n_pos, n_neg = pos.sum(), (~pos).sum()
    if n_pos == 0 or n_neg == 0:
        return float("nan")
    return float((ranks[pos].sum() - n_pos * (n_pos + 1) / 2) / (n_pos * n_neg))


def train(x, y, hidden, epochs, seed):
    import torch
    torch.manual_seed(seed)
    torch.set_num_threads(1)
    torch.use_deterministic_algorithms(True)
    mean = x.mean(axis=0)
    scale = 1.0 / np.maximum(x.std(axis=0), 1e-3)
    xt = torch.tensor((x - mean) * scale, dtype=torch.float32)
    yt = torch.tensor(y)
    layers = []
    width = x.shape[1]
    for h in hidden:
        layers += [torch.nn.Linear(width, h), torch.nn.ReLU()]
        width = h
    layers.append(torch.nn.Linear(width, 1))
    model = torch.nn.Sequential(*layers)
    optimiser = torch.optim.Adam(model.parameters(), lr=2e-3, weight_decay=1e-5)
    schedule = torch.optim.lr_scheduler.CosineAnnealingLR(optimiser, epochs)
    loss_fn = torch.nn.BCEWithLogitsLoss()
    generator = torch.Generator().manual_seed(seed)
    for epoch in range(epochs):
        order = torch.randperm(len(xt), generator=generator)
        total = 0.0
        for k in range(0, len(xt), 512):
            idx = order[k:k + 512]
            optimiser.zero_grad()
            loss = loss_fn(model(xt[idx]).squeeze(1), yt[idx])
            loss.backward()
            optimiser.step()
            total += float(loss) * len(idx)
        schedule.step()
        print(f"epoch {epoch + 1}: loss {total / len(xt):.4f}", flush=True)
    weights = [(m.weight.detach().numpy().astype(np.float32), m.bias.detach().numpy().astype(np.float32))
               for m in model if isinstance(m, torch.nn.Linear)]
    return mean.astype(np.float32), scale.astype(np.float32), weights


def evaluate(mean, scale, weights, x):
    """The model as the library evaluates it: float weights, double sums."""
    a = (x - mean.astype(np.float64)) * scale.astype(np.float64)
    for k, (w, b) in enumerate(weights):
        a = a @ w.astype(np.float64).T + b.astype(np.float64)
        if k + 1 < len(weights):
            a = np.maximum(a, 0.0)
    return a[:, 0]


def c_array(name, values):
    body = []
    flat = [float(v) for v in np.asarray(values, dtype=np.float32).ravel()]
    for k in range(0, len(flat), 8):
        body.append("    " + ", ".join(f"{v:.9g}f" for v in flat[k:k + 8]) + ",")
    return f"const float {name}[] = {{\n" + "\n".join(body) + "\n};\n"


def probe_ink():
    """A fixed ink the generated file carries with the trainer's own answer
    for it, so a test can hold the library's evaluation to the trainer's:
    永 of the stroke data, 100 units high, as written."""
    strokes = glyphs.load_hanzi(glyphs.HANZI_ZH)["永"]
    return [[(int(round(x * 100)), int(round(y * 100))) for x, y in resample(line, 0.04)]
            for stroke in strokes for line in stroke]


def write_source(path, mean, scale, weights, summary, helper):
    names = ["kLayer1", "kLayer2", "kLayer3"]
    parts = ["// SPDX-License-Identifier: Apache-2.0\n"
             "// Generated by tools/fit/shape/train.py; do not edit. The data it was\n"
             "// fitted on keeps its own licences: see MODEL-NOTICE beside this file.\n",
             "// " + summary + "\n",
             '#include "character_model.h"\n\nnamespace vardelo::line_shape::model {\n\n// clang-format off\n',
             c_array("kInputMean", mean), c_array("kInputScale", scale)]
    for name, (w, b) in zip(names, weights):
        # Input by input, as the library reads them.
        parts.append(c_array(name + "Weights", w.T))
        parts.append(c_array(name + "Bias", b))
    sizes = ["kFeatures", "kFeatures", "kFeatures * kHidden1", "kHidden1", "kHidden1 * kHidden2", "kHidden2",
             "kHidden2", "1"]
    arrays = ["kInputMean", "kInputScale"] + [n + part for n in names for part in ("Weights", "Bias")]
    for array, size in zip(arrays, sizes):
        parts.append(f'static_assert(sizeof({array}) / sizeof(float) == {size}, "{array} fits the network");\n')
    probe = probe_ink()
    features = Features(load_helper(helper))
    logit = evaluate(mean, scale, weights, features(probe, len(probe), 100.0)[None, :])[0]
    points = [f"{{{x}, {y}, {64 if k == len(line) - 1 else 0}}}" for line in probe for k, (x, y) in enumerate(line)]
    parts.append("const zPOINT kProbePoints[] = {\n" +
                 "\n".join("    " + ", ".join(points[k:k + 8]) + "," for k in range(0, len(points), 8)) + "\n};\n")
    parts.append(f"const int kProbeCount = {len(points)};\n")
    parts.append(f"const double kProbeLogit = {logit:.17g};\n")
    parts.append("// clang-format on\n\n}  // namespace vardelo::line_shape::model\n")
    with open(path, "w", encoding="utf-8") as f:
        f.write("".join(parts))


def package_versions():
    """The versions of what the fit read: npm packages and Debian packages."""
    import json as json_module
    out = []
    for name in ("hanzi-writer-data", "hanzi-writer-data-jp"):
        with open(os.path.join(HERE, "node_modules", name, "package.json"), encoding="utf-8") as f:
            out.append(f"npm {name} {json_module.load(f)['version']}")
    debian = sorted({p for p, _, _ in glyphs.KANA_FONTS + glyphs.TRADITIONAL_FONTS} |
                    {"hershey-fonts-data", "python3-torch", "python3-skimage", "python3-pil"})
    for name in debian:
        version = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", name], capture_output=True,
                                 text=True).stdout.strip() or "(not installed)"
        out.append(f"debian {name} {version}")
    return out


def write_manifest(path, args, fit, held):
    """What the generated file was fitted on and how, beside it; the same
    bytes for the same inputs."""
    with open(path, "rb") as f:
        data = f.read()
    summary = next(line for line in data.decode("utf-8").splitlines() if "samples of" in line)[3:]
    lines = ["# The character model: what character_model_data.cpp was fitted on (tools/fit/shape/train.py).",
             f"command: tools/fit/shape/train.py --lines {args.lines} --held-lines {args.held_lines} "
             f"--epochs {args.epochs} --traditional {args.traditional} --seed {args.seed} --sources {args.sources}",
             f"network: {read_sizes()}",
             f"fit: {summary}",
             f"sha256 of character_model_data.cpp: {hashlib.sha256(data).hexdigest()}"]
    lines += [f"source: {v}" for v in package_versions()]
    for name in sorted(set(fit) | set(held)):
        lines.append(f"glyphs {name}: {len(fit.get(name, []))} fitted, {len(held.get(name, []))} held out")
    lines.append("licences: MODEL-NOTICE")
    with open(os.path.join(os.path.dirname(path), "MODEL-MANIFEST"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--write", help="the generated C++ file")
    parser.add_argument("--lines", type=int, default=60000, help="fitting lines (default: %(default)s)")
    parser.add_argument("--held-lines", type=int, default=6000, help="lines of held-out characters")
    parser.add_argument("--epochs", type=int, default=12)
    parser.add_argument("--traditional", type=int, default=1500, help="traditional characters rendered")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=6, help="processes making lines (the result is the same)")
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "fit-shape"))
    parser.add_argument("--sources", default=",".join(sorted(SOURCE_WEIGHTS)),
                        help="sources to fit on (default: all)")
    parser.add_argument("--manifest-only", action="store_true",
                        help="write MODEL-MANIFEST beside --write for the file already there, without fitting")
    args = parser.parse_args()
    start = time.time()
    helper = build_helper(args.build)
    sizes = read_sizes()
    hidden = [sizes["kHidden1"], sizes["kHidden2"]]
    fit, held = load_pool(args)
    keep = set(args.sources.split(","))
    fit = {k: v for k, v in fit.items() if k in keep}
    if args.manifest_only:
        write_manifest(args.write, args, fit, held)
        return
    for name in sorted(fit):
        print(f"{name}: {len(fit[name])} glyphs fitted, {len(held.get(name, []))} held out", flush=True)
    x, y, _, _ = make_set(fit, helper, args.lines, args.seed, args.jobs)
    print(f"{len(y)} samples, {y.mean():.3f} whole; {time.time() - start:.0f} s", flush=True)
    mean, scale, weights = train(x, y, hidden, args.epochs, args.seed)
    hx, hy, hk, hs = make_set(held, helper, args.held_lines, args.seed + 1000, args.jobs)
    scores = evaluate(mean, scale, weights, hx)
    report = [f"held-out characters, all: AUC {auc(scores, hy):.4f}"]
    for kind in ("part", "joined", "mixed"):
        m = (hk == kind) | (hy == 1)
        report.append(f"  whole vs {kind}: AUC {auc(scores[m], hy[m]):.4f}")
    for src in sorted(set(hs)):
        m = hs == src
        report.append(f"  {src}: AUC {auc(scores[m], hy[m]):.4f} ({m.sum()} samples)")
    print("\n".join(report))
    summary = (f"{len(y)} samples of {args.lines} lines (seed {args.seed}), {args.epochs} epochs; "
               f"held-out characters AUC {auc(scores, hy):.4f}")
    if args.write:
        write_source(args.write, mean, scale, weights, summary, helper)
        write_manifest(args.write, args, fit, held)
        print(f"wrote {args.write} and MODEL-MANIFEST beside it")
    print(f"{time.time() - start:.0f} s in all")


if __name__ == "__main__":
    main()
