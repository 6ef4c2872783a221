#!/usr/bin/env bash
# Fetches the source of civetweb (MIT licence), the embedded HTTPS and
# WebSocket server of the phone remote, into a cache outside the source
# tree, and prints its path.
#
# Debian 12's libcivetweb1 (1.15) is not used: it loads the unversioned
# libssl.so and crashes on its first HTTPS connection with OpenSSL 3. The
# 1.16 source comes from Debian's archive by URL (the original tarball of
# trixie's source package) and is pinned here by SHA-256; a tarball that does
# not match is refused. Only include/, src/ and the licence are unpacked.
#
# Three changes of our own are applied (cmake/civetweb-bounds.patch):
# - with mbedTLS, civetweb runs the TLS handshake on a non-blocking socket
#   in a loop that retries at once, so a peer that connects and sends
#   nothing keeps a worker thread spinning for ever; the change waits on the
#   socket and gives a handshake a deadline (MG_TLS_HANDSHAKE_TIMEOUT_MS);
# - a WebSocket frame may announce up to 2 GiB, which civetweb allocates
#   before reading; the change refuses a frame longer than
#   MG_WEBSOCKET_MAX_FRAME first;
# - a TLS read or write that fails (a phone that closed its connection, as
#   every phone does) is no longer printed to the standard error.
#
# To move to another version: put the version and the sha256sum of its
# .orig.tar.xz below, and check that the patch still applies.
#
# Environment: MERU_CACHE_DIR (default ${XDG_CACHE_HOME:-~/.cache}/meru).
set -euo pipefail

version=1.16
orig=civetweb_$version+dfsg.orig.tar.xz
url=http://deb.debian.org/debian/pool/main/c/civetweb/$orig
orig_sha256=41dbfd68cd3b914ce440a5813f21058813b61a972600cc04fb8233a0d2d04fe4
patch="$(cd "$(dirname "$0")" && pwd)/civetweb-bounds.patch"

cache=${MERU_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/meru}
say() { echo "get-civetweb.sh: $*" >&2; }
# The folder's name carries the patch's digest, so a changed patch unpacks afresh.
dest="$cache/civetweb-$version-$(sha256sum "$patch" | cut -c1-12)"
if [ -f "$dest/src/civetweb.c" ] && [ -f "$dest/include/civetweb.h" ]; then
  echo "$dest"
  exit 0
fi
for tool in curl tar xz sha256sum git; do
  command -v "$tool" >/dev/null || {
    say "$tool is missing (tools/install-deps.sh installs it)"
    exit 1
  }
done

mkdir -p "$cache/sources"
tarball="$cache/sources/$orig"
checked() { [ -f "$tarball" ] && [ "$(sha256sum "$tarball" | cut -d' ' -f1)" = "$orig_sha256" ]; }
if ! checked; then
  curl -fsSL --retry 3 -o "$tarball.part" "$url" || {
    rm -f "$tarball.part"
    say "could not download $url"
    exit 1
  }
  got=$(sha256sum "$tarball.part" | cut -d' ' -f1)
  [ "$got" = "$orig_sha256" ] || {
    rm -f "$tarball.part"
    say "$orig has SHA-256 $got, expected $orig_sha256; refused"
    exit 1
  }
  mv -f "$tarball.part" "$tarball"
fi

work=$(mktemp -d "$cache/.civetweb-fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/tree"
tar -xJf "$tarball" -C "$work/tree" --strip-components=1 \
  "civetweb-$version/include" "civetweb-$version/src" "civetweb-$version/LICENSE.md"
(cd "$work/tree" && GIT_CEILING_DIRECTORIES="$work" git apply "$patch") || {
  say "cmake/civetweb-bounds.patch does not apply to civetweb $version"
  exit 1
}
# Another build may have unpacked it meanwhile; either copy is the same.
mv -T "$work/tree" "$dest" 2>/dev/null || [ -f "$dest/src/civetweb.c" ]
echo "$dest"
