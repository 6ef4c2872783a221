# Sourced by the scripts that fetch a library's source from the npm registry
# into the cache outside the source tree (get-whisper.sh, get-webrtc-vad.sh,
# tools/get-playwright-core.sh).
#
# npm_source SCRIPT PACKAGE VERSION INTEGRITY SUBDIR DEST FILE...
#   Prints DEST when it already holds every FILE. Otherwise fetches
#   PACKAGE@VERSION with npm, refuses a tarball whose SHA-512 is not the
#   pinned INTEGRITY (dist.integrity as the registry publishes it: "sha512-"
#   and the base64 of the digest), unpacks only SUBDIR of it (".": all of it) into DEST,
#   checks that every FILE is there, and prints DEST. SCRIPT names the caller
#   in messages. Needs npm, tar and coreutils.
npm_source() {
  local script=$1 package=$2 version=$3 integrity=$4 subdir=$5 dest=$6
  shift 6
  local f have=1
  for f in "$@"; do [ -f "$dest/$f" ] || have=0; done
  if [ "$have" = 1 ]; then
    echo "$dest"
    return 0
  fi

  local tool
  for tool in npm tar sha512sum; do
    command -v "$tool" >/dev/null || {
      echo "$script: $tool is missing (tools/install-deps.sh installs it)" >&2
      return 1
    }
  done

  mkdir -p "$(dirname "$dest")"
  local work
  work=$(mktemp -d "$(dirname "$dest")/.$package-fetch.XXXXXX")
  # The caller's EXIT trap would be replaced; the work folder goes on every
  # return path instead.
  (
    set -euo pipefail
    cd "$work"
    npm pack --silent "$package@$version" >/dev/null
    local tarball="$work/$package-$version.tgz"
    local want got
    # Compared in hex with coreutils alone.
    want=$(printf %s "${integrity#sha512-}" | base64 -d | od -An -v -tx1 | tr -d ' \n')
    got=$(sha512sum "$tarball" | cut -d' ' -f1)
    if [ "$got" != "$want" ]; then
      echo "$script: $package-$version.tgz has SHA-512 $got, expected $want ($integrity); refused" >&2
      exit 1
    fi
    mkdir "$work/tree"
    # SUBDIR "." is the whole package.
    local depth member=package
    depth=1
    if [ "$subdir" != . ]; then
      member="package/$subdir"
      depth=$(($(printf %s "$subdir" | tr -cd / | wc -c) + 2))
    fi
    tar -xzf "$tarball" -C "$work/tree" --strip-components="$depth" "$member"
    for f in "$@"; do
      [ -f "$work/tree/$f" ] || {
        echo "$script: the package has no $subdir/$f" >&2
        exit 1
      }
    done
    # Another build may have unpacked it meanwhile; either copy is the same.
    mv -T "$work/tree" "$dest" 2>/dev/null || [ -f "$dest/$1" ]
  ) || {
    rm -rf "$work"
    return 1
  }
  rm -rf "$work"
  echo "$dest"
}
