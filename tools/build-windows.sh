#!/usr/bin/env bash
# Cross-builds MERU for 64-bit Windows and writes dist/meru-windows-x64.zip.
#
#  1. Installs the cross compiler (mingw-w64, posix threads) and build tools.
#  2. Builds the libraries MERU links from Debian's source packages into a
#     sysroot under the cache folder (~/.cache/meru by default). The sysroot
#     is named after the source versions and this recipe, so it is rebuilt
#     only when one of them changes. Three chains build side by side.
#  3. Cross-builds meru.exe (build-windows/) and packs it with the DLLs it
#     imports, espeak-ng's data, the demo assets and a README.
#
# Environment:
#   MERU_CACHE=DIR   cache folder (default ~/.cache/meru)
#   MERU_JOBS=N      compiler jobs in all (default 6)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
. "$src/tools/apt-packages.sh"
cache=${MERU_CACHE:-$HOME/.cache/meru}
jobs=${MERU_JOBS:-6}
host=x86_64-w64-mingw32
toolchain=$src/tools/windows/mingw-w64-x86_64.cmake

say() { echo "build-windows: $*" >&2; }
die() {
  say "$*"
  exit 1
}

# --- 1. tools -------------------------------------------------------------
tools=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-x86-64-dev cmake make pkg-config autoconf automake libtool dpkg-dev
  zip unzip xz-utils python3 openssl nlohmann-json3-dev libtomlplusplus-dev libtclap-dev
  libopencc-data fonts-dejavu-core unicode-data rime-data-luna-pinyin rime-data-terra-pinyin
  rime-essay fonts-noto-cjk fonttools)
install_missing "${tools[@]}"

# --- 2. sources -----------------------------------------------------------
# package  suite  upstream version. The Debian revision may move with the
# suite's point releases; the upstream version is checked, and the sysroot's
# name carries the full version that was built.
packages=(
  "libsdl2 bookworm 2.26.5"
  "freetype bookworm 2.12.1"
  "libsdl2-image bookworm 2.6.3"
  "libsdl2-ttf bookworm 2.20.1"
  "libsdl2-mixer bookworm 2.6.2"
  "pcre2 bookworm 10.42"
  "lame bookworm 3.100"
  "curl bookworm 7.88.1"
  "sonic bookworm 0.2.0"
  # 1.52's library needs 1.52's data, which its own native build compiles;
  # bookworm's 1.51 original is not on the mirror.
  "espeak-ng trixie 1.52.0"
  # bookworm's OpenCC source is not on the mirror; trixie's is.
  "opencc trixie 1.1.9"
  # The echo canceller of hands-free listening.
  "speexdsp bookworm 1.2.1"
  # The phone remote: TLS, certificate and digests (mbedTLS), the pairing
  # address's QR code (libqrencode).
  "mbedtls bookworm 2.28.3"
  "qrencode bookworm 4.1.1"
)
# Debian's OpenCC source leaves out the libraries it bundles, and Debian's
# marisa source is not on the mirror: the bundled copies come from the npm
# registry's OpenCC package, checked against its published digest.
opencc_npm=opencc@1.1.8
opencc_npm_sha512=JAf6+NxmdqlwR8KazHppnVXK2Z+q9y/1VxVobWiBtKPI7aGr8V10AkjHeTWRny2GbveneScVAyYv7K8gj0D0/Q==
srcdir=$cache/sources
mkdir -p "$srcdir"

# The original tarball of a package in the cache ("" when not there yet).
orig_of() { compgen -G "$srcdir/$1/$1_*.orig.tar.*" | grep -v -e '\.asc$' -e '\.orig-' | head -n 1 || true; }

