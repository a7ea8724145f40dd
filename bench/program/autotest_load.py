#!/usr/bin/env python3
"""The self-test's slowest frames: 2000 point lights and 3000 objects (frames 360 to 390).

Runs `zorvan --headless --autotest --editor` on the generated sample project,
once stopping at frame 360 (before the load) and once at frame 391 (after its
check), and prints the median milliseconds per frame of frames 360 to 390,
taken from the time of the last frame's line in each log, beside the median
milliseconds per frame of frames 330 to 360 (no load) for comparison, and the
load check's own CPU and GPU figures of one frame.

    bench/program/autotest_load.py [--runs 3] [--exe build/release/bin/zorvan]

The project is made by tools/make_autotest_project.py into a temporary folder.
"""
import argparse
import pathlib
import re
import statistics
import subprocess
import sys
import tempfile

from startup_versus import engine_copy

ROOT = pathlib.Path(__file__).resolve().parents[2]
LAST_FRAME = re.compile(r"^\[\s*([0-9.]+)\]\s+info\s+Image ([0-9]+) : ", re.M)
LOAD = re.compile(r"charge : lumières en grappes ([0-9]+) lumières visibles, ([0-9]+) entrées, "
                  r"([0-9]+) instances, ([0-9]+) appels, GPU ([0-9.]+) ms, CPU ([0-9.]+) ms")


def run_to(exe, project, frames, workdir):
    out = subprocess.run([str(exe), "--headless", "--autotest", "--editor", "--project", str(project),
                          "--frames", str(frames)], cwd=workdir, capture_output=True, text=True).stdout
    last = LAST_FRAME.findall(out)
    if not last:
        sys.exit(f"no last-frame line in the run to {frames}")
    return float(last[-1][0]), out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--exe", default=str(ROOT / "build" / "release" / "bin" / "zorvan"))
    args = parser.parse_args()
    quiet, loaded, checks = [], [], []
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        project = tmp / "projet"
        subprocess.run([sys.executable, str(ROOT / "tools" / "make_autotest_project.py"), str(project)], check=True,
                       capture_output=True)
        copy = engine_copy(pathlib.Path(args.exe), tmp / "moteur")
        for _ in range(args.runs):
            t330, _ = run_to(copy, project, 330, copy.parent)
            t360, _ = run_to(copy, project, 360, copy.parent)
            t391, out = run_to(copy, project, 391, copy.parent)
            quiet.append((t360 - t330) * 1000.0 / 30)
            loaded.append((t391 - t360) * 1000.0 / 31)
            m = LOAD.search(out)
            if m:
                checks.append(m.groups())
    print(f"runs: {args.runs}")
    print(f"frames 330-360, no load : {statistics.median(quiet):8.1f} ms per frame")
    print(f"frames 360-390, load    : {statistics.median(loaded):8.1f} ms per frame "
          f"({statistics.median(loaded) / statistics.median(quiet):.1f}x)")
    for lights, entries, instances, calls, gpu, cpu in checks:
        print(f"  load check: {lights} lights visible, {entries} cluster entries, {instances} instances, "
              f"{calls} draw calls, GPU {gpu} ms, CPU {cpu} ms")


if __name__ == "__main__":
    main()
