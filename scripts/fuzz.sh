#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/ and runs each for a bounded time
# from the seeds in fuzz/corpus/. Fails on any crash, sanitizer report,
# mismatch or time-out; the input that caused it is left in build-fuzz/artifacts/.
#   KORVANI_FUZZ_SECONDS=30   time per target
#   scripts/fuzz.sh [target ...]   (text_between decode_bytes scan_page)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
KORVANI_EXTRA_PACKAGES="clang-14 libclang-rt-14-dev" ./scripts/install-deps.sh
build=build-fuzz # the fuzzing preset's folder
seconds=${KORVANI_FUZZ_SECONDS:-30}
jobs=${KORVANI_JOBS:-2}
targets=("$@")
[[ ${#targets[@]} -eq 0 ]] && targets=(text_between decode_bytes scan_page)

cmake --preset fuzzing >/dev/null
cmake --build --preset fuzzing -j "$jobs" --target "${targets[@]/#/fuzz_}" write_hostile_seeds
# Generated seeds beside the repository's: hostile pages for the scans.
"$build/fuzz/write_hostile_seeds" "$build/seeds/scan_page"

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
mkdir -p "$build/artifacts"
status=0
for target in "${targets[@]}"; do
  # New inputs go to the build folder; the seeds in the repository stay as they are.
  work="$build/corpus/$target"
  mkdir -p "$work" "$build/seeds/$target"
  echo "== fuzz_$target: ${seconds}s"
  if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -max_len=8192 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" "$work" "$root/fuzz/corpus/$target" "$build/seeds/$target" \
       >"$build/fuzz_$target.log" 2>&1; then
    echo "fuzz_$target FAILED; see $build/fuzz_$target.log"
    tail -40 "$build/fuzz_$target.log"
    status=1
  else
    grep -E "stat::number_of_executed_units|cov:" "$build/fuzz_$target.log" | tail -2
  fi
done
exit $status
