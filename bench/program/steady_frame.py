#!/usr/bin/env python3
"""Steady frame of the sample (samples/demo) at 1600x900 and 800x450, side by
side with the same scene in Debian's godot3 (../shared/anchors/godot-sample),
alternated in one run, and their ratio.

    bench/program/steady_frame.py [--runs 3] [--sizes 1600x900 800x450] [--exe build/release/bin/zorvan]
                                  [--before other/zorvan] [--anchors ../shared/anchors] [--frames 20 100]

The engine's figure is the difference of two headless runs (--frames N1 and
--frames N2) divided by N2 - N1: the time from "▶ Lecture" to the last
"Image N :" line of each log, so start-up is left out. Godot's is its own mean
over frames N1..N2, printed by the anchors' sample. The GPU split by pass is
the median of the N2 runs' last frame. --before adds an earlier build to every
round, for before/after ratios measured in the same run.

Without godot3, xvfb-run or the anchors' sample, the engine's figures are still
given and the comparison is skipped with a line saying why.
"""
import argparse
import os
import pathlib
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

from startup_versus import engine_copy  # a private copy of the build, its log beside it

ROOT = pathlib.Path(__file__).resolve().parents[2]
STAMP = re.compile(r"^\[\s*([0-9.]+)\]")
PASS = re.compile(r"([^·(]+?) ([0-9.]+) ·")


def stamp(lines, needle):
    for line in lines:
        if needle in line:
            m = STAMP.match(line)
            if m:
                return float(m.group(1)), line
    raise RuntimeError(f"« {needle} » absent du journal")


def engine_run(exe, home, size, frames):
    """Seconds from the start of play to frame `frames`, and that frame's GPU split."""
    log = exe.parent / "Zorvan.log"
    log.unlink(missing_ok=True)
    env = dict(os.environ, HOME=str(home))
    subprocess.run([str(exe), "--project", str(ROOT / "samples" / "demo"), "--headless", "--frames", str(frames),
                    "--size", size], cwd=exe.parent, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=True)
    lines = log.read_text(encoding="utf-8", errors="replace").splitlines()
    start, _ = stamp(lines, "▶ Lecture")
    end, last = stamp(lines, f"Image {frames} :")
    split = {}
    if "(" in last:
        for name, ms in PASS.findall(last[last.index("(") + 1:]):
            split[name.strip()] = float(ms)
    return end - start, split


def engine_frame(exe, home, size, n1, n2):
    t1, _ = engine_run(exe, home, size, n1)
    t2, split = engine_run(exe, home, size, n2)
    return (t2 - t1) * 1000.0 / (n2 - n1), split


def godot_frame(anchors, home, size, n1, n2):
    command = ["xvfb-run", "-a", "-s", "-screen 0 1600x900x24", "godot3", "--disable-vsync", "--resolution", size,
               "--path", str(anchors / "godot-sample"), f"frames={n2}", f"warm={n1}"]
    out = subprocess.run(command, env=dict(os.environ, HOME=str(home)), capture_output=True, text=True,
                         errors="replace").stdout
    for line in out.splitlines():
        m = re.search(r"^godot3:.*, ([0-9.]+) ms per frame", line)
        if m:
            return float(m.group(1))
    return None


def why_no_godot(anchors):
    if not shutil.which("godot3"):
        return "godot3 absent (apt-get install godot3)"
    if not shutil.which("xvfb-run"):
        return "xvfb-run absent (paquet xvfb)"
    if not (anchors / "godot-sample" / "project.godot").is_file():
        return f"scène de comparaison absente : {anchors / 'godot-sample'}"
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--sizes", nargs="+", default=["1600x900", "800x450"])
    parser.add_argument("--frames", nargs=2, type=int, default=[20, 100], metavar=("N1", "N2"))
    parser.add_argument("--exe", type=pathlib.Path, default=ROOT / "build" / "release" / "bin" / "zorvan")
    parser.add_argument("--before", type=pathlib.Path)
    parser.add_argument("--anchors", type=pathlib.Path, default=ROOT.parent / "shared" / "anchors")
    args = parser.parse_args()
    n1, n2 = args.frames
    if n2 <= n1:
        sys.exit("--frames : N2 doit dépasser N1")
    missing = why_no_godot(args.anchors)
    if missing:
        print(f"godot3 : comparaison sautée, {missing}")

    with tempfile.TemporaryDirectory(prefix="zv-steady-") as tmp:
        tmp = pathlib.Path(tmp)
        builds = {"engine": engine_copy(args.exe.resolve(), tmp / "engine")}
        if args.before:
            builds["before"] = engine_copy(args.before.resolve(), tmp / "before")
        homes = {name: tmp / f"home-{name}" for name in [*builds, "godot"]}
        for home in homes.values():
            home.mkdir()
        # Not timed: a fresh HOME has no Mesa shader cache yet.
        for name, exe in builds.items():
            engine_run(exe, homes[name], args.sizes[-1], n1)
        if not missing:
            godot_frame(args.anchors, homes["godot"], args.sizes[-1], 5, 10)

        summary = []
        for size in args.sizes:
            times = {name: [] for name in [*builds, "godot"]}
            splits = {name: [] for name in builds}
            for r in range(1, args.runs + 1):
                load = os.getloadavg()[0]
                row = []
                for name, exe in builds.items():
                    ms, split = engine_frame(exe, homes[name], size, n1, n2)
                    times[name].append(ms)
                    splits[name].append(split)
                    row.append(f"{name} {ms:.1f}")
                if not missing:
                    g = godot_frame(args.anchors, homes["godot"], size, n1, n2)
                    if g is not None:
                        times["godot"].append(g)
                        row.append(f"godot3 {g:.1f}")
                print(f"{size} run {r}: {' · '.join(row)} ms/frame (load {load:.1f} → {os.getloadavg()[0]:.1f})",
                      flush=True)
            for name in builds:
                passes = {}
                for split in splits[name]:
                    for k, v in split.items():
                        passes.setdefault(k, []).append(v)
                detail = " · ".join(f"{k} {statistics.median(v):.2f}" for k, v in passes.items())
                print(f"{size} {name} GPU (médiane) : {detail}")
            med = {name: statistics.median(v) for name, v in times.items() if v}
            line = f"{size}: engine {med['engine']:.1f} ms/frame"
            if "before" in med:
                line += f", before {med['before']:.1f} (after/before {med['engine'] / med['before']:.2f}x)"
            if "godot" in med:
                line += f", godot3 {med['godot']:.1f} → ratio engine/godot3 {med['engine'] / med['godot']:.2f}x"
                if "before" in med:
                    line += f" (before {med['before'] / med['godot']:.2f}x)"
            elif not missing:
                line += ", godot3 n'a donné aucun temps"
            summary.append(line)
        print("\n".join(summary))


if __name__ == "__main__":
    main()
