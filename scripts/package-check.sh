#!/usr/bin/env bash
# The Debian package, as a user gets it: built with `make package`, installed
# with apt, its desktop entry and metainfo validated where they landed, the
# installed program asked for its version, then removed (its conffiles stay)
# and purged without a trace.
#   scripts/package-check.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

KORVANI_EXTRA_PACKAGES="desktop-file-utils appstream" ./scripts/install-deps.sh build
make package BUILD_DIR="$build"

debs=("$build"/korvani_*.deb)
if [[ ${#debs[@]} -ne 1 || ! -f ${debs[0]} ]]; then
  echo "package-check: expected one package in $build, found: ${debs[*]}" >&2
  exit 1
fi
deb=$(realpath "${debs[0]}")
echo "Checking $deb"
dpkg-deb --field "$deb"

as_root=()
if [[ $(id -u) -ne 0 ]]; then
  as_root=(sudo)
fi
apt_get=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300)
"${apt_get[@]}" install -y "$deb"

mapfile -t files < <(dpkg-query -L korvani | while read -r path; do [[ -f $path || -L $path ]] && echo "$path"; done)
printf '  %s\n' "${files[@]}"

desktop-file-validate /usr/share/applications/korvani.desktop
appstreamcli validate --no-net /usr/share/metainfo/example.trelvane.korvani.metainfo.xml
for size in 16 22 24 32 48 64 128 256; do
  test -s "/usr/share/icons/hicolor/${size}x${size}/apps/korvani.png"
done
test -s /usr/share/icons/hicolor/scalable/apps/korvani.svg
version=$(korvani --version)
[[ $version == "Korvani 1.1" ]] || { echo "package-check: korvani --version said '$version'" >&2; exit 1; }

mapfile -t conffiles < <(dpkg-query -W -f='${Conffiles}\n' korvani | awk 'NF { print $1 }')

# Removal keeps the configuration files (under /etc) and nothing else; a
# purge takes those too.
"${apt_get[@]}" remove -y korvani
left_after() {
  local path
  for path in "${files[@]}"; do
    [[ -e $path || -L $path ]] && echo "$path"
  done
}
mapfile -t left < <(left_after)
if [[ "${left[*]}" != "${conffiles[*]}" ]]; then
  echo "package-check: after removal, expected only the conffiles (${conffiles[*]}), found: ${left[*]}" >&2
  exit 1
fi
"${apt_get[@]}" purge -y korvani
mapfile -t left < <(left_after)
if [[ ${#left[@]} -ne 0 ]]; then
  echo "package-check: left behind after purge: ${left[*]}" >&2
  exit 1
fi
echo "package-check: installed, validated, removed and purged cleanly"
