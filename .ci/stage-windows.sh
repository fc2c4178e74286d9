#!/usr/bin/env bash
# The native Windows program: cross-built with mingw-w64 and the whole test
# suite run under Wine.
set -euo pipefail
.ci/need cmake make g++-mingw-w64-x86-64 googletest wine wine64

build=build/windows
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZELVIK_WERROR=ON -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v wine)"
cmake --build "$build" -j "${ZELVIK_JOBS:-$(nproc)}"

# One Wine server and session for every test.  Started by the first test
# instead, Wine's helper processes would outlive it holding CTest's output
# pipe, and each test would wait for them.
export WINEDEBUG=-all WINEPREFIX="$PWD/$build/wine-prefix"
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT
wine wineboot -i </dev/null >/dev/null 2>&1

ctest --test-dir "$build" --output-on-failure -j "${ZELVIK_JOBS:-$(nproc)}"
