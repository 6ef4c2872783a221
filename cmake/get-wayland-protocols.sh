#!/usr/bin/env bash
# Fetches the Wayland protocol description that the key backend for wlroots
# compositors (sway and others) speaks, virtual-keyboard-unstable-v1.xml,
# into a cache outside the source tree, and prints the folder it is in.
#
# Debian 12's wayland-protocols (1.31) does not carry it; wlroots' source
# package does (MIT licence). The package comes from Debian's archive with
# apt-get (which checks it against the signed index), and both the original
# tarball and the file taken from it are pinned here by SHA-256.
#
# To move to another version: put the suite, the upstream version and the
# two new digests below (sha256sum of the .orig.tar.xz and of the XML).
#
# Environment: MERU_CACHE_DIR (default ${XDG_CACHE_HOME:-~/.cache}/meru).
set -euo pipefail
. "$(dirname "$0")/../tools/apt-packages.sh"

suite=bookworm
version=0.15.1
orig_sha256=e55b07264339dc258afbf950b36da932d510caf6e9721d500f9a94d27ce2f14d
xml=virtual-keyboard-unstable-v1.xml
xml_sha256=7ad7870003ecd592cae47dc19d277a609b7f18fd7b7be012623cf3225a7294f5

cache=${MERU_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/meru}
dest="$cache/wlroots-protocols-$version"
checked() { [ -f "$dest/$xml" ] && [ "$(sha256sum "$dest/$xml" | cut -d' ' -f1)" = "$xml_sha256" ]; }
if checked; then
  echo "$dest"
  exit 0
fi
say() { echo "get-wayland-protocols.sh: $*" >&2; }
command -v apt-get >/dev/null || {
  say "needs apt-get to fetch wlroots' source package"
  exit 1
}

mkdir -p "$cache"
work=$(mktemp -d "$cache/.wlroots-fetch.XXXXXX")
# A deb-src entry only for the time of the download.
list=/etc/apt/sources.list.d/meru-wlroots-src-$$.sources
cleanup() {
  rm -rf "$work"
  if [ -f "$list" ]; then
    "${sudo[@]}" rm -f "$list"
    "${sudo[@]}" apt-get update -qq >/dev/null 2>&1 || true
  fi
}
trap cleanup EXIT
"${sudo[@]}" tee "$list" >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
"${sudo[@]}" apt-get update -qq >/dev/null 2>&1 || true
(cd "$work" && apt-get source --download-only "wlroots/$suite" >"$work/apt.log" 2>&1) || true
orig="$work/wlroots_$version.orig.tar.xz"
[ -f "$orig" ] || {
  say "no wlroots_$version.orig.tar.xz from $suite: $(grep -m1 '^E:' "$work/apt.log" || true)"
  exit 1
}
got=$(sha256sum "$orig" | cut -d' ' -f1)
[ "$got" = "$orig_sha256" ] || {
  say "wlroots_$version.orig.tar.xz has SHA-256 $got, expected $orig_sha256; refused"
  exit 1
}
mkdir "$work/tree"
tar -xJf "$orig" -C "$work/tree" --strip-components=2 "wlroots-$version/protocol/$xml"
got=$(sha256sum "$work/tree/$xml" | cut -d' ' -f1)
[ "$got" = "$xml_sha256" ] || {
  say "$xml has SHA-256 $got, expected $xml_sha256; refused"
  exit 1
}
rm -rf "$dest"
mv -T "$work/tree" "$dest" 2>/dev/null || true
checked || {
  say "could not place $xml in $dest"
  exit 1
}
echo "$dest"
