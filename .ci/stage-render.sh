#!/usr/bin/env bash
# zelvik-view's pictures and ANSI art, checked against ansilove, a renderer we
# did not write (tests/render-check.sh says how): the example bulletin, a
# bulletin of every colour and one of every character, and every bulletin that
# a complete whole run wrote in the tests.  The README's picture must be
# zelvik-view's picture of the example bulletin, and a bulletin changed in one
# cell must fail both comparisons.  Builds what it needs in build/render.
set -euo pipefail
cd "$(dirname "$0")/.."
.ci/need cmake make g++ libgtest-dev libgmock-dev ansilove libansilove-dev libpng-dev
build=build/render
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVIK_WERROR=ON -DZELVIK_PNG=ON >/dev/null
cmake --build "$build" -j "${ZELVIK_JOBS:-$(nproc)}" --target zelvik-view zelvik_image_compare zelvik_run_tests >/dev/null
view=$build/zelvik-view
compare=$build/tests/zelvik_image_compare

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every attribute, on a half block that shows both of its colours; and every
# byte a bulletin shows as a character.  Left out: the line ends, 0x1A, "@",
# and ESC, which ANSI art cannot carry as a character.
{
  for background in 0 1 2 3 4 5 6 7 8 9 A B C D E F; do
    for foreground in 0 1 2 3 4 5 6 7 8 9 A B C D E F; do printf '@X%s%s\334' $background $foreground; done
    printf '\r\n'
  done
} >"$work/every-colour.bbs"
{
  printf '@X1F'
  for byte in $(seq 0 255); do
    case $byte in 10 | 13 | 26 | 27 | 64) continue ;; esac
    # shellcheck disable=SC2059
    printf "\\$(printf %03o "$byte")"
    [ $((byte % 32)) -eq 31 ] && printf '\r\n'
  done
} >"$work/every-character.bbs"

kept=$build/kept-bulletins
rm -rf "$kept"
ZELVIK_KEEP_BULLETINS="$PWD/$kept" "$build/tests/zelvik_run_tests" --gtest_brief=1 >/dev/null
bash tests/render-check.sh "$view" "$compare" tests/fixtures/example-bulletin.bbs "$work" "$kept"

"$view" --png "$work/example.png" tests/fixtures/example-bulletin.bbs
"$compare" docs/example-bulletin.png "$work/example.png" ||
  { echo "render: docs/example-bulletin.png is not zelvik-view's picture of the example bulletin" >&2; exit 1; }

# The comparisons can fail: the title's colour changed from blue to red on grey.
LC_ALL=C sed 's/@X71 Callers/@X74 Callers/' tests/fixtures/example-bulletin.bbs >"$work/changed.bbs"
"$view" --png "$work/changed.png" "$work/changed.bbs"
"$view" --ansi "$work/changed.bbs" >"$work/changed.ans"
ansilove -q -o "$work/changed-art.png" "$work/changed.ans"
for check in "$compare $work/example.png $work/changed.png" \
  "$compare --cells 8x16 $work/example.png $work/changed-art.png"; do
  if $check 2>/dev/null; then
    echo "render: a changed bulletin passed: $check" >&2
    exit 1
  fi
done
echo "render: the comparisons find a changed cell"
