# SPDX-License-Identifier: Apache-2.0
"""Throughput of python/examples/dask_segment.py per worker on a local cluster.

    build/python-venv/bin/python python/bench/bench_dask.py [--copies N] [--workers 1,2,4]

The corpus is the bundled lines of examples/hanzi (five of about 90 strokes
each), each shifted by N offsets and written as JSON; every file is read
and cut on the workers. Each row is the best of three runs; the startup of
the cluster is not counted.
"""

from __future__ import annotations

import argparse
import io
import json
import sys
import tempfile
import time
from pathlib import Path

from distributed import Client, LocalCluster

from vardelo.readers import read_ink

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "python" / "examples"))
import dask_segment  # noqa: E402


def corpus(folder: Path, copies: int) -> list:
    files = []
    for sample in sorted((ROOT / "examples" / "hanzi").glob("*.inkml")):
        strokes = read_ink(str(sample)).strokes
        for k in range(copies):
            path = folder / f"{sample.stem}-{k}.json"
            path.write_text(json.dumps({"strokes": [[[x + k % 50, y + k // 50] for x, y in s] for s in strokes]}))
            files.append(str(path))
    return files


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--copies", type=int, default=200)
    parser.add_argument("--workers", default="1,2,4")
    parser.add_argument("--method", default="line", choices=("line", "core"))
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        files = corpus(Path(folder), args.copies)
        print(f"{len(files)} files, method {args.method}")
        print(f"{'workers':>7} {'seconds':>8} {'files/s':>8} {'files/s per worker':>19}")
        for workers in map(int, args.workers.split(",")):
            with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                              dashboard_address=None) as cluster, Client(cluster) as client:
                best = float("inf")
                for _ in range(3):
                    started = time.perf_counter()
                    dask_segment.run(client, files, args.method, None, False, 64, io.StringIO())
                    best = min(best, time.perf_counter() - started)
            print(f"{workers:>7} {best:>8.2f} {len(files) / best:>8.1f} {len(files) / best / workers:>19.1f}")


if __name__ == "__main__":
    main()
