#!/usr/bin/env bash
# Builds the load benchmark (Release) in build-bench/ and runs it: the
# program's own work on the demo site's large album and on a 10 MB page,
# each step against its library floor, the whole against a Python scraper,
# and the worst hostile 2 MB page found for each scan. Then the real program
# under Xvfb, pinged as a window manager pings it while a page goes in.
#   KORVANI_BENCH_REPS=15              runs per step (medians)
#   KORVANI_BENCH_BASELINE_TIMEOUT=60  seconds before Python is stopped
#   KORVANI_BENCH_QUICK=1              do not run Python on the hostile pages
#   KORVANI_BENCH_PING_RUNS=5          program runs per page for the pings (0: none)
# Exit status 1 when a goal is missed.
set -euo pipefail
cd "$(dirname "$0")/.."
KORVANI_EXTRA_PACKAGES="python3 python3-xlib xvfb xauth" ./scripts/install-deps.sh
build=build-bench # the benchmark preset's folder
jobs=${KORVANI_JOBS:-2}
ping_runs=${KORVANI_BENCH_PING_RUNS:-5}

cmake --preset benchmark >/dev/null
# The preset builds the benchmark, the program and the demo site.
cmake --build --preset benchmark -j "$jobs"

echo "Machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores; $(python3 --version 2>&1)"
echo "Load running now: $(cut -d' ' -f1-3 /proc/loadavg) (other work on the machine skews the figures)"
status=0
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/korvani-bench" || status=$?
if [[ $ping_runs -gt 0 ]]; then
  # Debian's python3-xlib, whatever python3 comes first on the PATH.
  ping_status=0
  xvfb-run -a -s "-screen 0 1280x1024x24" /usr/bin/python3 bench/ping_during_load.py \
    "$build/korvani" "$build/demo/korvani-demo-site" --runs "$ping_runs" || ping_status=$?
  [[ $ping_status -gt $status ]] && status=$ping_status
fi
exit "$status"
