#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Fits the line segmenter's weights on a tuning set and scores it.

The tuning set is generated lines with ground truth (InkML with truth
traceGroups, or JSON with "char_starts"), made with a seed of their own so
that no evaluation set is ever seen by the fit. Typical use:

  S=tools/samples/make_samples.py
  ORDINARY=neat,tight,loose,slanted,back-slanted,drifting,shaky,sparse-samples,dense-samples,small,large,uneven
  python3 $S --out /tmp/tune/plain --count 600 --chars 1-30 --seed 9001 --style $ORDINARY
  python3 $S --out /tmp/tune/hard/hard --count 400 --chars 1-30 --seed 9002 --style hard
  python3 $S --out /tmp/tune/hard/late --count 200 --chars 1-30 --seed 9003 --style late --late-strokes
  R=tools/realink/make_lines.py
  python3 $R ../shared/realink --out /tmp/tune/real --count 100 --seed 9011 --writer kanji-native
  python3 $R ../shared/realink --out /tmp/tune/real-kana --count 100 --seed 9011 --writer kana-writer1
  python3 tools/fit/line_fit.py --library build/release/src/line/libvardelo_line.so \
      --plain /tmp/tune/plain --hard /tmp/tune/hard --hard-weight 0.5 \
      --real /tmp/tune/real --real /tmp/tune/real-kana --real-weight 1.5 --rounds 3 --write

Folders are walked recursively, so the hard set may hold several. Each
subfolder of a --real folder (one per density regime) counts alike in the
objective, however many characters it holds. To leave a writer out, fit with
the other writer's --real folder alone and score the left-out writer's lines.

  python3 tools/fit/line_fit.py --library ... --core build/release/libvardelo.so --report DIR...

prints the character rate of each folder beside the core's at its best
sensitivity; build/release/tools/fit/line_report DIR... tells where it loses.

The objective is the character segmentation rate on the ordinary lines plus
a share (--hard-weight) of the rate on the hard lines and a share
(--real-weight) of the mean rate over the real-ink regimes, where a character is
right when its strokes are exactly the strokes of one predicted character.
Coordinate search over each weight with shrinking multiplicative steps,
started from the weights in the library. --write puts the result into
src/line/fitted/weights.cpp (or the file named). --score only scores the library's weights.
"""

import argparse
import ctypes
import json
import os
import re
import sys
import xml.etree.ElementTree as ET

# The character model's rows are chosen apart on validation lines
# (docs/character-model.md), never searched here, and the search runs on
# geometry alone (shapeWeight 0), as the committed weights were fitted.
SHAPE = ('shapeWeight', 'shapeMargin', 'shapeExpected')
# Where the search may move each weight: inside the library's bounds (its
# table of parameters, read at start), and narrower where a wider value
# means nothing.
LIMITS = {'percentile': (0.5, 1.0), 'maxWidth': (1.55, 3.0), 'overlap': (0.0, 50.0),
          'lateStroke': (0.3, 3.0), 'shortLine': (1.0, 8.0), 'narrowAspect': (0.2, 1.0), 'narrowSize': (0.3, 1.0), 'narrowPitch': (0.3, 1.2),
          'narrowRun': (0.0, 1.0)}


DEFAULT_WEIGHTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src', 'line', 'fitted',
                               'weights.cpp')


class Bounds(ctypes.Structure):
    _fields_ = [('lowest', ctypes.c_double), ('highest', ctypes.c_double), ('fallback', ctypes.c_double),
                ('lowest_excluded', ctypes.c_int), ('whole', ctypes.c_int)]


def open_library(path):
    """The line library with the calls the fit uses typed, and its table of
    parameters as NAMES (in its order) and DEFAULTS."""
    lib = ctypes.CDLL(path)
    lib.VardeloLineOptionsCreate.restype = ctypes.c_void_p
    lib.VardeloLineOptionsFree.argtypes = [ctypes.c_void_p]
    lib.VardeloLineOptionsSet.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_double]
    lib.VardeloLineParameterName.restype = ctypes.c_char_p
    lib.VardeloLineAssign.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int,
                                      ctypes.c_void_p]
    global NAMES, DEFAULTS
    NAMES, DEFAULTS = [], {}
    for number in range(lib.VardeloLineParameterCount()):
        name = lib.VardeloLineParameterName(number).decode()
        bounds = Bounds()
        lib.VardeloLineParameterBounds(number, ctypes.byref(bounds))
        NAMES.append(name)
        DEFAULTS[name] = bounds.fallback
    return lib


NAMES, DEFAULTS = [], {}


class Params:
    """A value for every parameter, by name; the library's defaults to begin with."""

    def __init__(self):
        for name in NAMES:
            setattr(self, name, DEFAULTS[name])


