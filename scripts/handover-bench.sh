#!/usr/bin/env bash
# Hand-over to a running window, side by side in one run: `korvani ADDRESS`
# against `korvani-open ADDRESS`, median wall time and peak resident memory
# of each over the same number of runs, taken in turn. The goal: korvani at
# most 1.5 times korvani-open on both. Exit status 1 when it is missed.
#   KORVANI_BUILD=build        the build folder holding korvani and korvani-open
#   KORVANI_HANDOVER_REPS=30   runs of each
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KORVANI_BUILD:-build}
reps=${KORVANI_HANDOVER_REPS:-30}
for program in korvani korvani-handover korvani-window korvani-open; do
  [ -x "$build/$program" ] || { echo "no $build/$program: build korvani, korvani-handover, korvani-window and korvani-open first" >&2; exit 2; }
done

work=$(mktemp -d)
window_pid=
cleanup() {
  [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null && wait "$window_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 0700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 DBUS_SESSION_BUS_ADDRESS=disabled:
# Nothing answers there: the window fetches nothing while it is measured.
export http_proxy=http://127.0.0.1:1
address=http://www.videosite.example/albumplay/FgpMiUUsazU.html

"$build/korvani-window" >/dev/null 2>&1 &
window_pid=$!
for _ in $(seq 100); do
  [ -S "$XDG_RUNTIME_DIR/korvani.socket" ] && break
  sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/korvani.socket" ] || { echo "the window did not start listening" >&2; exit 2; }

for _ in $(seq "$reps"); do
  for program in korvani korvani-open; do
    /usr/bin/time -f "$program %e %M" -a -o "$work/times" "$build/$program" "$address" >/dev/null
  done
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
verdict=0
printf '%-14s %12s %14s\n' program "wall (ms)" "peak RSS (MiB)"
for program in korvani korvani-open; do
  wall=$(awk -v p="$program" '$1 == p { print $2 * 1000 }' "$work/times" | median)
  rss=$(awk -v p="$program" '$1 == p { print $3 / 1024 }' "$work/times" | median)
  printf '%-14s %12.1f %14.1f\n' "$program" "$wall" "$rss"
  eval "${program//-/_}_wall=$wall ${program//-/_}_rss=$rss"
done
# Wall times under 10 ms are below time(1)'s resolution: both count as 10.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a < 10) a = 10; if (b < 10) b = 10; printf "%.2f", a / b }'; }
wall_ratio=$(ratio "$korvani_wall" "$korvani_open_wall")
rss_ratio=$(awk -v a="$korvani_rss" -v b="$korvani_open_rss" 'BEGIN { printf "%.2f", a / b }')
echo "korvani / korvani-open: wall ${wall_ratio}x, peak RSS ${rss_ratio}x (goal: at most 1.5x each)"
awk -v w="$wall_ratio" -v r="$rss_ratio" 'BEGIN { exit !(w <= 1.5 && r <= 1.5) }' || verdict=1
exit $verdict
