#!/usr/bin/env bash
# Runs a command on a virtual X display of its own. Xvfb chooses a free display
# number itself (-displayfd), so test runs started side by side never race for
# the same one. -noreset: the server would otherwise reset when its last client
# leaves and refuse a client that connects meanwhile (tests reconnect at once).
# Usage: tools/xvfb-test.sh WIDTHxHEIGHTxDEPTH command [args...]
set -euo pipefail
screen="$1"
shift
fifo="$(mktemp -u)"
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$fifo" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -f "$fifo"' EXIT
read -r display <"$fifo"
export DISPLAY=":$display"
"$@"