class Options:
    """The parameters as the library's options object, freed on exit."""

    def __init__(self, lib, params):
        self.lib, self.handle = lib, lib.VardeloLineOptionsCreate()
        for number, name in enumerate(NAMES):
            if lib.VardeloLineOptionsSet(self.handle, number, getattr(params, name)) != 0:
                raise ValueError(f'{name} = {getattr(params, name)} is out of its bounds')

    def __enter__(self):
        return self.handle

    def __exit__(self, *exc):
        self.lib.VardeloLineOptionsFree(self.handle)


class ZPoint(ctypes.Structure):
    _pack_ = 1
    _fields_ = [('x', ctypes.c_int16), ('y', ctypes.c_int16), ('flag', ctypes.c_ubyte)]


def local(tag):
    return tag.rsplit('}', 1)[-1]


def read_inkml(path):
    """Strokes as lists of (x, y) and the character of every stroke."""
    root = ET.parse(path).getroot()
    traces, ids = [], {}
    for el in root.iter():
        if local(el.tag) == 'trace':
            pts = []
            for item in (el.text or '').split(','):
                vals = item.split()
                if len(vals) >= 2:
                    pts.append((float(vals[0]), float(vals[1])))
            ident = el.get('{http://www.w3.org/XML/1998/namespace}id') or el.get('id')
            if ident is not None:
                ids[ident] = len(traces)
            traces.append(pts)
    owner = [-1] * len(traces)
    chars = 0

    def walk(group):
        nonlocal chars
        refs = [c for c in group if local(c.tag) == 'traceView']
        truth = [c for c in group if local(c.tag) == 'annotation' and c.get('type') == 'truth']
        subgroups = [c for c in group if local(c.tag) == 'traceGroup']
        if truth and refs and not subgroups:
            for ref in refs:
                name = (ref.get('traceDataRef') or '').lstrip('#')
                if name in ids:
                    owner[ids[name]] = chars
            chars += 1
        for sub in subgroups:
            walk(sub)

    for el in root:
        if local(el.tag) == 'traceGroup':
            walk(el)
    return traces, owner


def read_json(path):
    doc = json.load(open(path))
    if 'strokes' in doc:
        traces = [[(p[0], p[1]) for p in s] for s in doc['strokes']]
    else:
        traces, cur = [], []
        for x, y, flag in doc['points']:
            cur.append((x, y))
            if flag == 64:
                traces.append(cur)
                cur = []
    for key in ('stroke_chars', 'stroke_char'):
        if key in doc:
            return traces, list(doc[key])
    starts = doc.get('char_starts', [0])
    owner, point, c = [], 0, -1
    for s in traces:
        while c + 1 < len(starts) and starts[c + 1] <= point:
            c += 1
        owner.append(c)
        point += len(s)
    return traces, owner


def load(folder):
    lines = []
    for dirpath, _, files in os.walk(folder):
        for name in sorted(files):
            path = os.path.join(dirpath, name)
            if name.endswith('.inkml'):
                traces, owner = read_inkml(path)
            elif name.endswith('.json'):
                traces, owner = read_json(path)
            else:
                continue
            if not traces or min(owner) < 0:
                continue
            pts = []
            for s in traces:
                for i, (x, y) in enumerate(s):
                    pts.append(ZPoint(int(round(x)), int(round(y)), 64 if i == len(s) - 1 else 0))
            lines.append(((ZPoint * len(pts))(*pts), len(pts), owner))
    lines.sort(key=lambda line: line[1])
    return lines


def score(lib, lines, params):
    """Character rate by stroke sets, stroke accuracy, line exact rate."""
    buf = (ctypes.c_int * 65536)()
    found = ctypes.c_int()
    right = total = strokes_right = strokes = exact = 0
    for arr, n, owner in lines:
        with Options(lib, params) as options:
            count = lib.VardeloLineAssign(arr, n, options, buf, 65536, ctypes.byref(found))
        pred = list(buf[:count])
        truth_sets, pred_sets = {}, {}
        for s, c in enumerate(owner):
            truth_sets.setdefault(c, []).append(s)
        for s, c in enumerate(pred):
            pred_sets.setdefault(c, []).append(s)
        predicted = set(tuple(v) for v in pred_sets.values())
        good = sum(1 for v in truth_sets.values() if tuple(v) in predicted)
        # A stroke is right when it went with the first stroke of its character.
        first = {c: pred[v[0]] for c, v in truth_sets.items()}
        strokes_right += sum(1 for s, c in enumerate(owner) if pred[s] == first[c])
        right += good
        total += len(truth_sets)
        strokes += len(owner)
        exact += good == len(truth_sets) and found.value == len(truth_sets)
    return right / max(total, 1), strokes_right / max(strokes, 1), exact / max(len(lines), 1)


