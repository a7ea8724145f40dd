#!/usr/bin/env bash
# Installs what is missing, builds the release tree and runs every test, then
# re-runs the readers of outside input under AddressSanitizer and
# UndefinedBehaviorSanitizer, then checks that the benchmarks still run.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

tools/setup.sh

# Whole-program runs take nearly all the test time, and each keeps three or
# four cores busy (the software renderer): one test per two cores keeps the
# processor full without making every run wait for the others.
jobs=$(( ($(nproc) + 1) / 2 ))

cmake --preset release
cmake --build --preset release
# Tests on a virtual display run apart: on a loaded machine SDL now and then
# fails to reach a display that is there, so each gets a second try.
ctest --preset release -LE window -j "$jobs"
ctest --preset release -L window --repeat until-pass:2 -j "$jobs"

cmake --preset asan
cmake --build --preset asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset asan -j "$jobs"

# A smoke run only: numbers from here mean nothing.
for bench in build/release/bin/*_bench; do
    echo "== $(basename "$bench") (smoke run)"
    "$bench" --benchmark_min_time=0.001 --benchmark_format=console >/dev/null
done
echo "== start-up (smoke run, no reference)"
python3 bench/program/startup_versus.py --runs 1 --cold-runs 1 --reference absent >/dev/null
echo "tests: all passed"
