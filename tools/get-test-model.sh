#!/usr/bin/env bash
# Prints the path of a real whisper model in whisper.cpp's format, for the
# tests and benchmarks (not for users: they run meru --get-model).
#
#   tools/get-test-model.sh tiny|base|small|base-q5_1
#
# prints e.g. ~/.cache/meru/models/ggml-base.bin (absolute). The model hub
# serves OpenAI's Whisper checkpoints in Hugging Face's layout only, so this
# fetches openai/whisper-NAME at a pinned revision, checks every file's
# sha256, converts it with tools/whisper_convert.py (Python 3 + numpy), and
# keeps the result. base-q5_1 is the converted base quantised to Q5_1 by
# whisper.cpp's own whisper-quantize, which the build makes
# (cmake/whisper_tools.cmake; MERU_WHISPER_QUANTIZE, default
# build/tools/whisper-quantize).
#
# A kept file is reused while its key (the pinned checksums, the converter,
# and for the quantised file the whisper.cpp source) is unchanged.
#
# Exit status: 0 with the path on standard output; 3 with one line on
# standard error when the hub cannot be reached or does not serve the files
# (the suite skips on that outside CI); any other failure 1.
#
# Environment: MERU_CACHE_DIR (default ${XDG_CACHE_HOME:-~/.cache}/meru);
# HF_ENDPOINT (default https://huggingface.co) and HF_HUB_DOWNLOAD_TIMEOUT
# as the Hugging Face clients read them; curl's own proxy and CA variables
# (https_proxy, no_proxy, CURL_CA_BUNDLE) pass through.
set -euo pipefail

me=get-test-model.sh
tools=$(cd "$(dirname "$0")" && pwd)
name=${1:-}

# Model: revision, then the sha256 of config.json, vocab.json, model.safetensors.
case "$name" in
  tiny)
    revision=169d4a4341b33bc18d8881c4b69c2e104e1cc0af
    sums=(ffdccec4f3211f4c63310f2b7098f309fe70f3952cedc5e4d11e43f5b2379b98
      8f680bba319e01a653d2e8a5dbc17a9157179e0576e6ce74ce0c06356c6e24f9
      7ebd0e69e78190ffe1438491fa05cc1f5c1aa3a4c4db3bc1723adbb551ea2395) ;;
  base | base-q5_1)
    revision=e37978b90ca9030d5170a5c07aadb050351a65bb
    sums=(a153c53883a6799b6f056b4a8d1a515c9926d03994682ba88a7616618d7da0c1
      8f680bba319e01a653d2e8a5dbc17a9157179e0576e6ce74ce0c06356c6e24f9
      07cadb9f25677c8d50df603e66a98fbd842cce45047139baeb16e6219a1e807b) ;;
  small)
    revision=973afd24965f72e36ca33b3055d56a652f456b4d
    sums=(e6a2b489da1b5aed65a8eb8d1e7466fa867ad5643a8bc138ba708bd56b2875c4
      8f680bba319e01a653d2e8a5dbc17a9157179e0576e6ce74ce0c06356c6e24f9
      1d7734884874f1a1513ed9aa760a4f8e97aaa02fd6d93a3a85d27b2ae9ca596b) ;;
  *)
    echo "usage: $me tiny|base|small|base-q5_1" >&2
    exit 1 ;;
esac
files=(config.json vocab.json model.safetensors)
hf_model=${name%-q5_1}

cache=${MERU_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/meru}
models="$cache/models"
hub=${HF_ENDPOINT:-https://huggingface.co}
hub=${hub%/}
mkdir -p "$models"

# The converter needs numpy: Debian's python3-numpy, whichever python3 is first.
python=
for candidate in python3 /usr/bin/python3; do
  if command -v "$candidate" >/dev/null && "$candidate" -c 'import numpy' 2>/dev/null; then
    python=$candidate
    break
  fi
done
[ -n "$python" ] || { echo "$me: no python3 with numpy (install python3-numpy)" >&2; exit 1; }

# A second caller (tests run in parallel) waits for the first.
exec 9>"$models/.lock-$hf_model"
flock 9

# Fetches one file of openai/whisper-$hf_model into $dir unless it is there
# with the pinned checksum.
fetch() {
  local file=$1 sum=$2 dest="$dir/$1"
  if [ -f "$dest" ] && echo "$sum  $dest" | sha256sum -c --status; then
    return
  fi
  local url="$hub/openai/whisper-$hf_model/resolve/$revision/$file" err
  if ! err=$(curl -fsSL --connect-timeout 30 --retry 2 \
    --speed-limit 1 --speed-time "${HF_HUB_DOWNLOAD_TIMEOUT:-60}" \
    -o "$dest.part" "$url" 2>&1); then
    rm -f "$dest.part"
    echo "$me: cannot fetch $url: ${err##*curl: }" >&2
    exit 3
  fi
  if ! echo "$sum  $dest.part" | sha256sum -c --status; then
    rm -f "$dest.part"
    echo "$me: $url does not have the pinned sha256 $sum" >&2
    exit 1
  fi
  mv "$dest.part" "$dest"
}

key_of() { printf '%s\n' "$@" | sha256sum | cut -c1-16; }
# Whether FILE is there, made under KEY.
kept() { [ -f "$1" ] && [ "$(cat "$1.key" 2>/dev/null)" = "$2" ]; }
converted="$models/ggml-$hf_model.bin"
convert_key=$(key_of "$revision" "${sums[@]}" "$(sha256sum <"$tools/whisper_convert.py")")

if ! kept "$converted" "$convert_key"; then
  dir="$models/hf-whisper-$hf_model-$revision"
  mkdir -p "$dir"
  for i in 0 1 2; do fetch "${files[$i]}" "${sums[$i]}"; done
  rm -f "$converted.key"
  "$python" "$tools/whisper_convert.py" "$dir" "$converted"
  echo "$convert_key" >"$converted.key"
fi

if [ "$name" = base-q5_1 ]; then
  quantised="$models/ggml-$name.bin"
  quantise_key=$(key_of "$convert_key" "$("$tools/../cmake/get-whisper.sh")" q5_1)
  if ! kept "$quantised" "$quantise_key"; then
    quantize=${MERU_WHISPER_QUANTIZE:-$tools/../build/tools/whisper-quantize}
    [ -x "$quantize" ] || {
      echo "$me: no $quantize (cmake --build build --target whisper-quantize)" >&2
      exit 1
    }
    rm -f "$quantised.key"
    log="$models/quantize-$name.log"
    if ! "$quantize" "$converted" "$quantised.part" q5_1 >"$log" 2>&1; then
      echo "$me: whisper.cpp's quantize failed; see $log" >&2
      exit 1
    fi
    mv "$quantised.part" "$quantised"
    echo "$quantise_key" >"$quantised.key"
  fi
  converted=$quantised
fi
echo "$converted"