def score_core(core, lines, sensitivity):
    """The core's SplitChar at one sensitivity, scored the same way: its
    characters are point ranges, so a stroke belongs to the range it starts in."""
    core.SetSplitThreshold(sensitivity)
    starts = ctypes.POINTER(ctypes.c_int)()
    right = total = 0
    for arr, n, owner in lines:
        count = core.SplitChar(arr, n, ctypes.byref(starts))
        cuts = list(starts[:count]) if starts else [0]
        if starts:
            ctypes.CDLL(None).free(starts)
        pred, point, c = [], 0, 0
        for length in stroke_lengths(arr, n):
            while c + 1 < len(cuts) and cuts[c + 1] <= point:
                c += 1
            pred.append(c)
            point += length
        truth_sets, pred_sets = {}, {}
        for s, t in enumerate(owner):
            truth_sets.setdefault(t, []).append(s)
        for s, p in enumerate(pred):
            pred_sets.setdefault(p, []).append(s)
        predicted = set(tuple(v) for v in pred_sets.values())
        right += sum(1 for v in truth_sets.values() if tuple(v) in predicted)
        total += len(truth_sets)
    return right / max(total, 1)


def stroke_lengths(arr, n):
    lengths, current = [], 0
    for i in range(n):
        current += 1
        if arr[i].flag == 64:
            lengths.append(current)
            current = 0
    return lengths


def fit(lib, plain, hard, params, hard_weight, rounds, real=(), real_weight=0.0, latin=(), latin_weight=0.0,
        floors=None, floor_weight=20.0, fixed=()):
    def objective():
        rates = [score(lib, lines, params)[0] if lines else 0.0 for lines in [plain, hard] + list(real)]
        value = rates[0]
        for lines in latin:
            value += latin_weight * score(lib, lines, params)[0] / len(latin)
        value += hard_weight * rates[1]
        if real:
            # Each regime counts alike, however many characters it holds.
            value += real_weight * sum(rates[2:]) / len(real)
        if floors:
            # Letters must not be bought with the CJK sets: every drop below
            # the floor of a set costs floor_weight times over.
            value -= floor_weight * sum(max(0.0, f - r) for f, r in zip(floors, rates))
        return value

    shape_weight = params.shapeWeight
    params.shapeWeight = 0.0
    best = objective()
    step = {n: 0.25 for n in NAMES}
    for r in range(rounds):
        for name in NAMES:
            if name in fixed or name in SHAPE:
                continue
            for direction in (1, -1):
                while True:
                    old = getattr(params, name)
                    new = old * (1 + step[name]) if direction > 0 else old / (1 + step[name])
                    if old == 0.0:
                        new = 0.05 if direction > 0 else 0.0
                    low, high = LIMITS.get(name, (0.0, 50.0))
                    new = min(max(new, low), high)
                    if new == old:
                        break
                    setattr(params, name, new)
                    value = objective()
                    if value > best + 1e-9:
                        best = value
                        print(f'round {r} {name} = {new:.4f}: {value:.4f}', flush=True)
                    else:
                        setattr(params, name, old)
                        break
            step[name] *= 0.6
    params.shapeWeight = shape_weight
    return best


def write_defaults(params, source):
    """Writes the weights file the library's defaults come from."""
    rows = ''.join(f'    /*{name}=*/{round(getattr(params, name), 4)!r},\n' for name in NAMES)
    with open(source, 'w') as f:
        f.write('// SPDX-License-Identifier: Apache-2.0\n'
                '// The hand-written terms\' weights, as last fitted by tools/fit/line_fit.py\n'
                '// (see docs/line-segmenter.md); written by tools/fit/refit.sh, not by hand.\n'
                '#include "parameters.h"\n\nnamespace vardelo::line_detail {\n\n'
                'const Weights kFittedWeights = {\n' + rows + '};\n\n}  // namespace vardelo::line_detail\n')


