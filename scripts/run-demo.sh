#!/usr/bin/env bash
# Starts the demo video site on loopback and Korvani on it, with an album
# address as its argument. Closing Korvani stops the site.
#   scripts/run-demo.sh [BUILD_DIR] [ADDRESS]
set -euo pipefail
build=${1:-build}
address=${2:-http://www.videosite.example/albumplay/FgpMiUUsazU.html}
log=${KORVANI_DEMO_LOG:-$build/demo-requests.log}

coproc SITE { exec "$build/demo/korvani-demo-site" --port 0 --log "$log" ${KORVANI_DEMO_SITE_ARGS:-}; }
site_pid=$SITE_PID
runtime_dir=
trap 'kill "$site_pid" 2>/dev/null || true; wait "$site_pid" 2>/dev/null || true; [[ -n $runtime_dir ]] && rm -rf "$runtime_dir"' EXIT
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
# A login session provides this folder; a bare shell (a container, ssh as
# root) does not, and Qt would complain on every start.
if [[ -z ${XDG_RUNTIME_DIR:-} ]]; then
  runtime_dir=$(mktemp -d)
  chmod 700 "$runtime_dir"
  export XDG_RUNTIME_DIR=$runtime_dir
fi
status=0
"$build/korvani" "$address" || status=$?
exit "$status"
