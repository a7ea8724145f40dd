#!/usr/bin/env python3
"""Start-up and shutdown of `zorvan --headless --frames 1` on the sample project.

Runs the executable several times and prints the median wall time, the median
time to the end of the first frame and to the end of shutdown, and the median
share of each step, a step being the time from one log line to the next
(labelled by the line that ends it).

    bench/program/startup.py [--runs 9] [--exe build/release/bin/zorvan]
"""
import argparse
import pathlib
import re
import statistics
import subprocess
import sys
import tempfile
import time

from startup_versus import engine_copy

ROOT = pathlib.Path(__file__).resolve().parents[2]
LINE = re.compile(r"^\[\s*([0-9.]+)\]\s+\S+\s+(.*)$")


def label(text):
    # Numbers and paths change between runs; the words name the step.
    text = re.sub(r"/\S*", "…", text)
    text = re.sub(r"[0-9]+(\.[0-9]+)?", "#", text)
    return text[:60]


def one_run(exe, workdir):
    start = time.perf_counter()
    out = subprocess.run([str(exe), "--project", str(ROOT / "samples" / "demo"), "--headless", "--frames", "1"],
                         cwd=workdir, capture_output=True, text=True, check=True).stdout
    wall = time.perf_counter() - start
    stamps = []
    for line in out.splitlines():
        m = LINE.match(line)
        if m:
            stamps.append((float(m.group(1)), label(m.group(2))))
    return wall, stamps


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--exe", default=str(ROOT / "build" / "release" / "bin" / "zorvan"))
    args = parser.parse_args()
    exe = pathlib.Path(args.exe)
    with tempfile.TemporaryDirectory() as tmp:
        copy = engine_copy(exe, pathlib.Path(tmp) / "moteur")
        one_run(copy, tmp)  # warm the file cache and the driver's shader cache
        runs = [one_run(copy, tmp) for _ in range(args.runs)]

    walls = [w for w, _ in runs]
    first_frame = [next(t for t, l in s if l.startswith("Image #")) for _, s in runs]
    shutdown = [s[-1][0] - next(t for t, l in s if l.startswith("Image #")) for _, s in runs]
    print(f"runs: {args.runs}")
    print(f"wall time, median:            {statistics.median(walls) * 1000:8.1f} ms")
    print(f"start to first frame, median: {statistics.median(first_frame) * 1000:8.1f} ms")
    print(f"shutdown, median:             {statistics.median(shutdown) * 1000:8.1f} ms")
    steps = {}
    for _, stamps in runs:
        total = stamps[-1][0] or 1e-9
        for (t0, _), (t1, name) in zip(stamps, stamps[1:]):
            steps.setdefault(name, []).append((t1 - t0) / total)
    print("share of the logged run, median per step (step ends at the line named):")
    for name, shares in steps.items():
        print(f"  {statistics.median(shares) * 100:5.1f} %  {name}")


if __name__ == "__main__":
    sys.exit(main())
