#!/usr/bin/env bash
# Fetches playwright-core, which drives Debian's chromium in the phone page's
# browser test (tests/e2e/test_phone_browser.py), into the cache outside the
# source tree, and prints the folder that holds it (require() that folder).
# playwright-core has no dependencies and downloads no browser of its own;
# the version and the tarball's integrity (the registry's dist.integrity) are
# pinned here, and a tarball that does not match is refused.
#
# To move to another version: `npm view playwright-core@X dist.integrity`,
# put X and that value below.
#
# Environment: MERU_CACHE_DIR (default ${XDG_CACHE_HOME:-~/.cache}/meru).
set -euo pipefail

version=1.66.1
integrity=sha512-lP5efAl+gYWinAxY57w9Nmrx84KG5xTxwNkMp+wygEFVXHLLjSIoVqRqW0DgJlLcTdr4qOKjyiyMb3tLHxJBAg==

cache=${MERU_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/meru}
. "$(dirname "$0")/../cmake/npm-source.sh"
npm_source get-playwright-core.sh playwright-core "$version" "$integrity" . \
  "$cache/playwright-core-$version" package.json index.js
