#!/bin/sh
# render-check.sh VIEW COMPARE PATH...: checks zelvik-view's pictures and ANSI
# art of every .BBS file named, or found under the directories named, against
# a renderer we did not write, ansilove:
# - ansilove renders the bulletin in its display-file mode; it refuses a
#   malformed colour code ("File format error.");
# - VIEW --png draws the same picture, pixel for pixel;
# - VIEW --ansi writes ANSI art that ansilove renders with the same
#   characters and colours, cell for cell, with iCE colours exactly when the
#   art's SAUCE record asks for them, and whose SAUCE record ansilove reads.
# The art is rendered in 80 columns like the bulletin, not in the width its
# SAUCE record gives: ansilove starts a new row as soon as a row is full, so
# the CR LF of every full 77-column row would add an empty row; a caller's
# 80-column screen does not.
# COMPARE is zelvik_image_compare.  Fails when any check fails, or when no
# bulletin is found at all (a wrong directory must not pass unseen).
# With -k each picture is kept beside its bulletin as FILE.png.
set -u
keep=false
if [ "${1:-}" = -k ]; then keep=true; shift; fi
if [ $# -lt 3 ]; then
  echo "usage: render-check.sh [-k] VIEW COMPARE PATH..." >&2
  exit 2
fi
view=$1 compare=$2
shift 2
command -v ansilove >/dev/null || { echo "render-check: ansilove not found" >&2; exit 2; }

work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
: >"$work/list"
for path in "$@"; do
  if [ -f "$path" ]; then
    echo "$path" >>"$work/list"
  elif [ -d "$path" ]; then
    find "$path" -type f \( -name '*.BBS' -o -name '*.bbs' \) >>"$work/list"
  else
    echo "render-check: $path: no such file or directory" >&2
    exit 2
  fi
done

checked=0
failed=0
fail() {
  echo "render-check: $bulletin: $1" >&2
  [ ! -s "$work/said" ] || sed 's/^/  /' "$work/said" >&2
  failed=$((failed + 1))
}
while IFS= read -r bulletin; do
  checked=$((checked + 1))
  ref=$work/ansilove.png
  if ! ansilove -q -t pcb -o "$ref" "$bulletin" >"$work/said" 2>&1 ||
     grep -q 'File format error\.' "$work/said" || [ ! -s "$ref" ]; then
    fail "ansilove could not render it"
    continue
  fi
  if $keep; then picture=$bulletin.png; else picture=$work/picture.png; fi
  if ! "$view" --png "$picture" "$bulletin" >"$work/said" 2>&1; then
    fail "zelvik-view --png failed"
    continue
  fi
  if ! "$compare" "$ref" "$picture" >"$work/said" 2>&1; then
    fail "zelvik-view --png draws another picture than ansilove"
    continue
  fi
  if ! "$view" --ansi "$bulletin" >"$work/art.ans" 2>"$work/said"; then
    fail "zelvik-view --ansi failed"
    continue
  fi
  # TFlags, 23 bytes before the end of the SAUCE record: bit 0 asks for iCE colours.
  flags=$(tail -c 23 "$work/art.ans" | head -c 1 | od -An -tu1 | tr -d ' ')
  ice=
  [ $((flags % 2)) -eq 1 ] && ice=-i
  if ! ansilove -s "$work/art.ans" >"$work/said" 2>&1 || ! grep -q '^Id: SAUCE v00' "$work/said" ||
     ! grep -q '^Tinfos: IBM VGA' "$work/said"; then
    fail "ansilove reads no SAUCE record in the ANSI art"
    continue
  fi
  if ! ansilove -q $ice -o "$work/art.png" "$work/art.ans" >"$work/said" 2>&1 ||
     ! "$compare" --cells 8x16 "$ref" "$work/art.png" >"$work/said" 2>&1; then
    fail "the ANSI art does not show what the bulletin shows"
    continue
  fi
  rm -f "$work/said"
done <"$work/list"

if [ "$checked" -eq 0 ]; then
  echo "render-check: no .BBS file in $*" >&2
  exit 1
fi
echo "render-check: $checked bulletin(s) checked, $failed failed"
[ "$failed" -eq 0 ]
