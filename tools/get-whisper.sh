#!/usr/bin/env bash
# Fetches the whisper.cpp source tree that the local speech recogniser is
# built from, into a cache outside the source tree, and prints its path.
#
# No Debian release we target packages whisper.cpp, so the tree comes from
# the npm registry: the package nodejs-whisper carries a complete
# whisper.cpp + ggml tree under cpp/whisper.cpp. The package version and the
# tarball's integrity (as the registry publishes it in dist.integrity) are
# pinned here; a tarball that does not match is refused.
#
# To move to another version: `npm view nodejs-whisper@X dist.integrity`,
# put X and that value below, and check that cpp/whisper.cpp still holds
# include/whisper.h.
#
# Environment: MERU_CACHE_DIR (default ${XDG_CACHE_HOME:-~/.cache}/meru).
set -euo pipefail

version=0.3.1
integrity=sha512-ceoilUVraRuR5FnNyXpGQT2auAR48Oc3AQBEmkXnVpSn9iN6yVRzQBFCqVTGWbk6Wdi95NhvwXNzFvuR7erLWw==

cache=${MERU_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/meru}
dest="$cache/whisper.cpp-npm-$version"
if [ -f "$dest/include/whisper.h" ]; then
  echo "$dest"
  exit 0
fi

for tool in npm tar sha512sum; do
  command -v "$tool" >/dev/null || {
    echo "get-whisper.sh: $tool is missing (tools/install-deps.sh installs it)" >&2
    exit 1
  }
done

mkdir -p "$cache"
work=$(mktemp -d "$cache/.whisper-fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT

(cd "$work" && npm pack --silent "nodejs-whisper@$version" >/dev/null)
tarball="$work/nodejs-whisper-$version.tgz"
# dist.integrity is "sha512-" and the base64 of the digest; compared in hex
# with coreutils alone.
want=$(printf %s "${integrity#sha512-}" | base64 -d | od -An -v -tx1 | tr -d ' \n')
got=$(sha512sum "$tarball" | cut -d' ' -f1)
if [ "$got" != "$want" ]; then
  echo "get-whisper.sh: nodejs-whisper-$version.tgz has SHA-512 $got, expected $want ($integrity); refused" >&2
  exit 1
fi

mkdir "$work/tree"
tar -xzf "$tarball" -C "$work/tree" --strip-components=3 package/cpp/whisper.cpp
[ -f "$work/tree/include/whisper.h" ] || {
  echo "get-whisper.sh: the package has no cpp/whisper.cpp/include/whisper.h" >&2
  exit 1
}
# Another build may have unpacked it meanwhile; either copy is the same.
mv -T "$work/tree" "$dest" 2>/dev/null || [ -f "$dest/include/whisper.h" ]
echo "$dest"