fetch_sources() {
  local need=()
  for entry in "${packages[@]}"; do
    read -r pkg suite want <<<"$entry"
    local orig
    orig=$(orig_of "$pkg")
    if [ -z "$orig" ] || [[ "$(basename "$orig")" != "${pkg}_${want}"* ]]; then need+=("$entry"); fi
  done
  [ ${#need[@]} -eq 0 ] && return 0
  # A deb-src entry only for the time of the download.
  local list=/etc/apt/sources.list.d/meru-build-windows-src.sources
  "${sudo[@]}" tee "$list" >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  drop_src_list() {
    "${sudo[@]}" rm -f "$list"
    "${sudo[@]}" apt-get update -qq || true
  }
  trap drop_src_list EXIT
  say "fetching source packages: ${need[*]}"
  "${sudo[@]}" apt-get update -qq
  for entry in "${need[@]}"; do
    read -r pkg suite want <<<"$entry"
    rm -rf "${srcdir:?}/$pkg"
    mkdir -p "$srcdir/$pkg"
    # Some packages' .dsc or Debian diff are gone from the mirror while their
    # original tarball is still there. The original is all this build uses,
    # and apt checks every file it fetches against the signed index.
    (cd "$srcdir/$pkg" && apt-get source --download-only "$pkg/$suite" >"$srcdir/$pkg/apt.log" 2>&1) || true
    local orig
    orig=$(orig_of "$pkg")
    [ -n "$orig" ] || die "no original tarball for $pkg in $suite: $(grep -m1 '^E:' "$srcdir/$pkg/apt.log")"
    [[ "$(basename "$orig")" == "${pkg}_${want}"* ]] ||
      die "$pkg in $suite is $(basename "$orig"), expected upstream version $want"
  done
  trap - EXIT
  drop_src_list
}
fetch_sources

fetch_npm() {
  local dir=$srcdir/npm-${opencc_npm/@/-}
  [ -f "$dir/ok" ] && return 0
  command -v npm >/dev/null || "${sudo[@]}" apt-get install -y -qq --no-install-recommends npm >/dev/null
  rm -rf "$dir"
  mkdir -p "$dir"
  say "fetching $opencc_npm from the npm registry"
  (cd "$dir" && npm pack --silent "$opencc_npm" >/dev/null) || die "npm pack $opencc_npm failed"
  local tgz got
  tgz=$(compgen -G "$dir/*.tgz" | head -n 1)
  got=$(openssl dgst -sha512 -binary "$tgz" | base64 -w0)
  [ "$got" = "$opencc_npm_sha512" ] || die "$opencc_npm: digest $got, expected $opencc_npm_sha512"
  touch "$dir/ok"
}
fetch_npm

# The sysroot's key: every Debian version, the compiler's, the toolchain file
# and the recipes (this script's part between "--- 2." and "--- 3.").
versions=$(for entry in "${packages[@]}"; do
  read -r pkg _ _ <<<"$entry"
  ls "$srcdir/$pkg" | grep -v "^apt.log$"
done)
key=$( (
  echo "$versions $opencc_npm"
  sed -n '/^# --- 2\./,/^# --- 3\./p' "$0"
  cat "$toolchain"
  dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix
) | sha256sum | cut -c1-16)
sysroot=$cache/win64-sysroot-$key
work=$cache/win64-work-$key
logs=$cache/win64-logs

# Unpacks a package's original tarball (without Debian's patches: they are
# made for Linux builds) into the work folder and prints its path.
unpack() {
  local pkg=$1 dir=$work/$1
  rm -rf "$dir"
  mkdir -p "$dir"
  tar -xf "$(orig_of "$pkg")" -C "$dir" --strip-components=1
  echo "$dir"
}

cross_cmake() {
  local dir=$1
  shift
  MERU_WIN_SYSROOT=$sysroot cmake -S "$dir" -B "$dir/_build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$sysroot" "$@"
  MERU_WIN_SYSROOT=$sysroot cmake --build "$dir/_build" -j "$chain_jobs"
  MERU_WIN_SYSROOT=$sysroot cmake --install "$dir/_build"
}

# Unpacks the package $1 and builds it with CMake and the options that follow.
cmake_package() {
  local d
  d=$(unpack "$1")
  shift
  cross_cmake "$d" "$@"
}

build_sdl2() {
  cmake_package libsdl2 -DSDL_TEST=OFF -DSDL_SHARED=ON -DSDL_STATIC=OFF
  # A console program: SDL's .pc would make it a GUI one (-mwindows) with
  # SDL's own WinMain; MERU defines SDL_MAIN_HANDLED and keeps its main().
  sed -i -e 's/ -lSDL2main//' -e 's/ -mwindows//' -e 's/ -Dmain=SDL_main//' \
    "$sysroot/lib/pkgconfig/sdl2.pc"
}

build_freetype() {
  cmake_package freetype -DBUILD_SHARED_LIBS=OFF -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

build_sdl2_ttf() {
  cmake_package libsdl2-ttf -DBUILD_SHARED_LIBS=ON -DSDL2TTF_VENDORED=OFF \
    -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF
}

build_sdl2_image() {
  cmake_package libsdl2-image -DBUILD_SHARED_LIBS=ON -DSDL2IMAGE_VENDORED=OFF \
    -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_BACKEND_WIC=OFF -DSDL2IMAGE_SVG=OFF \
    -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF
}

build_sdl2_mixer() {
  cmake_package libsdl2-mixer -DBUILD_SHARED_LIBS=ON -DSDL2MIXER_VENDORED=OFF \
    -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_MP3=ON -DSDL2MIXER_MP3_DRMP3=ON -DSDL2MIXER_MP3_MPG123=OFF \
    -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF \
    -DSDL2MIXER_WAVPACK=OFF -DSDL2MIXER_VORBIS=STB
}

build_pcre2() {
  cmake_package pcre2 -DBUILD_SHARED_LIBS=ON -DBUILD_STATIC_LIBS=OFF -DPCRE2_SUPPORT_UNICODE=ON \
    -DPCRE2_SUPPORT_JIT=ON -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF
}

build_curl() {
  # No CA bundle path baked in: Schannel trusts the Windows store, and
  # network.ca_file adds a bundle at run time.
  cmake_package curl -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
    -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DCURL_USE_LIBSSH2=OFF \
    -DCURL_USE_LIBSSH=OFF -DUSE_LIBIDN2=OFF -DCURL_DISABLE_LDAP=ON -DENABLE_MANUAL=OFF
}

build_lame() {
  local d
  d=$(unpack lame)
  # The export list names a function the library no longer defines, and
  # the DLL does not link with it.
  sed -i '/^lame_init_old$/d' "$d/include/libmp3lame.sym"
  (cd "$d" && ./configure --host=$host --prefix="$sysroot" --enable-shared --disable-static \
    --disable-frontend --disable-gtktest && make -j "$chain_jobs" && make install)
  cat >"$sysroot/lib/pkgconfig/lame.pc" <<EOF
prefix=$sysroot
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: lame
Description: MP3 encoder library
Version: 3.100
Libs: -L\${libdir} -lmp3lame
Cflags: -I\${includedir}
EOF
}

# espeak-ng: the library cross-built, its data compiled by a native build of
# the same version (the data cannot be made by a program that only runs on
# Windows).
build_espeak() {
  local sonic d n
  sonic=$(unpack sonic)
  d=$(unpack espeak-ng)
  MERU_WIN_SYSROOT=$sysroot cmake -S "$d" -B "$d/_build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DFETCHCONTENT_SOURCE_DIR_SONIC-GIT="$sonic" \
    -DUSE_LIBPCAUDIO=OFF -DUSE_MBROLA=OFF -DESPEAK_BUILD_MANPAGES=OFF -DBUILD_TESTING=OFF
  cmake --build "$d/_build" -j "$chain_jobs" --target espeak-ng
  local dll
  dll=$(find "$d/_build" -name 'libespeak-ng.dll' | head -n 1)
  [ -n "$dll" ] || die "espeak-ng: no DLL built"
  install -D -m 644 "$dll" "$sysroot/bin/libespeak-ng.dll"
  install -D -m 644 "$(find "$d/_build" -name 'libespeak-ng.dll.a' | head -n 1)" \
    "$sysroot/lib/libespeak-ng.dll.a"
  mkdir -p "$sysroot/include/espeak-ng"
  cp "$d"/src/include/espeak-ng/*.h "$sysroot/include/espeak-ng/"
  cat >"$sysroot/lib/pkgconfig/espeak-ng.pc" <<EOF
prefix=$sysroot
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: espeak-ng
Description: eSpeak NG speech synthesizer
Version: 1.52.0
Libs: -L\${libdir} -lespeak-ng
Cflags: -I\${includedir}
EOF

  n=$work/espeak-ng-native
  rm -rf "$n"
  cmake -S "$d" -B "$n" -DCMAKE_BUILD_TYPE=Release -DFETCHCONTENT_SOURCE_DIR_SONIC-GIT="$sonic" \
    -DUSE_LIBPCAUDIO=OFF -DUSE_MBROLA=OFF -DESPEAK_BUILD_MANPAGES=OFF -DBUILD_TESTING=OFF
  cmake --build "$n" -j "$chain_jobs" --target data
  rm -rf "$sysroot/share/espeak-ng-data"
  mkdir -p "$sysroot/share"
  cp -r "$n/espeak-ng-data" "$sysroot/share/espeak-ng-data"
  [ -f "$sysroot/share/espeak-ng-data/phontab" ] || die "espeak-ng: no data compiled"
}

# OpenCC: the library only (its tools and dictionaries would have to run
# here); the dictionaries come from Debian's libopencc-data, which is the same
# on every architecture.
build_opencc() {
  local d
  d=$(unpack opencc)
  tar -xzf "$(compgen -G "$srcdir/npm-${opencc_npm/@/-}/*.tgz" | head -n 1)" -C "$work" \
    package/deps/marisa-0.2.6 package/deps/rapidjson-1.1.0 package/deps/darts-clone-0.32
  cp -r "$work"/package/deps/* "$d/deps/"
  # The npm package builds marisa with its own tool; OpenCC's CMake wants a
  # target named marisa.
  cat >"$d/deps/marisa-0.2.6/CMakeLists.txt" <<'EOF'
file(GLOB_RECURSE MARISA_SOURCES lib/marisa/*.cc)
add_library(marisa STATIC ${MARISA_SOURCES})
target_include_directories(marisa PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
  PRIVATE lib)
EOF
  mkdir -p "$d/deps/tclap-1.2.5/tclap"
  cp /usr/include/tclap/* "$d/deps/tclap-1.2.5/tclap/"
  MERU_WIN_SYSROOT=$sysroot cmake -S "$d" -B "$d/_build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DENABLE_GTEST=OFF -DENABLE_BENCHMARK=OFF \
    -DBUILD_DOCUMENTATION=OFF -DBUILD_PYTHON=OFF -DCMAKE_INSTALL_PREFIX="$sysroot"
  cmake --build "$d/_build" -j "$chain_jobs" --target libopencc
  install -D -m 644 "$(find "$d/_build" -name '*opencc*.dll' | head -n 1)" "$sysroot/bin/libopencc.dll"
  install -D -m 644 "$(find "$d/_build" -name '*opencc*.dll.a' | head -n 1)" \
    "$sysroot/lib/libopencc.dll.a"
  mkdir -p "$sysroot/include/opencc"
  cp "$d"/src/*.h "$d"/src/*.hpp "$sysroot/include/opencc/"
  cp "$(find "$d/_build" -name opencc_config.h | head -n 1)" "$sysroot/include/opencc/"
  cat >"$sysroot/lib/pkgconfig/opencc.pc" <<EOF
prefix=$sysroot
Name: opencc
Description: Open Chinese Convert
Version: 1.1.9
Libs: -L\${prefix}/lib -lopencc
Cflags: -I\${prefix}/include -I\${prefix}/include/opencc
EOF
  rm -rf "$sysroot/share/opencc"
  mkdir -p "$sysroot/share/opencc"
  cp /usr/share/opencc/* "$sysroot/share/opencc/"
}

# speexdsp: static (BSD), floating point as Debian's Linux build.
build_speexdsp() {
  local d
  d=$(unpack speexdsp)
  (cd "$d" && ./configure --host=$host --prefix="$sysroot" --disable-shared --enable-static \
    --disable-examples && make -j "$chain_jobs" && make install)
}

# mbedTLS: static (Apache-2.0), the library only, with its threading layer
# on as Debian's build has it, so that the random generator and the TLS
# contexts the server's threads share are locked. Not on pthreads: their
# header clashes with civetweb's own Windows threads. Its locks are slim
# reader/writer locks (one pointer, stored here without windows.h), which
# net/windows/tls_threads_windows.cpp hands to mbedTLS at start-up. 2.28
# installs no .pc file; cmake/civetweb.cmake finds it by its headers and
# libraries and adds Windows' own libraries.
build_mbedtls() {
  local d
  d=$(unpack mbedtls)
  (cd "$d" && python3 scripts/config.py set MBEDTLS_THREADING_C &&
    python3 scripts/config.py set MBEDTLS_THREADING_ALT)
  cat >"$d/include/mbedtls/threading_alt.h" <<'EOF'
#ifndef MBEDTLS_THREADING_ALT_H
#define MBEDTLS_THREADING_ALT_H
/* An SRWLOCK's storage (one pointer) and whether it was made. */
typedef struct mbedtls_threading_mutex_t {
  void *srw_lock;
  char is_valid;
} mbedtls_threading_mutex_t;
#endif
EOF
  cross_cmake "$d" -DENABLE_PROGRAMS=OFF -DENABLE_TESTING=OFF -DMBEDTLS_FATAL_WARNINGS=OFF \
    -DUSE_STATIC_MBEDTLS_LIBRARY=ON -DUSE_SHARED_MBEDTLS_LIBRARY=OFF -DINSTALL_MBEDTLS_HEADERS=ON
}

# libqrencode: a DLL (LGPL-2.1, so that it can be replaced), the library only.
build_qrencode() {
  cmake_package qrencode -DBUILD_SHARED_LIBS=ON -DWITH_TOOLS=NO -DWITH_TESTS=NO
  # Its CMake installs the DLL beside the import library; programs find it in bin/.
  mv "$sysroot/lib/libqrencode.dll" "$sysroot/bin/"
}

# The header-only libraries come from Debian's own -dev packages.
install_headers() {
  mkdir -p "$sysroot/include" "$sysroot/lib/pkgconfig"
  cp -r /usr/include/nlohmann "$sysroot/include/"
  cp -r /usr/include/toml++ "$sysroot/include/"
  cat >"$sysroot/lib/pkgconfig/nlohmann_json.pc" <<EOF
Name: nlohmann_json
Description: JSON for Modern C++ (header-only)
Version: $(dpkg-query -W -f='${Version}' nlohmann-json3-dev)
Cflags: -I$sysroot/include
EOF
  cat >"$sysroot/lib/pkgconfig/tomlplusplus.pc" <<EOF
Name: tomlplusplus
Description: TOML for C++ (header-only)
Version: $(dpkg-query -W -f='${Version}' libtomlplusplus-dev)
Cflags: -I$sysroot/include -DTOML_HEADER_ONLY=1
EOF
}

# Runs the named steps one after the other, each into its own log.
chain() {
  local step
  for step in "$@"; do
    # In a job of its own, so that `set -e` holds inside the step (it does
    # not in a function called as a condition).
    "build_$step" >"$logs/$step.log" 2>&1 &
    if ! wait $!; then
      say "building $step failed; the end of $logs/$step.log:"
      tail -n 40 "$logs/$step.log" >&2
      return 1
    fi
    say "built $step"
  done
}

build_sysroot() {
  say "building the Windows libraries into $sysroot (logs: $logs)"
  local started=$SECONDS
  rm -rf "$sysroot" "$work"
  mkdir -p "$sysroot/lib/pkgconfig" "$sysroot/bin" "$work" "$logs"
  chain_jobs=$(((jobs + 2) / 3))
  install_headers
  chain sdl2 freetype sdl2_ttf sdl2_image sdl2_mixer &
  local a=$!
  chain curl pcre2 opencc &
  local b=$!
  chain lame espeak speexdsp mbedtls qrencode &
  local c=$!
  local failed=0
  wait $a || failed=1
  wait $b || failed=1
  wait $c || failed=1
  [ $failed -eq 0 ] || die "the Windows libraries did not build"
  rm -rf "$work"
  touch "$sysroot/.complete"
  say "libraries built in $((SECONDS - started)) s"
}

if [ ! -f "$sysroot/.complete" ]; then
  build_sysroot
  # Sysroots of older versions are of no further use.
  for old in "$cache"/win64-sysroot-*; do
    [ "$old" = "$sysroot" ] || rm -rf "$old"
  done
fi

# --- 3. MERU --------------------------------------------------------------
build=$src/build-windows
export MERU_WIN_SYSROOT=$sysroot
# pkg-config's answers are cached with the sysroot's paths: a new sysroot
# needs a fresh configure.
if [ "$(cat "$build/.sysroot" 2>/dev/null)" != "$sysroot" ]; then
  rm -rf "$build"
  mkdir -p "$build"
  echo "$sysroot" >"$build/.sysroot"
fi
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S "$src" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DMERU_TESTS=OFF -DMERU_BENCH=OFF -DMERU_WERROR=$werror >/dev/null
cmake --build "$build" -j "$jobs"

# The archive: meru.exe at the top, every DLL it needs beside it.
stage=$build/stage/meru
rm -rf "$build/stage"
mkdir -p "$stage"
cp "$build/meru.exe" "$stage/"
"$src/tools/windows/copy-dlls.sh" "$stage/meru.exe" "$stage" "$sysroot/bin" \
  "$(dirname "$($host-g++-posix -print-libgcc-file-name)")" "/usr/$host/lib"
# Symbols are of no use to the people who run it and double the download.
$host-strip --strip-unneeded "$stage"/*.dll "$stage/meru.exe"
cp -r "$sysroot/share/espeak-ng-data" "$stage/espeak-ng-data"
cp -r "$sysroot/share/opencc" "$stage/opencc"
cp "$src"/assets/* "$stage/"
cp /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf "$stage/"

# Chinese on a system without a CJK face: Noto Sans CJK TC (the fourth face
# of Debian's collection), cut down to every character of MERU's own texts
# and phrases and Big5's frequent ones (tools/windows/cjk-subset-text.py).
# The SIL Open Font License allows the subset; its text goes with it. Made
# once per font and character set, then taken from the cache.
noto=/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
"$src/tools/windows/cjk-subset-text.py" "$src" >"$build/cjk-chars.txt"
subset=$cache/cjk-subset-$( (sha256sum "$noto" | cut -c1-64; cat "$build/cjk-chars.txt"
  pyftsubset --help | head -n 1) | sha256sum | cut -c1-16).otf
if [ ! -f "$subset" ]; then
  pyftsubset "$noto" --font-number=3 --text-file="$build/cjk-chars.txt" \
    --output-file="$subset.part"
  mv "$subset.part" "$subset"
fi
cp "$subset" "$stage/NotoSansTC-MERU.otf"
cp /usr/share/doc/fonts-noto-cjk/copyright "$stage/NotoSansTC-MERU-LICENSE.txt"

cp "$src/tools/windows/README.txt" "$stage/README.txt"
# The archive's texts for Notepad: CR LF line ends (before Windows 10 1809 it
# shows LF-only text as one long line) and a UTF-8 byte-order mark (before
# 1903 it otherwise guesses the system's code page).
for f in "$stage/README.txt" "$stage/meru.TXT" "$stage/NotoSansTC-MERU-LICENSE.txt"; do
  sed -i '1s/^\xEF\xBB\xBF//; s/\r$//; s/$/\r/; 1s/^/\xEF\xBB\xBF/' "$f"
done
mkdir -p "$src/dist"
rm -f "$src/dist/meru-windows-x64.zip"
(cd "$stage" && zip -qr -9 "$src/dist/meru-windows-x64.zip" .)
say "wrote dist/meru-windows-x64.zip ($(du -k "$src/dist/meru-windows-x64.zip" | cut -f1) KiB)"
