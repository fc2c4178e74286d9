#!/usr/bin/env bash
# The native Windows program: cross-built with mingw-w64 and the whole test
# suite run under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
.ci/need cmake make g++-mingw-w64-x86-64 googletest wine wine64 g++ libgtest-dev pkg-config libvterm-dev
jobs=${ZELVIK_JOBS:-$(nproc)}
build=build/windows

# Debian's GoogleTest libraries are built for Linux; the Windows tests take
# one built from Debian's GoogleTest sources with the same toolchain, and find
# it like any other installed GoogleTest.
gtest=$build/googletest
cmake -S /usr/src/googletest -B "$gtest/build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$PWD/$gtest/install" >/dev/null
cmake --build "$gtest/build" -j "$jobs" >/dev/null
cmake --install "$gtest/build" >/dev/null

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZELVIK_WERROR=ON -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v wine)" \
  -DGTest_DIR="$PWD/$gtest/install/lib/cmake/GTest"
cmake --build "$build" -j "$jobs"

# One Wine server and session for every test.  Started by the first test
# instead, Wine's helper processes would outlive it holding CTest's output
# pipe, and each test would wait for them.
export WINEDEBUG=-all WINEPREFIX="$PWD/$build/wine-prefix"
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT
wine wineboot -i </dev/null >/dev/null 2>&1

ctest --test-dir "$build" --output-on-failure -j "$jobs"

# The program at a terminal: a Linux test program, built natively, runs
# `wine zelvik.exe` on a pseudo-terminal and reads the screen as the sysop's
# terminal shows it, also with zelvik.exe on a window station no one sees.
console=build/windows-console
cmake -S . -B "$console" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVIK_WERROR=ON \
  -DZELVIK_WINDOWS_PROGRAM="$PWD/$build/zelvik.exe" \
  -DZELVIK_UNSEEN_STATION="$PWD/$build/tests/zelvik_unseen_station.exe" >/dev/null
cmake --build "$console" -j "$jobs" --target zelvik_wine_console_tests
"$console"/tests/zelvik_wine_console_tests
