#!/usr/bin/env bash
# Builds MERU in Release and starts it in the current directory. When the
# directory lacks the demo files ("bg1.JPG", "py.wav") it runs in ./demo,
# filled from assets/. Without a display it starts a virtual one (Xvfb).
set -euo pipefail
src=$(cd "$(dirname "$0")" && pwd)
"$src/tools/install-deps.sh"
cmake -S "$src" -B "$src/build" -DCMAKE_BUILD_TYPE=Release -DMERU_TESTS=OFF -DMERU_BENCH=OFF >/dev/null
# The build's own progress shows: the first build takes a minute or two.
# The tools README names (the receiver simulator, the voice check) come with it.
cmake --build "$src/build" -j "$(nproc)" --target meru remote_sim voicecap

work=$PWD
if [ ! -f "$work/bg1.JPG" ] || [ ! -f "$work/py.wav" ]; then
  work="$src/demo"
  mkdir -p "$work"
  for f in "$src"/assets/*; do
    [ -e "$work/$(basename "$f")" ] || cp -r "$f" "$work/"
  done
  echo "Using the demo working directory $work"
fi
cd "$work"

if [ -z "${DISPLAY:-}" ]; then
  echo "No display found: starting a virtual one (Xvfb); the window is not visible."
  exec "$src/tests/with-xvfb.sh" "$src/build/meru"
fi
exec "$src/build/meru"
