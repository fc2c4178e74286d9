#!/bin/sh
# render-check.sh [-k] [-T] VIEW COMPARE PATH...: checks zelvik-view's pictures and ANSI
# art of every .BBS file named, or found under the directories named, against
# a renderer we did not write, ansilove:
# - ansilove renders the bulletin in its display-file mode; it refuses a
#   malformed colour code ("File format error.");
# - VIEW --png draws the same picture, pixel for pixel;
# - VIEW --ansi writes ANSI art whose SAUCE record ansilove reads, and that
#   shows the same characters and colours, cell for cell, in three viewers:
#   ansilove without SAUCE hints (80 columns, iCE colours exactly when the
#   record asks for them), ansilove with them (-S: the record's width, font
#   and colours), and a terminal emulator (tmux) of the record's width.
#   ansilove starts a new row as soon as a row is full, a terminal only at
#   the next character, so a width the lines fill exactly would show an
#   empty row after each of them in the one and not in the other.
# COMPARE is zelvik_image_compare.  Fails when any check fails, or when no
# bulletin is found at all (a wrong directory must not pass unseen).
# With -k each picture is kept beside its bulletin as FILE.png.  -T leaves the
# terminal out, for bulletins that show the bytes below 0x20 as characters: a
# terminal takes them as control characters.
set -u
keep=false
on_terminal=true
while [ $# -gt 0 ]; do
  case $1 in
    -k) keep=true ;;
    -T) on_terminal=false ;;
    *) break ;;
  esac
  shift
done
if [ $# -lt 3 ]; then
  echo "usage: render-check.sh [-k] [-T] VIEW COMPARE PATH..." >&2
  exit 2
fi
view=$1 compare=$2
shift 2
for tool in ansilove tmux iconv; do
  command -v $tool >/dev/null || { echo "render-check: $tool not found" >&2; exit 2; }
done

work=$(mktemp -d) || exit 2
# One tmux server of its own for every terminal, without the user's settings.
terminal() { LC_ALL=C.UTF-8 tmux -S "$work/tmux" -f /dev/null "$@"; }
trap 'terminal kill-server 2>/dev/null; rm -rf "$work"' EXIT

# sauce ART OFFSET LENGTH: a little-endian number of the art's SAUCE record.
sauce() {
  tail -c $((128 - $2)) "$1" | head -c "$3" | od -An -tu1 |
    awk '{ for (i = NF; i > 0; i--) value = value * 256 + $i } END { print value + 0 }'
}

# terminal_picture ART PICTURE: the art shown by a terminal of the width its
# SAUCE record gives, up to the 0x1A before the record, as a bulletin board
# sends it; the screen is read back and drawn cell for cell, row by row.
shown=0
terminal_picture() {
  shown=$((shown + 1))
  head -c "$(sauce "$1" 90 4)" "$1" | iconv -f CP437 -t UTF-8 >"$work/art.txt" || return 1
  terminal new-session -d -s "art$shown" -x "$(sauce "$1" 96 2)" -y $(($(sauce "$1" 98 2) + 1)) \
    "cat '$work/art.txt'; tmux -S '$work/tmux' wait-for -S shown$shown; exec sleep 86400" &&
    terminal wait-for "shown$shown" &&
    terminal capture-pane -p -e -N -t "art$shown" >"$work/screen.txt" &&
    terminal kill-session -t "art$shown" || return 1
  sed 's/$/\r/' "$work/screen.txt" | iconv -f UTF-8 -t CP437 >"$work/screen.ans" &&
    ansilove -q $ice -o "$2" "$work/screen.ans"
}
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
  # An "@" that starts no code is left out of ansilove's picture, as it is
  # of --png's, which is drawn by the same library; the ANSI art shows it,
  # as the terminal preview does.  ansilove cannot judge that art: it is
  # not compared, and the run says so.
  if LC_ALL=C sed -E 's/@X[0-9A-F]{2}//g; s/@[A-Z]+@//g' "$bulletin" | LC_ALL=C grep -q '@'; then
    echo "render-check: $bulletin: an @ starts no code; its ANSI art is not compared with ansilove, which leaves the @ out"
    rm -f "$work/said"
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
  if ! ansilove -q -S -o "$work/art-sauce.png" "$work/art.ans" >"$work/said" 2>&1 ||
     ! "$compare" --cells 8x16 "$ref" "$work/art-sauce.png" >"$work/said" 2>&1; then
    fail "the ANSI art drawn as its SAUCE record asks does not show what the bulletin shows"
    continue
  fi
  if $on_terminal && { ! terminal_picture "$work/art.ans" "$work/art-terminal.png" >"$work/said" 2>&1 ||
     ! "$compare" --cells 8x16 "$ref" "$work/art-terminal.png" >"$work/said" 2>&1; }; then
    fail "the ANSI art on a terminal of its width does not show what the bulletin shows"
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