def report(args):
    lib = open_library(args.library)
    params = Params()
    core = ctypes.CDLL(args.core) if args.core else None
    print('| set | lines | characters | line segmenter | core, best sensitivity |')
    print('|---|---|---|---|---|')
    for folder in args.report:
        lines = load(folder)
        if not lines:
            print(f'| {folder} | 0 | | | |')
            continue
        rate = score(lib, lines, params)[0]
        chars = sum(len(set(owner)) for _, _, owner in lines)
        best = ''
        if core:
            value, t = max((score_core(core, lines, t), t) for t in range(0, 101, 5))
            best = f'{value:.4f} ({t})'
        print(f'| {folder} | {len(lines)} | {chars} | {rate:.4f} | {best} |', flush=True)
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--library', required=True, help='path of libvardelo_line.so')
    ap.add_argument('--plain', help='folder of ordinary tuning lines')
    ap.add_argument('--hard', help='folder of hard tuning lines')
    ap.add_argument('--hard-weight', type=float, default=0.3)
    ap.add_argument('--real', action='append', default=[],
                    help='folder whose subfolders are sets of real-ink tuning lines (one per density regime); '
                         'may be given again')
    ap.add_argument('--real-weight', type=float, default=1.0)
    ap.add_argument('--latin', action='append', default=[],
                    help='folder of tuning lines with letters and digits (Latin or mixed lines); may be given again, '
                         'each counts alike')
    ap.add_argument('--latin-weight', type=float, default=1.0)
    ap.add_argument('--floors-from', help='JSON of weights whose rates on the ordinary, hard and real-ink sets '
                                          'are floors: a fit may not fall below them')
    ap.add_argument('--fixed', default='', help='weights to leave as they are, joined by commas (maxWidth: the '
                                                 'widest character bounds the lattice and so the time)')
    ap.add_argument('--floor-weight', type=float, default=20.0, help='cost per unit of rate below a floor')
    ap.add_argument('--rounds', type=int, default=4)
    ap.add_argument('--score', action='store_true', help='only score the weights in the library')
    ap.add_argument('--write', nargs='?', const=DEFAULT_WEIGHTS, metavar='FILE',
                    help='write the fitted weights (default: %(const)s)')
    ap.add_argument('--core', help='path of libvardelo.so: also score its SplitChar at its best sensitivity')
    ap.add_argument('--report', nargs='+', metavar='DIR',
                    help='score each folder on its own with the library\'s weights (a table) and exit')
    args = ap.parse_args()
    if args.report:
        return report(args)

    lib = open_library(args.library)
    params = Params()
    plain = load(args.plain) if args.plain else []
    hard = load(args.hard) if args.hard else []
    real = [load(os.path.join(top, sub)) for top in args.real for sub in sorted(os.listdir(top))]
    real = [lines for lines in real if lines]
    latin = [lines for lines in (load(folder) for folder in args.latin) if lines]
    if not plain and not real and not latin:
        sys.exit('no lines with ground truth to fit on')
    floors = None
    if args.floors_from:
        start = vars(params).copy()
        for name, value in json.load(open(args.floors_from)).items():
            setattr(params, name, value)
        floors = [score(lib, lines, params)[0] if lines else 0.0 for lines in [plain, hard] + real]
        print('floors:', ' '.join(f'{f:.4f}' for f in floors), flush=True)
        for name, value in start.items():
            setattr(params, name, value)
    if not args.score:
        fit(lib, plain, hard, params, args.hard_weight, args.rounds, real, args.real_weight, latin,
            args.latin_weight, floors, args.floor_weight, set(filter(None, args.fixed.split(','))))
    named = [('plain', plain), ('hard', hard)] + [(folder, lines) for folder, lines in zip(args.latin, latin)]
    for name, lines in named:
        if lines:
            rate, strokes, exact = score(lib, lines, params)
            print(f'{name}: {len(lines)} lines, character rate {rate:.4f}, stroke accuracy {strokes:.4f}, '
                  f'exact lines {exact:.4f}')
            if args.core:
                core = ctypes.CDLL(args.core)
                best = max((score_core(core, lines, t), t) for t in range(0, 101, 5))
                print(f'{name}: SplitChar at its best sensitivity {best[1]}: character rate {best[0]:.4f}')
    print(json.dumps({n: round(getattr(params, n), 4) for n in NAMES}))
    if args.write:
        write_defaults(params, args.write)
        print(f'wrote {os.path.normpath(args.write)}')


if __name__ == '__main__':
    main()
