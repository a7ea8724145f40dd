#!/usr/bin/env bash
# Installs what is missing, builds the engine and the self-test's project, and
# runs the whole self-test headless on it. Exit code 0 when every check passed.
# Extra arguments go to the engine (for example --size 1280x720).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

tools/setup.sh
cmake --preset release
cmake --build --preset release --target zorvan ZorvanPlayer zv_autotest_project
# The drop-import check drops these files from beside the executable.
rm -rf build/release/bin/import_test
cp -r build/release/autotest/import_test build/release/bin/import_test
exec build/release/bin/zorvan --headless --autotest --editor --project build/release/autotest/assets \
    --size 640x360 "$@"
