#!/usr/bin/env python3
"""The self-test's slowest frames: 2000 point lights and 3000 objects (frames 360 to 390).

Runs `zorvan --headless --autotest --editor` on the generated sample project,
once stopping at frame 360 (the last frame before the load) and once at frame
391 (the first after its check), and prints the medians of the CPU and GPU
milliseconds of each run's last frame, as the engine logs them, and of the
load check's own figures (frame 389). Wall times of separate runs differ by
more than thirty frames on a shared machine, so they are not compared.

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
LAST_FRAME = re.compile(r"info\s+Image ([0-9]+) : CPU ([0-9.]+) ms · GPU ([0-9.]+) ms")
LOAD = re.compile(r"charge : lumières en grappes ([0-9]+) lumières visibles, ([0-9]+) entrées, "
                  r"([0-9]+) instances, ([0-9]+) appels, GPU ([0-9.]+) ms, CPU ([0-9.]+) ms")


def run_to(exe, project, frames, workdir):
    out = subprocess.run([str(exe), "--headless", "--autotest", "--editor", "--project", str(project),
                          "--frames", str(frames)], cwd=workdir, capture_output=True, text=True).stdout
    last = LAST_FRAME.findall(out)
    if not last:
        sys.exit(f"no last-frame line in the run to {frames}")
    return (float(last[-1][1]), float(last[-1][2])), out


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
            before, _ = run_to(copy, project, 360, copy.parent)
            after, out = run_to(copy, project, 391, copy.parent)
            quiet.append(before)
            loaded.append(after)
            m = LOAD.search(out)
            if m:
                checks.append((float(m.group(6)), float(m.group(5))))
    med = lambda rows, i: statistics.median(r[i] for r in rows)
    print(f"runs: {args.runs}")
    print(f"frame 360, no load      : CPU {med(quiet, 0):8.2f} ms, GPU {med(quiet, 1):8.2f} ms")
    print(f"frame 391, load         : CPU {med(loaded, 0):8.2f} ms, GPU {med(loaded, 1):8.2f} ms "
          f"(GPU {med(loaded, 1) / max(med(quiet, 1), 1e-6):.1f}x)")
    if checks:
        print(f"frame 389, load check   : CPU {med(checks, 0):8.2f} ms, GPU {med(checks, 1):8.2f} ms")


if __name__ == "__main__":
    main()
