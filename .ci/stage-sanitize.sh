#!/usr/bin/env bash
# The whole test suite again, everything built by clang with AddressSanitizer
# and UndefinedBehaviorSanitizer.  Every finding is fatal, so a test that meets
# one fails; nothing is suppressed.  The build has a footer of its own, as a
# sysop's build has (README, "Installing"), so the suite shows that the
# bulletin carries the footer it was built with.
set -euo pipefail
cd "$(dirname "$0")/.."
.ci/need cmake make clang libclang-rt-14-dev libgtest-dev libgmock-dev libansilove-dev python3 strace fuse3 libfuse3-dev btrfs-progs bindfs pkg-config libvterm-dev chromium firefox-esr poppler-utils
build=build/sanitize
# clang's -Wshadow also sees a local that hides a name of an anonymous
# namespace, which GCC lets pass; such a warning is shown but not fatal.
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVIK_WERROR=ON \
  -DCMAKE_CXX_FLAGS=-Wno-error=shadow -DZELVIK_SANITIZE=ON -DZELVIK_PNG=ON \
  -DZELVIK_BOARD_NAME="Night Owl BBS" -DZELVIK_BOARD_PHONE=555-0199
.ci/build "$build"
junit=build/ci/junit/sanitize
mkdir -p "$junit"
ctest --test-dir "$build" --output-on-failure -j "${ZELVIK_JOBS:-$(nproc)}" --output-junit "$PWD/$junit/tests.xml"
.ci/check-skips sanitize "$junit/tests.xml"
