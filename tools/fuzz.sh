#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, build-fuzz/) and runs each for a
# bounded time, starting from a copy of its seeds in fuzz/corpus/NAME/ so the
# repository is never modified, and from the files of the tree that the
# target names as seeds (build-fuzz/fuzz/seeds/NAME/, read only). A crash, a time-out, a leak or running out of
# memory fails the run; the input that did it is kept in
# build-fuzz/artifacts/NAME/. Prints, per target, executions per second and
# total executions.
#
#   tools/fuzz.sh [SECONDS] [NAME...]     default 30 s each, every target
#
# Environment: MERU_FUZZ_KEEP_CORPUS=DIR keeps each grown corpus in DIR/NAME
# (feed it back with `cp DIR/NAME/* fuzz/corpus/NAME/` when worth keeping).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
shift || true
build="$src/build-fuzz"
jobs=$(nproc)

command -v clang++ >/dev/null || { echo "fuzz: clang++ is missing (tools/install-deps.sh --test)" >&2; exit 1; }
CC=clang CXX=clang++ cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMERU_FUZZ=ON -DMERU_TESTS=OFF -DMERU_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_targets

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in "$src"/fuzz/*_fuzz.cpp; do
    n=$(basename "$f" .cpp)
    names+=("${n%_fuzz}")
  done
fi
# Targets whose reader is not in the tree yet (fuzz/CMakeLists.txt): "NAME HEADER...".
declare -A waiting=()
while read -r n headers; do
  [ -n "$n" ] && waiting[$n]=$headers
done <"$build/fuzz/skipped.txt"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:print_stacktrace=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"

failed=()
summary=()
for name in "${names[@]}"; do
  bin="$build/fuzz/$name"
  if [ -n "${waiting[$name]:-}" ]; then
    echo "fuzz: warning: $name left out: ${waiting[$name]} not in the tree yet" >&2
    summary+=("$(printf '%-16s left out (needs %s)' "$name" "${waiting[$name]}")")
    continue
  fi
  [ -x "$bin" ] || { echo "fuzz: no target $name" >&2; failed+=("$name"); continue; }
  corpus="$work/corpus/$name"
  mkdir -p "$corpus"
  # New inputs go to the first folder; the tree's own seeds are only read.
  seeds=("$corpus")
  [ -d "$build/fuzz/seeds/$name" ] && seeds+=("$build/fuzz/seeds/$name")
  if [ -d "$src/fuzz/corpus/$name" ]; then
    cp -r "$src/fuzz/corpus/$name/." "$corpus/"
  elif [ ${#seeds[@]} -eq 1 ]; then
    echo "fuzz: warning: $name has no seeds in fuzz/corpus/$name/" >&2
  fi
  artifacts="$build/artifacts/$name"
  mkdir -p "$artifacts"
  dict=()
  [ -f "$src/fuzz/$name.dict" ] && dict=(-dict="$src/fuzz/$name.dict")
  log="$work/$name.log"
  echo "fuzz: $name for ${seconds} s"
  rc=0
  "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "${dict[@]}" "${seeds[@]}" >"$log" 2>&1 || rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^#[0-9]*[[:space:]]*DONE.* exec\/s: \([0-9]*\).*/\1/p' "$log" | tail -n 1)
  if [ "$rc" -ne 0 ] || [ -z "$execs" ]; then
    echo "fuzz: $name FAILED (exit $rc); the last lines of its log:" >&2
    tail -n 60 "$log" >&2
    echo "fuzz: inputs kept in $artifacts/ (replay: $bin FILE)" >&2
    failed+=("$name")
    summary+=("$(printf '%-16s FAILED' "$name")")
  else
    summary+=("$(printf '%-16s %10s exec/s %12s executions' "$name" "${rate:-?}" "$execs")")
  fi
  if [ -n "${MERU_FUZZ_KEEP_CORPUS:-}" ]; then
    mkdir -p "$MERU_FUZZ_KEEP_CORPUS/$name"
    cp -r "$corpus/." "$MERU_FUZZ_KEEP_CORPUS/$name/"
  fi
done

echo "fuzz: results (${seconds} s each)"
printf '  %s\n' "${summary[@]}"
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
