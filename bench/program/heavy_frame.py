#!/usr/bin/env python3
"""The heavy frame on the device: the self-test's view at 640 × 360 alone, with
its 3 000 load objects, and with the objects and the 2 000 load lights, as
bench/render/HeavyFrameBench.cpp draws them, in one run.

Each run is one process of `zv_render_bench --benchmark_filter=BM_HeavyFrame`:
the three views back to back (nine frames each, medians per pass), then the
plain and heavy views frame for frame in turn (BM_HeavyFrameRatio), whose
ratio the machine's changing load touches least. Prints the heavy-frame ratio
(heavy ÷ plain GPU time) of every run and its median, in turn and back to
back, and that of their CPU time (the process's, every thread: the device's
work, which the load changes far less than its length), then the medians of the per-pass GPU milliseconds of the views side by
side, and the triangles and lights drawn. A build without the in-turn
benchmark gives the back-to-back ratio only.

    bench/program/heavy_frame.py [--runs 3] [--bench build/release/bin/zv_render_bench]
                                 [--before other/zv_render_bench]

--before alternates runs of an earlier build with those of this one and
prints both, for before/after figures measured under the same load.
"""
import argparse
import json
import pathlib
import statistics
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
VIEWS = (("seul", 0), ("objets", 1), ("lourd", 2))
# Pass scopes in frame order; others the device reports are added after them.
PASSES = ("Ciel", "Ombres", "Ombres des lampes", "Pré-passe", "SSAO", "Scène", "Effets de caméra", "Bloom",
          "Tonemap")


def run_once(bench):
    """The counters of each view, by load argument."""
    # The engine logs on standard output: the figures go to a file of their own.
    with tempfile.TemporaryDirectory() as tmp:
        figures = pathlib.Path(tmp) / "figures.json"
        out = subprocess.run([str(bench), "--benchmark_filter=BM_HeavyFrame", f"--benchmark_out={figures}",
                              "--benchmark_out_format=json"], capture_output=True, text=True, cwd=tmp)
        if out.returncode != 0 or not figures.exists():
            sys.exit(f"{bench} a échoué (code {out.returncode}) : {out.stderr.strip()[-400:]}")
        results = json.loads(figures.read_text())["benchmarks"]
    views = {}
    for b in results:
        counters = {k: v for k, v in b.items() if isinstance(v, (int, float))}
        if b["name"].startswith("BM_HeavyFrameRatio"):
            views["in turn"] = counters
        else:
            views[int(b["name"].split("/")[1])] = counters
    missing = [name for name, load in VIEWS if load not in views]
    if missing:
        sys.exit(f"vues absentes de la sortie : {', '.join(missing)}")
    return views


def pass_names(runs):
    seen = {k[:-3] for r in runs for _, load in VIEWS for k in r[load] if k.endswith(" ms")} - {"GPU", "CPU"}
    return [p for p in PASSES if p in seen] + sorted(seen - set(PASSES))


def median(runs, load, key):
    values = [r[load][key] for r in runs if key in r[load]]
    return statistics.median(values) if values else None


def cell(value):
    return f"{value:10.2f}" if value is not None else f"{'-':>10}"


def show_ratio(label, ratios):
    print(f"  heavy ÷ plain, {label:<13}{statistics.median(ratios):6.2f}  (runs: {', '.join(f'{x:.2f}' for x in ratios)})")
    return statistics.median(ratios)


def report(label, runs):
    """Prints one build's figures; returns its heavy ÷ plain ratio, in turn when it has one."""
    print(f"{label}:")
    turns = [r["in turn"] for r in runs if "in turn" in r]
    ratio = show_ratio("back to back", [r[2]["GPU ms"] / max(r[0]["GPU ms"], 1e-6) for r in runs])
    if turns:
        ratio = show_ratio("in turn", [t["lourd / seul"] for t in turns])
        work = [t["lourd / seul, CPU"] for t in turns if "lourd / seul, CPU" in t]
        if work:
            show_ratio("CPU, in turn", work)
        names = sorted({k[6:-3] for t in turns for k in t if k.startswith("lourd ") and k.endswith(" ms")},
                       key=lambda p: (PASSES.index(p) if p in PASSES else len(PASSES) + (p in ("GPU", "CPU")), p))
        print(f"  {'GPU ms, in turn':<20}{'seul':>10}{'lourd':>10}")
        for p in names:
            cells = [statistics.median(t[f"{v} {p} ms"] for t in turns if f"{v} {p} ms" in t)
                     if any(f"{v} {p} ms" in t for t in turns) else None for v in ("seul", "lourd")]
            print(f"  {p:<20}{''.join(cell(c) for c in cells)}")
    header = "".join(f"{name:>10}" for name, _ in VIEWS)
    print(f"  {'GPU ms, back to back':<20}{header}")
    for p in pass_names(runs) + ["GPU", "CPU"]:
        print(f"  {p:<20}{''.join(cell(median(runs, load, p + ' ms')) for _, load in VIEWS)}")
    for key in ("triangles", "lights", "entries"):
        print(f"  {key:<20}{''.join(f'{median(runs, load, key) or 0:10.0f}' for _, load in VIEWS)}")
    return ratio


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--bench", default=str(ROOT / "build" / "release" / "bin" / "zv_render_bench"))
    parser.add_argument("--before", help="an earlier build's zv_render_bench, run in turn with this one")
    args = parser.parse_args()
    after, before = [], []
    for _ in range(max(args.runs, 1)):
        if args.before:
            before.append(run_once(args.before))
        after.append(run_once(args.bench))
    print(f"runs: {len(after)} (640 × 360; GPU ms are medians of nine frames, then of the runs)")
    if before:
        was = report("before", before)
        now = report("after", after)
        print(f"heavy ÷ plain, after ÷ before: {now / max(was, 1e-6):.2f}"
              + ("" if all("in turn" in r for r in before + after) else " (back to back)"))
    else:
        report("heavy frame", after)


if __name__ == "__main__":
    main()
