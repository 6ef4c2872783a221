#!/usr/bin/env bash
# The suite's real whisper models: fetches each NAME with
# tools/get-test-model.sh, builds whisper.cpp's whisper-cli
# (tools/get-whisper-tools.sh), and links both into DIR, which the tests
# read as MERU_TEST_MODEL_DIR (ggml-NAME.bin, whisper-cli).
#
#   tests/real_models_setup.sh DIR NAME...
#
# A machine that cannot reach the model hub gets DIR/unavailable, one line
# saying why, and the real-model tests skip with that line. In CI
# (CI=true) the models are required: no hub is a failure.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift
rm -rf "$dir"
mkdir -p "$dir"
for name in "$@"; do
  rc=0
  path=$("$src/tools/get-test-model.sh" "$name" 2>"$dir/why") || rc=$?
  if [ "$rc" = 3 ] && [ "${CI:-}" != true ]; then
    cp "$dir/why" "$dir/unavailable"
    cat "$dir/unavailable"
    rm -f "$dir/why"
    exit 0
  fi
  if [ "$rc" != 0 ]; then
    cat "$dir/why" >&2
    [ "$rc" = 3 ] && echo "real_models_setup.sh: CI runs the real-model tests, and they need the hub" >&2
    exit 1
  fi
  ln -sf "$path" "$dir/ggml-$name.bin"
done
rm -f "$dir/why"
ln -sf "$("$src/tools/get-whisper-tools.sh")/whisper-cli" "$dir/whisper-cli"
ls "$dir"
