#!/usr/bin/env bash
# Builds the whole program and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer (g++) in build-asan/ and runs every test there.
# Qt, WebEngine and Chromium's helper processes are not instrumented; leaks in
# libraries that are not ours are listed in scripts/lsan.supp.
#   scripts/sanitize.sh [extra ctest arguments, e.g. -R tst_pagerequest]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
./scripts/install-deps.sh build test
build=build-asan # the sanitizers preset's folder
jobs=${KORVANI_JOBS:-2}

cmake --preset sanitizers >/dev/null
cmake --build --preset sanitizers -j "$jobs"

# Chromium's helper processes are separate, uninstrumented binaries; the
# sanitizer runtime only lives in ours. Chromium inside WebEngineCore frees
# some objects through a base class of another size, which ASan reports as
# new-delete-type-mismatch on every page teardown: that check is off.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_odr_violation=0:new_delete_type_mismatch=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
cd "$build"
status=0
ctest --output-on-failure -LE '^program$' "$@" || status=$?
# LeakSanitizer sometimes crashes in its own thread tracer ("Tracer caught
# signal 11") at the exit of a real korvani process, whose web engine has
# dozens of threads; that is no finding about our code. So each test that
# starts the program writes the sanitizers' reports to files of its own, and
# runs again (at most twice more) only when it failed and those reports hold
# that crash and no finding; any other failure stands at once. The same code
# runs in-process in the tests above, which get no second try.
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
mapfile -t program_tests < <(ctest -N -L '^program$' "$@" | sed -n 's/^ *Test *#[0-9]*: //p')
for test in "${program_tests[@]}"; do
  for try in 1 2 3; do
    rm -rf "${reports:?}"/*
    if ASAN_OPTIONS="$ASAN_OPTIONS:log_path=$reports/asan" \
        ctest --output-on-failure "$@" -R "^${test}\$"; then
      break
    fi
    cat "$reports"/asan.* 2>/dev/null || true
    if ((try < 3)) && grep -qs 'Tracer caught signal' "$reports"/asan.* &&
        ! grep -qsE 'ERROR: (AddressSanitizer|LeakSanitizer: detected)|runtime error' "$reports"/asan.*; then
      echo "sanitize: $test: LeakSanitizer's tracer crashed at a program's exit; running it again" >&2
      continue
    fi
    status=1
    break
  done
done
exit $status
