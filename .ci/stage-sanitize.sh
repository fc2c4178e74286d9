#!/usr/bin/env bash
# The whole test suite again, everything built with AddressSanitizer and
# UndefinedBehaviorSanitizer.  Every finding is fatal, so a test that meets
# one fails; nothing is suppressed.
set -euo pipefail
cd "$(dirname "$0")/.."
.ci/need cmake make g++ libgtest-dev libgmock-dev strace
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVIK_WERROR=ON -DZELVIK_SANITIZE=ON
cmake --build build/sanitize -j "${ZELVIK_JOBS:-$(nproc)}"
ctest --test-dir build/sanitize --output-on-failure -j "${ZELVIK_JOBS:-$(nproc)}"
