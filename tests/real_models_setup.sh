#!/usr/bin/env bash
# The suite's real whisper models: fetches each NAME with
# tools/get-test-model.sh and links it into DIR, with whisper.cpp's
# whisper-cli from TOOLS when the build made it there
# (cmake/whisper_tools.cmake). The tests read DIR as MERU_TEST_MODEL_DIR
# (ggml-NAME.bin, whisper-cli).
#
#   tests/real_models_setup.sh DIR TOOLS NAME...
#
# A machine that cannot reach the model hub gets DIR/unavailable, one line
# saying why, and the real-model tests skip with that line. In CI
# (CI=true) the models are required: no hub is a failure.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
tools=$2
shift 2
export MERU_WHISPER_QUANTIZE=$tools/whisper-quantize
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
[ -x "$tools/whisper-cli" ] && ln -sf "$tools/whisper-cli" "$dir/whisper-cli"
ls "$dir"
