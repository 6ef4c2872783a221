#!/usr/bin/env bash
# Builds whisper.cpp's own command-line recogniser (whisper-cli) and model
# quantiser (whisper-quantize) from the same cached source MERU's recogniser
# is built from (cmake/get-whisper.sh), with the same kernel options, into a
# cache outside the tree, and prints the folder that holds them.
#
# Test and benchmark tooling: the real-model check compares MERU's text with
# whisper-cli's on the same audio, and tools/get-test-model.sh base-q5_1
# quantises with whisper-quantize.
#
# Environment: MERU_CACHE_DIR (default ${XDG_CACHE_HOME:-~/.cache}/meru).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cache=${MERU_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/meru}
src=$("$here/../cmake/get-whisper.sh")

# As cmake/whisper.cmake builds the library, plus the two examples.
args=(-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF
  -DWHISPER_BUILD_TESTS=OFF -DWHISPER_BUILD_EXAMPLES=ON -DWHISPER_BUILD_SERVER=OFF
  -DWHISPER_ALL_WARNINGS=OFF -DWHISPER_CURL=OFF -DWHISPER_SDL2=OFF
  -DGGML_NATIVE=OFF -DGGML_OPENMP=ON -DGGML_CCACHE=OFF -DGGML_BACKEND_DL=OFF
  -DGGML_BUILD_TESTS=OFF -DGGML_BUILD_EXAMPLES=OFF)
case "$(uname -m)" in
  x86_64 | amd64)
    args+=(-DGGML_SSE42=ON -DGGML_AVX=ON -DGGML_AVX2=ON -DGGML_FMA=ON -DGGML_F16C=ON -DGGML_BMI2=ON) ;;
esac
key=$(printf '%s\n' "$src" "${args[@]}" | sha256sum | cut -c1-12)
out="$cache/whisper-tools-$key"
bin="$out/tree/bin"

if [ ! -f "$out/.complete" ]; then
  mkdir -p "$out"
  exec 9>"$out/.lock"
  flock 9
  if [ ! -f "$out/.complete" ]; then
    echo "get-whisper-tools.sh: building whisper-cli and whisper-quantize once into $out" >&2
    if ! env -u CC -u CXX -u CFLAGS -u CXXFLAGS cmake -S "$src" -B "$out/tree" "${args[@]}" \
      >"$out/configure.log" 2>&1 ||
      ! cmake --build "$out/tree" --parallel "$(nproc)" --target whisper-cli whisper-quantize \
        >"$out/build.log" 2>&1; then
      echo "get-whisper-tools.sh: whisper.cpp's tools did not build; see $out/configure.log and build.log" >&2
      exit 1
    fi
    touch "$out/.complete"
  fi
fi
echo "$bin"
