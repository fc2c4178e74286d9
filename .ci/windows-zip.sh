#!/usr/bin/env bash
# Makes the Windows zip, build/windows-zip/zelvik-VERSION-win64.zip, on a
# fresh Debian 12 machine as root: the README's Windows command, and what the
# Windows stage of CI runs.  Its arguments go to CMake as they are, such as
# the footer options:
#   bash .ci/windows-zip.sh -DZELVIK_BOARD_NAME="Night Owl BBS" -DZELVIK_BOARD_PHONE="555-0199"
# ZELVIK_ZIP_BUILD names another build directory.
set -euo pipefail
cd "$(dirname "$0")/.."
.ci/need cmake make g++-mingw-w64-x86-64 mandoc
build=${ZELVIK_ZIP_BUILD:-build/windows-zip}
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF --no-warn-unused-cli "$@" >/dev/null
.ci/build "$build" >/dev/null
(cd "$build" && cpack -G ZIP)
