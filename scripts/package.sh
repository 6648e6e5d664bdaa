#!/usr/bin/env bash
# Builds the Debian package of a station PC into build/package/ (or $BUILD_DIR/package/): the program and
# its shipped files, then CPack's DEB generator. Prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
./scripts/build.sh KVT420 shipped_files
rm -f "$BUILD_DIR"/package/kvt420_*.deb
(cd "$BUILD_DIR" && cpack -G DEB --config CPackConfig.cmake >/dev/null)
ls "$(pwd)/$BUILD_DIR"/package/kvt420_*.deb
