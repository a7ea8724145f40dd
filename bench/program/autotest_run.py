#!/usr/bin/env python3
"""Wall-clock time and peak resident memory of a whole headless self-test run.

Runs `zorvan --headless --autotest --editor` on a fresh copy of the generated
sample project (tools/make_autotest_project.py) and prints, per run and as the
median, the seconds from start to exit, the peak resident memory of the
process, and the time as a ratio to the 30 s aim (the paced floor is 15 s:
901 frames at 1/60 s).

    bench/program/autotest_run.py [--runs 3] [--exe build/release/bin/zorvan]
                                  [--size 1600x900] [--without-models]
                                  [--before other/bin/zorvan]

--without-models makes the project from an empty test-data folder: no sample
model, so the checks that need one fail or skip, and the run must still end
with its summary. --before runs an earlier build in turns with --exe, on the
same project, and adds the after/before ratios measured in the same run.
"""
import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from startup_versus import engine_copy

ROOT = pathlib.Path(__file__).resolve().parents[2]
AIM_SECONDS = 30.0


def one_run(exe, project, workdir, size):
    # Each run in a project copy of its own: a run must not start from the
    # previous one's texture cache, nor its imported files.
    copy = pathlib.Path(workdir) / "projet"
    if copy.exists():
        shutil.rmtree(copy)
    shutil.copytree(project / "assets", copy / "assets")
    env = dict(os.environ, XDG_DATA_HOME=str(pathlib.Path(workdir) / "utilisateur"))
    args = [str(exe), "--headless", "--autotest", "--editor", "--project", str(copy)]
    if size:
        args += ["--size", size]
    start = time.perf_counter()
    child = subprocess.Popen(args, cwd=workdir, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    log = (pathlib.Path(workdir) / "Zorvan.log").read_text(encoding="utf-8", errors="replace")
    summary = next((l for l in log.splitlines() if "AUTOTEST terminé" in l), "(pas de résumé)")
    return wall, usage.ru_maxrss / 1024.0, child.returncode, summary


def report(label, runs):
    for i, (wall, rss, code, summary) in enumerate(runs, 1):
        print(f"{label}run {i}: {wall:.1f} s, peak {rss:.0f} MiB, exit {code}, {summary.split('AUTOTEST ')[-1]}")
    wall = statistics.median(r[0] for r in runs)
    rss = statistics.median(r[1] for r in runs)
    print(f"{label}median: {wall:.1f} s ({wall / AIM_SECONDS:.2f} x the {AIM_SECONDS:.0f} s aim), peak {rss:.0f} MiB")
    return wall, rss


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--exe", default=str(ROOT / "build" / "release" / "bin" / "zorvan"))
    parser.add_argument("--size", default="", help="back buffer, e.g. 640x360; the engine's default when empty")
    parser.add_argument("--without-models", action="store_true",
                        help="the project made with an empty test-data folder: no sample model")
    parser.add_argument("--before", default="", help="an earlier build, run in turns with --exe")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        project = tmp / "genere"
        make = [sys.executable, str(ROOT / "tools" / "make_autotest_project.py"), str(project)]
        if args.without_models:
            (tmp / "sans_donnees").mkdir()
            make += ["--testdata", str(tmp / "sans_donnees")]
        subprocess.run(make, check=True)
        builds = [("", pathlib.Path(args.exe))]
        if args.before:
            builds.insert(0, ("before: ", pathlib.Path(args.before)))
        runs = {label: [] for label, _ in builds}
        folders = {}
        for n, (label, exe) in enumerate(builds):
            folder = tmp / f"moteur{n}"
            folders[label] = (engine_copy(exe, folder), folder)
            # The drop-import files stand beside the executable.
            shutil.copytree(project / "import_test", folder / "import_test")
        # In turns, so that the machine's load falls on both alike.
        for _ in range(args.runs):
            for label, _ in builds:
                exe, folder = folders[label]
                runs[label].append(one_run(exe, project, folder, args.size))

    medians = {label: report(label, runs[label]) for label, _ in builds}
    if args.before:
        (wall0, rss0), (wall1, rss1) = medians["before: "], medians[""]
        print(f"after / before: time {wall1 / wall0:.2f}, peak memory {rss1 / rss0:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
