#!/usr/bin/env bash
# Installs what the tests need, builds, and runs the whole test suite (CTest).
# Every test that needs a display starts an X server of its own (Xvfb).
# Then the quality gates: the tests once more under AddressSanitizer,
# UndefinedBehaviorSanitizer and LeakSanitizer (build-asan/), and in CI the
# format check and every fuzz target for a bounded time.
#
# In CI (CI=true) warnings are errors, the format check fails the run and the
# fuzzers run 30 s each. Environment, for local runs:
#   MERU_ASAN=0            skip the sanitizer run
#   MERU_ASAN_E2E=0        run only the unit tests under the sanitizers
#   MERU_FUZZ_SECONDS=N    run every fuzz target N seconds (CI: 30)
set -euo pipefail
src=$(cd "$(dirname "$0")" && pwd)
"$src/tools/install-deps.sh" --test
jobs=$(nproc)
ci=false
[ "${CI:-}" = "true" ] && ci=true
werror=OFF
$ci && werror=ON

# Formatting first: it takes a second and needs no build.
if $ci; then
  "$src/tools/check-format.sh"
elif ! "$src/tools/check-format.sh" >/dev/null 2>&1; then
  echo "test.sh: warning: the tree is not clang-formatted (tools/check-format.sh shows where)" >&2
fi

cd "$src"
cmake --preset release -DMERU_WERROR=$werror >/dev/null
cmake --build "$src/build" -j "$jobs"
(cd "$src/build" && ctest --output-on-failure -j "$jobs")

if [ "${MERU_ASAN:-1}" != "0" ]; then
  # -O1 keeps the instrumented tests quick and their stacks readable. Warnings
  # are checked by the build above; GCC's sanitizer instrumentation gives false
  # positives of its own, so they do not fail this build.
  cmake --preset asan >/dev/null
  # The end-to-end tests feed the real binary the outside input (com.txt,
  # the serial port, web pages, recognition answers), so they run here too.
  select=()
  target=()
  if [ "${MERU_ASAN_E2E:-1}" = "0" ]; then
    select=(-E '^e2e_')
    target=(--target unit_tests)
  fi
  cmake --build "$src/build-asan" -j "$jobs" "${target[@]}"
  # Any report ends the process with a failure and a stack. Reports go to
  # files, because the end-to-end tests keep the program's standard error to
  # themselves, and a tool they start may fail unseen: every report found
  # there fails the run, whatever the tests said.
  reports="$src/build-asan/sanitizer-reports"
  rm -rf "$reports"
  mkdir -p "$reports"
  export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:print_stacktrace=1:strict_string_checks=1:check_initialization_order=1:detect_stack_use_after_return=1:log_path=$reports/asan"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
  export LSAN_OPTIONS="suppressions=$src/tests/lsan.supp:print_suppressions=0"
  rc=0
  (cd "$src/build-asan" && ctest --output-on-failure -j "$jobs" "${select[@]}") || rc=$?
  unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS
  if [ -n "$(ls -A "$reports")" ]; then
    for f in "$reports"/*; do
      echo "=== sanitizer report $(basename "$f")" >&2
      cat "$f" >&2
    done
    rc=1
  fi
  [ "$rc" -eq 0 ] || { echo "test.sh: the sanitizer run failed" >&2; exit 1; }
fi

fuzz_seconds=${MERU_FUZZ_SECONDS:-}
$ci && fuzz_seconds=${fuzz_seconds:-30}
if [ -n "$fuzz_seconds" ]; then
  "$src/tools/fuzz.sh" "$fuzz_seconds"
fi
