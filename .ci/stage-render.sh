#!/usr/bin/env bash
# Every bulletin that a complete whole run wrote in the tests, checked by a
# renderer we did not write: it refuses a malformed colour code.
set -euo pipefail
.ci/need ansilove
kept=build/ci/kept-bulletins
rm -rf "$kept"
ZELVIK_KEEP_BULLETINS="$PWD/$kept" build/ci/tests/zelvik_run_tests --gtest_brief=1 >/dev/null
bash tests/render-check.sh "$kept"
