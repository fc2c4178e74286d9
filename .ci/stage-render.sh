#!/usr/bin/env bash
# zelvik-view's pictures and ANSI art, checked against ansilove, a renderer we
# did not write, and against a terminal emulator (tests/render-check.sh says
# how): the example bulletin, a bulletin of every colour and one of every
# character, and every bulletin that a complete whole run wrote in the main
# test run.  The README's picture must be zelvik-view's picture of the example
# bulletin, and a bulletin changed in one cell must fail the comparisons.
# Uses the main build, build/ci, and the bulletins its tests kept there
# (.ci/stage-tests.sh runs them with ZELVIK_KEEP_BULLETINS=build/ci/kept-bulletins).
set -euo pipefail
cd "$(dirname "$0")/.."
.ci/need ansilove tmux
build=build/ci
view=$build/zelvik-view
compare=$build/tests/zelvik_image_compare
kept=$build/kept-bulletins

fail() {
  echo "render: $*" >&2
  exit 1
}
for program in "$view" "$compare"; do
  [ -x "$program" ] || fail "no $program: build $build first, as .ci/stage-tests.sh does"
done
! "$view" --version | grep -q 'no --png' || fail "$view was built without --png (ZELVIK_PNG=OFF)"
[ -d "$kept" ] || fail "no $kept: run the tests of $build with ZELVIK_KEEP_BULLETINS=$PWD/$kept first, as .ci/stage-tests.sh does"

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

# Every character but on a terminal, where the bytes below 0x20 are control
# characters, not pictures.
bash tests/render-check.sh "$view" "$compare" tests/fixtures/example-bulletin.bbs "$work/every-colour.bbs" "$kept"
bash tests/render-check.sh -T "$view" "$compare" "$work/every-character.bbs"

"$view" --png "$work/example.png" tests/fixtures/example-bulletin.bbs
"$compare" docs/example-bulletin.png "$work/example.png" ||
  fail "docs/example-bulletin.png is not zelvik-view's picture of the example bulletin"

# The picture is what callers see, where ansilove draws the display file's
# codes: the board's macros are not drawn as words, and every screen is,
# each under the one before.  ansilove draws the same screens written out.
printf '@X0F@MOREOFF@@CLS@\r\n@X1FHi @USER@!@CLS@@X4E\333\333 two\r\n@CLS@@X2Ethree\r\n' >"$work/screens.bbs"
printf '@X0F\r\n@X1FHi !\r\n@X4E\333\333 two\r\n@X2Ethree\r\n' >"$work/seen.bbs"
"$view" --png "$work/screens.png" "$work/screens.bbs"
ansilove -q -t pcb -o "$work/seen.png" "$work/seen.bbs"
"$compare" "$work/seen.png" "$work/screens.png" ||
  fail "zelvik-view --png does not draw the screens and macros as callers see them"

# The comparisons can fail: the title's colour changed from blue to red on grey.
LC_ALL=C sed 's/@X71 Callers/@X74 Callers/' tests/fixtures/example-bulletin.bbs >"$work/changed.bbs"
"$view" --png "$work/changed.png" "$work/changed.bbs"
"$view" --ansi "$work/changed.bbs" >"$work/changed.ans"
ansilove -q -o "$work/changed-art.png" "$work/changed.ans"
for check in "$compare $work/example.png $work/changed.png" \
  "$compare --cells 8x16 $work/example.png $work/changed-art.png"; do
  if $check 2>"$work/said"; then
    fail "a changed bulletin passed: $check"
  fi
  sed 's/^/render: as it should: /' "$work/said"
done
echo "render: the comparisons find a changed cell"
