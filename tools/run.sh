#!/usr/bin/env bash
# Installs what is missing, builds the release tree and runs the engine on the
# bundled sample project: in a window when a display is there, otherwise
# without one (a headless run of 300 frames that saves its last frame).
# Extra arguments go to the engine.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

tools/setup.sh
cmake --preset release
cmake --build --preset release

exe=build/release/bin/zorvan
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
    exec "$exe" --project samples/demo "$@"
fi
echo "run: no display, running headless; the last frame goes to build/sample.png"
exec "$exe" --project samples/demo --headless --frames 300 --screenshot build/sample.png "$@"
