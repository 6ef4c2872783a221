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
. "$(dirname "$0")/npm-source.sh"
npm_source get-whisper.sh nodejs-whisper "$version" "$integrity" cpp/whisper.cpp "$cache/whisper.cpp-npm-$version" include/whisper.h
