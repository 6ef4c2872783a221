#!/usr/bin/env bash
# Installs what the tests need, builds, and runs the whole test suite (CTest).
# Every test that needs a display starts an X server of its own (Xvfb).
# In CI (CI=true) warnings are errors.
set -euo pipefail
src=$(cd "$(dirname "$0")" && pwd)
"$src/tools/install-deps.sh" --test
jobs=$(nproc)
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON

cmake -S "$src" -B "$src/build" -DCMAKE_BUILD_TYPE=Release -DMERU_WERROR=$werror >/dev/null
cmake --build "$src/build" -j "$jobs"
cd "$src/build"
ctest --output-on-failure -j "$jobs"
