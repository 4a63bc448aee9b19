# SPDX-License-Identifier: Apache-2.0
"""Segment a folder or a list of ink files across machines with Dask's distributed scheduler.

Each task reads a batch of files with vardelo.readers and cuts every line with
the binding, on whichever worker the scheduler gives it; the answers come back
as one JSON object per file, in the order of the files, with the fields of
`vardelo split --json`: file, method, points, strokes, count, starts and
stroke_chars (the character of every stroke).

    # a scheduler and workers on other machines (each with the vardelo package installed):
    #   dask-scheduler                       on one machine
    #   dask-worker tcp://HOST:8786          on each of the others
    python3 dask_segment.py --scheduler tcp://HOST:8786 corpus/ > answers.jsonl
    # or a cluster of worker processes on this machine:
    python3 dask_segment.py --workers 4 corpus/ > answers.jsonl
    # a list of files, one path a line:
    python3 dask_segment.py --workers 4 --list files.txt > answers.jsonl

Paths are read by the workers, so on several machines they must name the same
files on each (a shared file system). A file that cannot be read or cut gives
{"file": ..., "error": ...} in its place; the exit status is then 1. The time
taken and the files per second for each worker go to standard error.
"""

from __future__ import annotations

import argparse
import json
import os
import sys
import time
from typing import Any, Dict, Iterator, List, Optional

# What a folder walk takes: the extensions vardelo.readers reads.
EXTENSIONS = (".inkml", ".xml", ".json", ".unp", ".pen", ".unipen")


def ink_files(paths: List[str]) -> List[str]:
    """The files named, with folders walked for ink files in sorted order, as the tool walks them."""
    found: List[str] = []
    for path in paths:
        if os.path.isdir(path):
            inside = [os.path.join(folder, name) for folder, _, names in os.walk(path) for name in names
                      if name.lower().endswith(EXTENSIONS)]
            if not inside:
                raise SystemExit(f"{path}: no ink files ({' '.join(EXTENSIONS)}) in this folder")
            found.extend(sorted(inside))
        else:
            found.append(path)
    return found


def segment_file(path: str, method: str, sensitivity: Optional[int], fit: bool) -> Dict[str, Any]:
    """One file's answer, as `vardelo split --json` gives it (less the character boxes)."""
    import vardelo
    from vardelo.readers import read_ink

    try:
        strokes = read_ink(path).strokes
        if fit:
            strokes, _ = vardelo.fit(strokes)
        stroke_chars = vardelo.assign_strokes(strokes, sensitivity, method=method) if strokes else []
        points = [(x, y, 64 if k == len(stroke) - 1 else 0) for stroke in strokes for k, (x, y) in enumerate(stroke)]
        starts = vardelo.split(points, sensitivity, method=method)
    except (OSError, ValueError) as error:
        return {"file": path, "error": str(error)}
    answer = {"file": path, "method": method, "points": len(points), "strokes": len(strokes),
              "count": len(starts), "starts": starts, "stroke_chars": stroke_chars}
    if method == "core":
        answer["sensitivity"] = 50 if sensitivity is None else sensitivity
    return answer


def segment_batch(paths: List[str], method: str, sensitivity: Optional[int], fit: bool) -> Dict[str, Any]:
    """The answers of a batch of files and the seconds the worker spent on them."""
    started = time.perf_counter()
    answers = [segment_file(path, method, sensitivity, fit) for path in paths]
    return {"answers": answers, "seconds": time.perf_counter() - started}


def batches(files: List[str], size: int) -> Iterator[List[str]]:
    for first in range(0, len(files), size):
        yield files[first:first + size]


def run(client: Any, files: List[str], method: str, sensitivity: Optional[int], fit: bool,
        batch: int, out: Any) -> Dict[str, Any]:
    """Segments `files` on the client's cluster, writing one JSON line per file to `out` in order."""
    from distributed import as_completed

    started = time.perf_counter()
    parts = list(batches(files, batch))
    futures = client.map(segment_batch, parts, method=method, sensitivity=sensitivity, fit=fit,
                         pure=False, key=[f"vardelo-batch-{k}" for k in range(len(parts))])
    index = {future.key: k for k, future in enumerate(futures)}
    done: Dict[int, Dict[str, Any]] = {}
    written = failed = 0
    work_seconds = 0.0
    # Batches finish in any order; each is written as soon as all before it are.
    for future in as_completed(futures):
        done[index[future.key]] = future.result()
        future.release()
        while written in done:
            result = done.pop(written)
            work_seconds += result["seconds"]
            for answer in result["answers"]:
                failed += "error" in answer
                out.write(json.dumps(answer, ensure_ascii=False) + "\n")
            written += 1
    out.flush()
    return {"files": len(files), "failed": failed, "seconds": time.perf_counter() - started,
            "work_seconds": work_seconds}


def main(argv: Optional[List[str]] = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("paths", nargs="*", help="ink files or folders")
    parser.add_argument("--list", help="a file naming one ink file a line")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--scheduler", help="address of a running scheduler, e.g. tcp://HOST:8786")
    where.add_argument("--workers", type=int, default=2, help="worker processes of a local cluster (default 2)")
    parser.add_argument("-m", "--method", choices=("line", "core"), default="line")
    parser.add_argument("-s", "--sensitivity", type=int, help="with --method core: 0..100")
    parser.add_argument("--fit", action="store_true", help="bring ink out of range into it, as the tool's --fit")
    parser.add_argument("--batch", type=int, default=64, help="files per task (default 64)")
    args = parser.parse_args(argv)
    if args.sensitivity is not None and args.method != "core":
        parser.error("--sensitivity applies only to --method core")
    paths = list(args.paths)
    if args.list:
        with open(args.list, encoding="utf-8") as listing:
            paths += [line.strip() for line in listing if line.strip()]
    if not paths:
        parser.error("no ink files given")
    files = ink_files(paths)

    from distributed import Client, LocalCluster

    if args.scheduler:
        client = Client(args.scheduler)
        cluster = None
    else:
        # One thread per process: the library's calls run in parallel across processes.
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               host="127.0.0.1", dashboard_address=None)
        client = Client(cluster)
    try:
        workers = len(client.scheduler_info()["workers"])
        summary = run(client, files, args.method, args.sensitivity, args.fit, args.batch, sys.stdout)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    per_worker = summary["files"] / summary["seconds"] / max(1, workers)
    print(f"dask_segment: {summary['files']} files on {workers} workers in {summary['seconds']:.2f} s: "
          f"{per_worker:.1f} files/s per worker ({summary['work_seconds']:.2f} s of work in the tasks)",
          file=sys.stderr)
    return 1 if summary["failed"] else 0


if __name__ == "__main__":
    sys.exit(main())
