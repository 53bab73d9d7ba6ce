#!/usr/bin/env bash
# The Debian package, as Debian and a user get it: built with `make package`
# (dpkg-buildpackage), judged by lintian, installed with apt, its binaries,
# manual pages, desktop entry and metainfo checked where they landed, the
# browser extension tried in Debian's Chromium and Firefox ESR, then removed
# (its conffiles stay) and purged without a trace.
#   scripts/package-check.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

./scripts/install-deps.sh build package package-check
make package BUILD_DIR="$build"

debs=("$build"/korvani_*.deb)
if [[ ${#debs[@]} -ne 1 || ! -f ${debs[0]} ]]; then
  echo "package-check: expected one package in $build, found: ${debs[*]}" >&2
  exit 1
fi
deb=$(realpath "${debs[0]}")
echo "Checking $deb"
dpkg-deb --field "$deb"

# Errors and warnings fail; the informational tags are shown.
lintian --pedantic -I -E --fail-on error,warning "$deb"

as_root=()
if [[ $(id -u) -ne 0 ]]; then
  as_root=(sudo)
fi
apt_get=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300)

work=$(mktemp -d)
# A second extension folder beside ours, named to sort first: with it,
# Debian's Chromium launcher loads ours only thanks to the package's
# /etc/chromium.d snippet. The name is short on purpose: `ls -dm` breaks a
# line longer than 80 columns after a comma, and a list broken there would
# hide the blank the snippet takes out.
other_extension=/usr/share/chromium/extensions/0
cleanup() {
  "${as_root[@]}" rm -rf "$other_extension"
  if [[ -e $work/korvani-extensions ]]; then
    "${as_root[@]}" mv "$work/korvani-extensions" /etc/chromium.d/korvani-extensions
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# From a system without the package (a run cut short may have left it).
if dpkg-query -W -f='${Status}' korvani 2>/dev/null | grep -q installed; then
  "${apt_get[@]}" purge -y korvani
fi
# A Firefox profile that exists before the package is installed.
./scripts/browser-check.py firefox "$work/firefox-existing" --expect-missing

"${apt_get[@]}" install -y "$deb"

mapfile -t files < <(dpkg-query -L korvani | while read -r path; do [[ -f $path || -L $path ]] && echo "$path"; done)
printf '  %s\n' "${files[@]}"

# Control flow protection needs C start files built with it, which Debian
# 12's are not.
hardening-check --nocfprotection /usr/bin/korvani-open /usr/bin/korvani /usr/libexec/korvani/korvani-handover /usr/libexec/korvani/korvani-window
# Fetching is Qt Network's: no installed program or library pulls libcurl in.
linked=0
for file in "${files[@]}"; do
  [[ -L $file || $(head -c 4 "$file" | od -An -tx1 | tr -d ' \n') != 7f454c46 ]] && continue
  libraries=$(ldd "$file")
  if grep -i 'libcurl' <<<"$libraries"; then
    echo "package-check: $file loads libcurl" >&2
    exit 1
  fi
  linked=$((linked + 1))
done
if ((linked < 4)); then
  echo "package-check: only $linked installed programs found for the libcurl check" >&2
  exit 1
fi
for page in korvani korvani-open; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  if [[ -n $warnings ]]; then
    echo "package-check: man --warnings on $page.1: $warnings" >&2
    exit 1
  fi
done
desktop-file-validate /usr/share/applications/korvani.desktop
appstreamcli validate --pedantic --no-net /usr/share/metainfo/example.trelvane.korvani.metainfo.xml
for size in 16 22 24 32 48 64 128 256; do
  test -s "/usr/share/icons/hicolor/${size}x${size}/apps/korvani.png"
done
test -s /usr/share/icons/hicolor/scalable/apps/korvani.svg
version=$(korvani --version)
[[ $version == "Korvani 1.1" ]] || { echo "package-check: korvani --version said '$version'" >&2; exit 1; }

# The extension is active on fresh profiles, and its menu item's handler
# reaches the installed korvani-open.
./scripts/browser-check.py chromium "$work/chromium-alone"
./scripts/browser-check.py firefox "$work/firefox-fresh"
# Firefox ESR scans for new system-wide extensions only on a new profile or
# after its own upgrade (extensions.startupScanScopes=0): the profile made
# before the install still goes without it.
./scripts/browser-check.py firefox "$work/firefox-existing" --expect-missing

# Another extension folder beside ours: still loaded, and without the
# package's snippet it would not be (the check can tell the two apart).
"${as_root[@]}" mkdir -p "$other_extension"
printf '%s\n' '{"manifest_version": 3, "name": "Korvani check", "version": "1",' \
  '"background": {"service_worker": "worker.js"}}' | "${as_root[@]}" tee "$other_extension/manifest.json" >/dev/null
echo 'self.addEventListener("install", () => {});' | "${as_root[@]}" tee "$other_extension/worker.js" >/dev/null
./scripts/browser-check.py chromium "$work/chromium-beside-another"
# What Debian's launcher passes after reading /etc/chromium.d, with the
# package's snippet and without it: one list of both folders, or a list cut
# at the blank. (Without the snippet, Chromium is left with a stray page
# argument and does not always start its DevTools, so that case is judged
# by its flags rather than by a browser run.)
launcher_extensions() {
  (set +eu; CHROMIUM_FLAGS=""
   for file in /etc/chromium.d/*; do
     [[ $file == /etc/chromium.d/README || $file == *.dpkg* ]] || . "$file"
   done
   printf '%s\n' "$CHROMIUM_FLAGS" | grep -o -- '--load-extension=[^ ]*') 2>/dev/null
}
joined="--load-extension=$other_extension,/usr/share/chromium/extensions/korvani"
[[ $(launcher_extensions) == "$joined" ]] ||
  { echo "package-check: with the snippet the launcher passes '$(launcher_extensions)'" >&2; exit 1; }
"${as_root[@]}" mv /etc/chromium.d/korvani-extensions "$work/korvani-extensions"
[[ $(launcher_extensions) != "$joined" ]] ||
  { echo "package-check: without the snippet the launcher still joins the folders" >&2; exit 1; }
"${as_root[@]}" mv "$work/korvani-extensions" /etc/chromium.d/korvani-extensions
"${as_root[@]}" rm -rf "$other_extension"

mapfile -t conffiles < <(dpkg-query -W -f='${Conffiles}\n' korvani | awk 'NF { print $1 }' | sort)

# Removal keeps the configuration files (under /etc) and nothing else; a
# purge takes those too.
"${apt_get[@]}" remove -y korvani
left_after() {
  local path
  for path in "${files[@]}"; do
    [[ -e $path || -L $path ]] && echo "$path"
  done | sort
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
echo "package-check: built lintian-clean, installed, validated, active in Chromium and Firefox, removed and purged cleanly"
