#!/usr/bin/env bash
# Korvani's cold start against a bare web window, side by side in one run
# under Xvfb (bench/coldstart.py): exec -> window viewable, exec -> the first
# episode's player page requested, PSS of the process tree while it plays,
# eleven alternating runs after an untimed round, medians with each side's
# spread. The goals: at most 1.05x, 1.15x and 1.05x the
# bare window. Exit status 1 when a goal is missed, 2 when a run failed.
#   KORVANI_BUILD=build           the build folder holding korvani,
#                                 korvani-bare-window and the demo site
#   KORVANI_COLDSTART_RUNS=11     timed runs of each program
#   KORVANI_COLDSTART_JSON=FILE   also write every run's figures there
#   KORVANI_COLDSTART_BEFORE=DIR  a build folder of an earlier version: its
#                                 korvani runs in turn with the others
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KORVANI_BUILD:-build}
runs=${KORVANI_COLDSTART_RUNS:-11}
for program in korvani korvani-window korvani-bare-window demo/korvani-demo-site; do
  [ -x "$build/$program" ] || { echo "no $build/$program: build the default targets first" >&2; exit 2; }
done
KORVANI_EXTRA_PACKAGES="python3 python3-xlib xvfb xauth" ./scripts/install-deps.sh >/dev/null

echo "Load running now: $(cut -d' ' -f1-3 /proc/loadavg) (other work on the machine skews the figures)"
# Debian's python3-xlib, whatever python3 comes first on the PATH.
exec xvfb-run -a -s "-screen 0 1280x1024x24" /usr/bin/python3 bench/coldstart.py "$build" --runs "$runs" \
  ${KORVANI_COLDSTART_JSON:+--json "$KORVANI_COLDSTART_JSON"} \
  ${KORVANI_COLDSTART_BEFORE:+--before "$KORVANI_COLDSTART_BEFORE"}
