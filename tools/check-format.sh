#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format makes of it
# with the committed .clang-format, and shows the difference. Other versions
# of clang-format format differently, so the check insists on version 14.
#
#   tools/check-format.sh          check
#   tools/check-format.sh --fix    reformat the files in place
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
cd "$src"

fmt=$(command -v clang-format-14 || command -v clang-format || true)
[ -n "$fmt" ] || { echo "check-format: clang-format 14 is missing (tools/install-deps.sh --test)" >&2; exit 1; }
version=$("$fmt" --version | sed -n 's/.*version \([0-9]*\)\..*/\1/p')
if [ "$version" != "14" ]; then
  echo "check-format: $fmt is version ${version:-unknown}; the tree is formatted with clang-format 14" >&2
  exit 1
fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.cc' '*.h' '*.hpp')
else
  mapfile -t files < <(find . -path ./build\* -prune -o -type f \( -name '*.cpp' -o -name '*.cc' \
    -o -name '*.h' -o -name '*.hpp' \) -print | sed 's|^\./||' | sort)
fi

if [ "${1:-}" = "--fix" ]; then
  [ ${#files[@]} -eq 0 ] || "$fmt" -i --style=file "${files[@]}"
  exit 0
fi

bad=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue  # deleted but not yet committed
  if ! "$fmt" --style=file "$f" | cmp -s - "$f"; then
    bad+=("$f")
    "$fmt" --style=file "$f" | diff -u --label "$f" --label "$f (clang-format)" "$f" - | head -n 40 >&2 || true
  fi
done
if [ ${#bad[@]} -ne 0 ]; then
  echo "check-format: ${#bad[@]} file(s) not formatted: ${bad[*]}" >&2
  echo "check-format: run tools/check-format.sh --fix" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files formatted"
