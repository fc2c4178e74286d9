#!/usr/bin/env bash
# The native Windows program: cross-built with mingw-w64 and the whole test
# suite run under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
.ci/need cmake make g++-mingw-w64-x86-64 googletest wine wine64 g++ libgtest-dev pkg-config libvterm-dev
jobs=${ZELVIK_JOBS:-$(nproc)}
build=build/windows
junit=build/ci/junit/windows
mkdir -p "$build" "$junit"

# The Wine session the tests run in, in a new prefix, made while the programs
# are built: .ci/wine-session says how it is made ready.
. .ci/wine-start.sh
start_wine_session "$build"

# Debian's GoogleTest libraries are built for Linux; the Windows tests take
# one built from Debian's GoogleTest sources with the same toolchain, and find
# it like any other installed GoogleTest.
gtest=$build/googletest
cmake -S /usr/src/googletest -B "$gtest/build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$PWD/$gtest/install" >/dev/null
.ci/build "$gtest/build" >/dev/null
cmake --install "$gtest/build" >/dev/null

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZELVIK_WERROR=ON -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/.ci/wine-test" \
  -DGTest_DIR="$PWD/$gtest/install/lib/cmake/GTest"
.ci/build "$build"

# One Wine server and session for every test.  Started by the first test
# instead, Wine's helper processes would outlive it holding CTest's output
# pipe, and each test would wait for them.
if ! wait "$wine_session"; then
  cat "$build/wine-session.log" >&2
  echo "windows: the Wine session could not be made ready" >&2
  exit 1
fi
cat "$build/wine-session.log"

ctest --test-dir "$build" --output-on-failure -j "$jobs" --output-junit "$PWD/$junit/tests.xml"

# The program at a terminal: the console tests, built natively, run
# `wine zelvik.exe` on a pseudo-terminal and read the screen as the sysop's
# terminal shows it, also with zelvik.exe on a window station no one sees.
# Only zelvik.exe's console here (the tests named /wine, and UnseenConsole):
# the main run has zelvik's.  One at a time: they are few (about 8 s), and so
# each Wine console's timing depends on itself alone.
console=build/windows-console
cmake -S . -B "$console" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVIK_WERROR=ON \
  -DZELVIK_WINDOWS_PROGRAM="$PWD/$build/zelvik.exe" \
  -DZELVIK_UNSEEN_STATION="$PWD/$build/tests/zelvik_unseen_station.exe" >/dev/null
.ci/build "$console" --target zelvik_console_tests
# A console that never ends fails its test instead of holding the stage.
ctest --test-dir "$console" --output-on-failure -R '/wine$|^UnseenConsole\.' --no-tests=error --timeout 120 \
  --output-junit "$PWD/$junit/console.xml"
# Only the tests the list lets skip on Windows may skip.
.ci/check-skips windows "$junit/tests.xml" "$junit/console.xml"
