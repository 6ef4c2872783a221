#!/usr/bin/env bash
# Builds the Windows archive (tools/build-windows.sh) and runs its tests:
# the real meru.exe from the archive under wine, each test file with an X
# server of its own (Xvfb), SDL's disk audio driver as speaker and
# microphone, a pseudo-terminal as COM7 and HTTPS peers on loopback.
#   tools/test-windows.sh [test_NAME...]   only these files of tests/windows/
#   MERU_WIN_SKIP_BUILD=1   test the archive already in dist/
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
"$src/tools/install-deps.sh" --test
. "$src/tools/apt-packages.sh"
install_missing wine wine64 xvfb xauth xdotool xclip imagemagick openssl python3 espeak-ng sox \
  unzip g++ libx11-dev bc

[ "${MERU_WIN_SKIP_BUILD:-0}" = "1" ] || "$src/tools/build-windows.sh"

run=$(mktemp -d /tmp/meru-win-test.XXXXXX)
export WINEPREFIX=$run/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$run"
}
trap cleanup EXIT
mkdir -p "$run/meru" "$run/tools"
unzip -q "$src/dist/meru-windows-x64.zip" -d "$run/meru"
cp "$src"/build-windows/tools/*.exe "$run/tools/"
# The X client that closes a window as a window manager does.
g++ -O1 -o "$run/tools/xclose" "$src/tests/tools/xclose.cpp" -lX11
# The room between the disk speaker and the disk microphone (a Linux program:
# it runs beside wine, on the pipes meru.exe's SDL opens).
g++ -std=c++20 -O2 -I "$src" -I "$src/tests" -o "$run/tools/room" "$src/tests/tools/room.cpp" \
  "$src/tests/support/echo_room.cpp"
export MERU_WIN_DIR=$run/meru MERU_WIN_TOOLS=$run/tools MERU_TOOLS=$run/tools MERU_SOURCE_DIR=$src
export SDL_AUDIODRIVER=disk
echo "test-windows: making the wine prefix"
"$src/tests/with-xvfb.sh" wineboot -i >/dev/null 2>&1
wineserver -w

# One line per test and a closing count over all of them.
passed=0
failed=0
tests=("$src"/tests/windows/test_*.py)
[ $# -gt 0 ] && tests=("${@/#/$src/tests/windows/}") && tests=("${tests[@]/%/.py}")
# Test files named test_real_*.py get the suite's real models
# (tests/real_models_setup.sh, MERU_TEST_MODEL_DIR); without the model hub
# they skip (status 77) with one line saying why.
if printf '%s\n' "${tests[@]}" | grep -q '/test_real_[^/]*$'; then
  "$src/tests/real_models_setup.sh" "$run/models" tiny >/dev/null
  export MERU_TEST_MODEL_DIR=$run/models
fi
for t in "${tests[@]}"; do
  name=$(basename "$t" .py)
  rc=0
  PYTHONPATH="$src/tests/windows:$src/tests/e2e" "$src/tests/with-xvfb.sh" \
    python3 -B "$t" >"$run/$name.log" 2>&1 || rc=$?
  if [ "$rc" = 77 ]; then
    echo "$name: $(tail -n 1 "$run/$name.log")"
    continue
  fi
  grep -E ' \.\.\. (ok|FAIL|ERROR|skipped)' "$run/$name.log" | sed "s/^/$name: /" || true
  ran=$(sed -n 's/^Ran \([0-9]*\) tests\?.*/\1/p' "$run/$name.log")
  bad=0
  if ! grep -q '^OK' "$run/$name.log"; then
    bad=$(sed -n 's/^FAILED (\(.*\))/\1/p' "$run/$name.log" | tr ',' '\n' |
      sed -n 's/.*\(failures\|errors\)=\([0-9]*\).*/\2/p' | paste -sd+ | bc)
    [ -n "$bad" ] && [ "$bad" -gt 0 ] || bad=1  # died before its summary
    cat "$run/$name.log"
  fi
  ran=${ran:-0}
  passed=$((passed + (ran > bad ? ran - bad : 0)))
  failed=$((failed + bad))
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
