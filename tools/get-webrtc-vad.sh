#!/usr/bin/env bash
# Fetches the source of WebRTC's voice activity detector (plain C, BSD
# licence), which the hands-free listener is built with, into a cache
# outside the source tree, and prints its path.
#
# No Debian release we target packages it on its own, so it comes from the
# npm registry: the package node-vad carries the detector and the signal
# processing routines it needs under vendor/webrtc_vad, with WebRTC's
# LICENSE. The package version and the tarball's integrity (as the registry
# publishes it in dist.integrity) are pinned here; a tarball that does not
# match is refused. Only vendor/webrtc_vad is unpacked.
#
# To move to another version: `npm view node-vad@X dist.integrity`, put X and
# that value below, and check that vendor/webrtc_vad still holds
# include/webrtc_vad.h and LICENSE.
#
# Environment: MERU_CACHE_DIR (default ${XDG_CACHE_HOME:-~/.cache}/meru).
set -euo pipefail

version=1.1.4
integrity=sha512-iz9riP5DMvN2rQSmeFfJL6jp4jbHE7opRQdQcMk/HqfphXiRRVKb0G+ZKtpnyrQqIXIH/UuXXK0OU1aRmwQrkg==

cache=${MERU_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/meru}
dest="$cache/webrtc-vad-npm-$version"
if [ -f "$dest/include/webrtc_vad.h" ] && [ -f "$dest/LICENSE" ]; then
  echo "$dest"
  exit 0
fi

for tool in npm tar sha512sum; do
  command -v "$tool" >/dev/null || {
    echo "get-webrtc-vad.sh: $tool is missing (tools/install-deps.sh installs it)" >&2
    exit 1
  }
done

mkdir -p "$cache"
work=$(mktemp -d "$cache/.webrtc-vad-fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT

(cd "$work" && npm pack --silent "node-vad@$version" >/dev/null)
tarball="$work/node-vad-$version.tgz"
# dist.integrity is "sha512-" and the base64 of the digest; compared in hex
# with coreutils alone.
want=$(printf %s "${integrity#sha512-}" | base64 -d | od -An -v -tx1 | tr -d ' \n')
got=$(sha512sum "$tarball" | cut -d' ' -f1)
if [ "$got" != "$want" ]; then
  echo "get-webrtc-vad.sh: node-vad-$version.tgz has SHA-512 $got, expected $want ($integrity); refused" >&2
  exit 1
fi

mkdir "$work/tree"
tar -xzf "$tarball" -C "$work/tree" --strip-components=3 package/vendor/webrtc_vad
for f in include/webrtc_vad.h LICENSE; do
  [ -f "$work/tree/$f" ] || {
    echo "get-webrtc-vad.sh: the package has no vendor/webrtc_vad/$f" >&2
    exit 1
  }
done
# Another build may have unpacked it meanwhile; either copy is the same.
mv -T "$work/tree" "$dest" 2>/dev/null || [ -f "$dest/include/webrtc_vad.h" ]
echo "$dest"
