#!/usr/bin/env bash
# Builds the load benchmark (Release) in build-bench/ and runs it: the
# program's own work on the demo site's large album and on a 10 MB page,
# each step against its library floor, the whole against a Python scraper,
# and the worst hostile 2 MB page found for each scan.
#   KORVANI_BENCH_REPS=15              runs per step (medians)
#   KORVANI_BENCH_BASELINE_TIMEOUT=60  seconds before Python is stopped
#   KORVANI_BENCH_QUICK=1              do not run Python on the hostile pages
# Exit status 1 when a goal is missed.
set -euo pipefail
cd "$(dirname "$0")/.."
KORVANI_EXTRA_PACKAGES="python3" ./scripts/install-deps.sh
build=build-bench # the benchmark preset's folder
jobs=${KORVANI_JOBS:-2}

cmake --preset benchmark >/dev/null
cmake --build --preset benchmark -j "$jobs"

echo "Machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores; $(python3 --version 2>&1)"
echo "Load running now: $(cut -d' ' -f1-3 /proc/loadavg) (other work on the machine skews the figures)"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/korvani-bench"
