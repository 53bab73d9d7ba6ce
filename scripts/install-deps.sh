#!/usr/bin/env bash
# Installs the Debian packages that are missing for what is asked:
#   scripts/install-deps.sh [build] [test] [package] [package-check]
# build (the default): compiling everything, the demo site, and what the
#   program loads at run time (plugins, translations, a Chinese font);
# test: the X server and X tools the tests run under, Chromium with its
#   driver and Firefox ESR for the browser-extension tests, weston and Qt's
#   Wayland plugin for the Wayland test, xfwm4 for the raise test,
#   playerctl and python3-dbusmock for the media-controls tests;
# package: what dpkg-buildpackage needs beyond the build group;
# package-check: the tools that judge the package and the browsers it is
#   tried in.
# Runs apt-get as root, or through sudo.
set -euo pipefail

build_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webengine-dev-tools qt6-tools-dev qt6-declarative-dev
  libpcre2-dev libicu-dev libgl-dev zlib1g-dev
  libcpp-httplib-dev
  libxcb1-dev
  librsvg2-bin
  libqt6webenginecore6-bin libqt6svg6 qt6-translations-l10n fonts-noto-cjk
  # the player page's report channel; the history file (Qt SQL's headers come with qt6-base-dev)
  qt6-webchannel-dev libqt6sql6-sqlite
)
test_packages=(
  xvfb xauth x11-utils
  # the browser extension's end-to-end tests
  chromium chromium-driver firefox-esr
  # the program under a Wayland compositor
  weston qt6-wayland
  # the raise on a hand-over, under a window manager that prevents focus stealing
  xfwm4 xfconf dbus-daemon python3-xlib
  # the desktop's media controls: a real MPRIS client and a fake screensaver
  playerctl python3-dbusmock
)
package_packages=(
  debhelper dpkg-dev
)
package_check_packages=(
  lintian devscripts man-db desktop-file-utils appstream
  chromium firefox-esr python3-websockets
)

groups=("$@")
[[ ${#groups[@]} -eq 0 ]] && groups=(build)
packages=()
for group in "${groups[@]}"; do
  case "$group" in
    build) packages+=("${build_packages[@]}") ;;
    test) packages+=("${test_packages[@]}") ;;
    package) packages+=("${package_packages[@]}") ;;
    package-check) packages+=("${package_check_packages[@]}") ;;
    *) echo "install-deps.sh: unknown group '$group' (build, test, package, package-check)" >&2; exit 2 ;;
  esac
done
if [[ "${KORVANI_EXTRA_PACKAGES:-}" != "" ]]; then
  read -r -a extra <<<"$KORVANI_EXTRA_PACKAGES"
  packages+=("${extra[@]}")
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
if [[ $(id -u) -ne 0 ]]; then
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
