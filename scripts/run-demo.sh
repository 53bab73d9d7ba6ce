#!/usr/bin/env bash
# Starts the demo video site on loopback and Korvani on it, with an album
# address as its argument. Closing Korvani stops the site.
#   scripts/run-demo.sh [BUILD_DIR] [ADDRESS]
set -euo pipefail
build=${1:-build}
address=${2:-http://www.videosite.example/albumplay/FgpMiUUsazU.html}
log=${KORVANI_DEMO_LOG:-$build/demo-requests.log}

# Folders of this run's own: it never hands over to, or shares a profile
# with, a Korvani the user runs.
xdg=$(mktemp -d)
mkdir -m 700 "$xdg/runtime"
export XDG_RUNTIME_DIR=$xdg/runtime XDG_CONFIG_HOME=$xdg/config XDG_DATA_HOME=$xdg/data XDG_CACHE_HOME=$xdg/cache

# The sample album gains an episode a minute, so following it (追剧) and
# 检查更新 show a new episode, its badge and its notification.
site_args=${KORVANI_DEMO_SITE_ARGS---grow-album FgpMiUUsazU:60}
coproc SITE { exec "$build/demo/korvani-demo-site" --port 0 --log "$log" $site_args; }
site_pid=$SITE_PID
trap 'kill "$site_pid" 2>/dev/null || true; wait "$site_pid" 2>/dev/null || true; rm -rf "$xdg"' EXIT
read -r _ port <&"${SITE[0]}"
echo "Demo site on http://127.0.0.1:$port (request log: $log)"

# Every host the program names ends in .example; the site answers for all of
# them as an HTTP proxy. Nothing may bypass it.
export http_proxy=http://127.0.0.1:$port https_proxy=http://127.0.0.1:$port
unset no_proxy NO_PROXY HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY
# Chromium refuses to run as root with its sandbox: only for this demo run.
if [[ $(id -u) -eq 0 ]]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
# With no session bus (a bare X server), Chromium would try to autolaunch one
# for the playing video, and a slow autolaunch delays the program's exit.
export DBUS_SESSION_BUS_ADDRESS=${DBUS_SESSION_BUS_ADDRESS:-disabled:}
status=0
"$build/korvani" "$address" || status=$?
exit "$status"
