#!/usr/bin/env bash
# The Debian package, built by dpkg-buildpackage from debian/ with Debian's
# build flags, in a copy of the source tree under BUILD_DIR/package, so that
# neither the tree nor its parent folder gets the build's leftovers.
# Leaves BUILD_DIR/korvani_VERSION_ARCH.deb.
#   scripts/build-package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build}")
version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
work=$build/package
tree=$work/korvani-$version

rm -rf "$work"
mkdir -p "$tree"
# What the repository holds (committed or not), never a build folder.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [[ -e $file ]] && printf '%s\0' "$file"; done |
    tar --null -T - -cf - | tar -C "$tree" -xf -
else
  tar --exclude='./build' --exclude='./build-*' --exclude='./.cache' -cf - . | tar -C "$tree" -xf -
fi

# CMAKE_CXX_COMPILER_LAUNCHER in the environment (ccache, say) reaches CMake.
(cd "$tree" && dpkg-buildpackage -us -uc -b)

cp "$work/korvani_${version}_${arch}.deb" "$build/"
echo "$build/korvani_${version}_${arch}.deb"
