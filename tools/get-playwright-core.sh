#!/usr/bin/env bash
# Fetches playwright-core, which drives Debian's chromium in the phone page's
# browser test (tests/e2e/test_phone_browser.py), into the cache outside the
# source tree, and prints the folder that holds it (require() that folder).
# playwright-core has no dependencies and downloads no browser of its own;
# the version and the tarball's integrity (the registry's dist.integrity) are
# pinned here, and a tarball that does not match is refused.
#
# 1.60 is the last version that runs on Debian 12's Node.js 18 (1.62 on
# needs 20). To move to another version: `npm view playwright-core@X
# dist.integrity`, put X and that value below.
#
# Environment: MERU_CACHE_DIR (default ${XDG_CACHE_HOME:-~/.cache}/meru).
set -euo pipefail

version=1.60.0
integrity=sha512-9bW6zvX/m0lEbgTKJ6YppOKx8H3VOPBMOCFh2irXFOT4BbHgrx5hPjwJYLT40Lu+4qtD36qKc/Hn56StUW57IA==

cache=${MERU_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/meru}
. "$(dirname "$0")/../cmake/npm-source.sh"
npm_source get-playwright-core.sh playwright-core "$version" "$integrity" . \
  "$cache/playwright-core-$version" package.json index.js
