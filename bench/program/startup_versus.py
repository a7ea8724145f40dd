#!/usr/bin/env python3
"""Start-up of `zorvan --project samples/demo --headless --frames 1` side by side
with a reference engine from Debian's archive, `godot3 --no-window --quit --path <empty
3D project>` under a virtual X display, in one run.

Wall time and peak resident memory (getrusage of each child) of warm runs in
alternating pairs, their medians and ratios, then cold runs of the engine
(empty pipeline, texture and Mesa shader caches) against its warm median.

    bench/program/startup_versus.py [--runs 7] [--cold-runs 3] [--exe build/release/bin/zorvan]
                                    [--reference godot3] [--before other/zorvan]

--before adds an earlier build of the engine to every pair and cold run, for
before/after ratios measured in the same run.

The reference is only measured, never built against; without it (or without
Xvfb) the engine's own figures are still given.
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

ROOT = pathlib.Path(__file__).resolve().parents[2]

EMPTY_PROJECT = {
    "project.godot": 'config_version=4\n\n[application]\nconfig/name="Vide"\nrun/main_scene="res://main.tscn"\n',
    "main.tscn": '[gd_scene format=2]\n\n[node name="Racine" type="Spatial"]\n',
}


def measure(command, env, cwd):
    """Wall seconds and peak resident MiB of one child, its output discarded."""
    start = time.perf_counter()
    child = subprocess.Popen(command, env=env, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError(f"{command[0]} a échoué (code {os.waitstatus_to_exitcode(status)})")
    return wall, usage.ru_maxrss / 1024.0


class VirtualDisplay:
    """One Xvfb for the whole run: its start-up is not the reference's."""

    def __init__(self):
        self.server = None
        self.display = None

    def __enter__(self):
        if not shutil.which("Xvfb"):
            return self
        read, write = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x720x24",
                                        "-nolisten", "tcp"], pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        self.display = f":{number}" if number else None
        return self

    def __exit__(self, *exc):
        if self.server:
            self.server.terminate()
            self.server.wait()


def engine_copy(exe, folder):
    # A private copy keeps the log of these runs away from the build tree's.
    folder.mkdir(parents=True)
    shutil.copy2(exe, folder / "zorvan")
    if (exe.parent / "shaders").is_dir():
        shutil.copytree(exe.parent / "shaders", folder / "shaders")
    return folder / "zorvan"


def project_copy(folder):
    # Without its texture cache: a cold run starts from the files alone.
    shutil.copytree(ROOT / "samples" / "demo", folder, ignore=shutil.ignore_patterns(".cache"))
    return folder


def caches(env, folder):
    env = dict(env)
    env["XDG_CACHE_HOME"] = str(folder)
    env["MESA_SHADER_CACHE_DIR"] = str(folder / "mesa")
    return env


def median(values):
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=7, help="warm pairs")
    parser.add_argument("--cold-runs", type=int, default=3)
    parser.add_argument("--exe", default=str(ROOT / "build" / "release" / "bin" / "zorvan"))
    parser.add_argument("--reference", default="godot3")
    parser.add_argument("--before", help="an earlier engine build, measured alongside")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as tmp, VirtualDisplay() as x:
        tmp = pathlib.Path(tmp)
        exe = engine_copy(pathlib.Path(args.exe), tmp / "moteur")
        before = engine_copy(pathlib.Path(args.before), tmp / "avant") if args.before else None
        project = project_copy(tmp / "projet")

        def engine_command(binary, folder):
            return [str(binary), "--project", str(folder), "--headless", "--frames", "1"]

        engine = engine_command(exe, project)
        engine_env = caches(os.environ, tmp / "cache-moteur")
        if before:
            before_command = engine_command(before, project)
            before_env = caches(os.environ, tmp / "cache-avant")

        reference = shutil.which(args.reference) if x.display else None
        if reference:
            empty = tmp / "vide"
            empty.mkdir()
            for name, text in EMPTY_PROJECT.items():
                (empty / name).write_text(text)
            ref_command = [reference, "--no-window", "--quit", "--path", str(empty)]
            ref_env = caches(os.environ, tmp / "cache-reference")
            ref_env["DISPLAY"] = x.display
        else:
            print(f"référence absente ({args.reference} ou Xvfb) : chiffres du moteur seuls")

        # Warm all: file cache, driver shader caches, the engine's pipeline cache.
        measure(engine, engine_env, tmp)
        if before:
            measure(before_command, before_env, tmp)
        if reference:
            measure(ref_command, ref_env, tmp)
        ours, earlier, theirs = [], [], []
        for _ in range(args.runs):
            ours.append(measure(engine, engine_env, tmp))
            if before:
                earlier.append(measure(before_command, before_env, tmp))
            if reference:
                theirs.append(measure(ref_command, ref_env, tmp))

        cold, cold_before = [], []
        for i in range(args.cold_runs):
            for binary, runs, name in ((exe, cold, "moteur"), (before, cold_before, "avant")):
                if binary is None:
                    continue
                fresh = project_copy(tmp / f"projet-froid-{name}-{i}")
                runs.append(measure(engine_command(binary, fresh), caches(os.environ, tmp / f"froid-{name}-{i}"), tmp))

    warm_time = median([w for w, _ in ours])
    warm_mem = median([m for _, m in ours])
    print(f"moteur, {args.runs} lancements à chaud : {warm_time * 1000:7.0f} ms, {warm_mem:6.0f} Mo au plus (médianes)")
    if theirs:
        ref_time = median([w for w, _ in theirs])
        ref_mem = median([m for _, m in theirs])
        print(f"référence ({args.reference})          : {ref_time * 1000:7.0f} ms, {ref_mem:6.0f} Mo au plus (médianes)")
        pair_time = median([a[0] / b[0] for a, b in zip(ours, theirs)])
        pair_mem = median([a[1] / b[1] for a, b in zip(ours, theirs)])
        print(f"rapport temps   : {warm_time / ref_time:5.2f}× (médiane des paires {pair_time:5.2f}×)")
        print(f"rapport mémoire : {warm_mem / ref_mem:5.2f}× (médiane des paires {pair_mem:5.2f}×)")
    if cold:
        cold_time = median([w for w, _ in cold])
        cold_mem = median([m for _, m in cold])
        print(f"moteur, {args.cold_runs} lancements à froid : {cold_time * 1000:7.0f} ms, {cold_mem:6.0f} Mo au plus "
              f"(médianes) ; froid / chaud : {cold_time / warm_time:5.2f}×")
    if earlier:
        before_time = median([w for w, _ in earlier])
        before_mem = median([m for _, m in earlier])
        print(f"build antérieur, à chaud    : {before_time * 1000:7.0f} ms, {before_mem:6.0f} Mo au plus (médianes)")
        if theirs:
            print(f"  contre la référence : temps {before_time / ref_time:5.2f}×, mémoire {before_mem / ref_mem:5.2f}×")
        print(f"  après / avant : temps {warm_time / before_time:5.2f}× "
              f"(paires {median([a[0] / b[0] for a, b in zip(ours, earlier)]):5.2f}×), "
              f"mémoire {warm_mem / before_mem:5.2f}×")
    if cold_before:
        cb = median([w for w, _ in cold_before])
        print(f"build antérieur, à froid    : {cb * 1000:7.0f} ms ; froid / chaud : {cb / before_time:5.2f}× ; "
              f"après / avant à froid : {median([w for w, _ in cold]) / cb:5.2f}×")
    return 0


if __name__ == "__main__":
    sys.exit(main())
