#!/usr/bin/env bash
# Makes the Debian package dist/meru_VERSION_ARCH.deb: installs what is
# missing, builds MERU in Release (build-deb/) and has CPack package the
# installed tree, its Depends computed from the binary's libraries
# (dpkg-shlibdeps). Install it with `sudo apt install ./dist/meru_*.deb`.
#
#   tools/make-deb.sh                      build in build-deb/, write to dist/
#   tools/make-deb.sh --build DIR          package the configured, built tree DIR
#   tools/make-deb.sh --out DIR            write the package to DIR
# The path of the package is the last line printed.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=""
out="$src/dist"
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "usage: tools/make-deb.sh [--build DIR] [--out DIR]" >&2; exit 2 ;;
  esac
done
"$src/tools/install-deps.sh" --package

if [ -z "$build" ]; then
  build="$src/build-deb"
  # Debian's hardening flags, all of them (bind now too), as its own
  # packages are built.
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMERU_TESTS=OFF -DMERU_BENCH=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
  cmake --build "$build" -j "$(nproc)"
fi

# CPack works in a folder of its own, so packaging a tree the tests use
# leaves that tree as it was.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log") || {
  cat "$work/cpack.log" >&2
  exit 1
}
debs=("$work"/meru_*.deb)
[ -f "${debs[0]}" ] || { echo "make-deb: CPack wrote no package (see above)" >&2; exit 1; }
mkdir -p "$out"
cp "${debs[0]}" "$out/"
echo "$(cd "$out" && pwd)/$(basename "${debs[0]}")"
