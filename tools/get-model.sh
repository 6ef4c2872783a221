#!/usr/bin/env bash
# Downloads a multilingual whisper model for local speech recognition, checks
# it against its published checksum and installs it into the per-user data
# folder, where MERU looks for recognition.model_file after the working
# directory. The file appears whole or not at all: it is written beside its
# final place under a temporary name and renamed when the checksum matches;
# a failed, cut or wrong download (or a full disk) leaves nothing behind and
# an installed model as it was.
#
#   tools/get-model.sh [tiny|base|small]       default base
#
# tiny (75 MiB) is the quickest and understands least, small (466 MiB) the
# slowest and best; base (142 MiB) is MERU's default. Recognition quality
# depends on the model: try small when base mishears your commands.
#
# Environment:
#   MERU_MODEL_URL   where the ggml-NAME.bin files are (default: the
#                    whisper.cpp models on Hugging Face)
#   MERU_MODEL_SHA1  the SHA-1 to expect instead of the published one (a
#                    mirror that serves another build of the model)
#   XDG_DATA_HOME    the data folder is $XDG_DATA_HOME/meru (default
#                    ~/.local/share/meru)
set -euo pipefail

name=${1:-base}
# SHA-1 of each file as published with whisper.cpp (models/README.md).
case "$name" in
  tiny) sha1=bd577a113a864445d4c299885e0cb97d4ba92b5f ;;
  base) sha1=465707469ff3a37a2b9b8d8f89f2f99de7299dac ;;
  small) sha1=55356645c2b361a969dfd0ef2c5a50d530afd8d5 ;;
  *)
    echo "usage: tools/get-model.sh [tiny|base|small]" >&2
    exit 2
    ;;
esac
sha1=${MERU_MODEL_SHA1:-$sha1}
base_url=${MERU_MODEL_URL:-https://huggingface.co/ggerganov/whisper.cpp/resolve/main}
file="ggml-$name.bin"
url="${base_url%/}/$file"
data=${XDG_DATA_HOME:-$HOME/.local/share}/meru
dest="$data/$file"

command -v curl >/dev/null || { echo "get-model.sh: curl is missing (tools/install-deps.sh installs it)" >&2; exit 1; }
mkdir -p "$data"
part=$(mktemp "$data/.$file.XXXXXX")
trap 'rm -f "$part"' EXIT

echo "Downloading $url"
if ! curl --fail --location --silent --show-error --retry 2 --output "$part" "$url"; then
  echo "get-model.sh: the download of $url failed; nothing was installed" >&2
  exit 1
fi
got=$(sha1sum "$part" | cut -d' ' -f1)
if [ "$got" != "$sha1" ]; then
  echo "get-model.sh: $url has SHA-1 $got, expected $sha1; nothing was installed" >&2
  exit 1
fi
chmod 644 "$part"
mv -f "$part" "$dest"
echo "Installed $dest"
if [ "$name" != base ]; then
  echo "To use it, put in meru.toml:  [recognition] model_file = \"$file\""
fi
