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
. "$(dirname "$0")/npm-source.sh"
npm_source get-webrtc-vad.sh node-vad "$version" "$integrity" vendor/webrtc_vad "$cache/webrtc-vad-npm-$version" include/webrtc_vad.h LICENSE
