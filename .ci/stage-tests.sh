#!/usr/bin/env bash
# The main build, build/ci, and its whole test suite.  zelvik-view is built
# with --png (ZELVIK_PNG=ON), so that its picture tests run here and a
# machine without libansilove fails instead of leaving them out.  The
# bulletins the whole runs write are kept for the render stage.  The web
# page is checked in Chromium and Firefox ESR.
set -euo pipefail
cd "$(dirname "$0")/.."
.ci/need cmake make g++ libgtest-dev libgmock-dev libansilove-dev python3 strace fuse3 libfuse3-dev btrfs-progs bindfs \
  pkg-config libvterm-dev chromium firefox-esr poppler-utils aha nodejs
# The web page's checks in the browser (tests/browser) take their npm
# packages, pinned in its lock file, from the registry.
(cd tests/browser && npm ci --no-audit --no-fund)
jobs=${ZELVIK_JOBS:-$(nproc)}
build=build/ci
junit=build/ci/junit/tests
mkdir -p "$junit"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVIK_WERROR=ON -DZELVIK_PNG=ON
.ci/build "$build"
rm -rf "$build/kept-bulletins"
ZELVIK_KEEP_BULLETINS="$PWD/$build/kept-bulletins" ctest --test-dir "$build" --output-on-failure -j "$jobs" \
  --output-junit "$PWD/$junit/tests.xml"
# A test that skips where tests/may-skip.txt does not say it may fails CI.
.ci/check-skips plain "$junit/tests.xml"
# A long bulletin's page paints no later than twice the page aha makes of
# the same art, measured side by side in one browser (a benchmark, run here
# for its verdict).
node bench/page_first_paint.mjs "$build/zelvik-view"
