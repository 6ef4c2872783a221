#!/usr/bin/env bash
# Runs one command on an X server of its own, so parallel tests never share
# the keyboard focus or the clipboard. Xvfb picks a free display number itself.
# -noreset: without it the server resets whenever its last client leaves, and
# a client connecting during the reset is refused.
set -euo pipefail
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fifo" 2>/dev/null &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; rm -f "$fifo"' EXIT
read -r display <"$fifo"
export DISPLAY=":$display"
"$@"
