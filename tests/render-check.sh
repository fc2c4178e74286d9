#!/bin/sh
# render-check.sh [-k] DIR...: renders every .BBS file under the given
# directories with ansilove, as docs/render-bulletin.sh does, and fails when
# ansilove fails or reports "File format error." for any of them, or when no
# bulletin is found at all (a wrong directory must not pass unseen).
# With -k each picture is kept beside its bulletin as FILE.png.
set -u
keep=false
if [ "${1:-}" = -k ]; then keep=true; shift; fi
if [ $# -eq 0 ]; then
  echo "usage: render-check.sh [-k] DIR..." >&2
  exit 2
fi
command -v ansilove >/dev/null || { echo "render-check: ansilove not found" >&2; exit 2; }

work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
for dir in "$@"; do
  if [ ! -d "$dir" ]; then
    echo "render-check: $dir: not a directory" >&2
    exit 2
  fi
  find "$dir" -type f \( -name '*.BBS' -o -name '*.bbs' \) >>"$work/list"
done

checked=0
failed=0
while IFS= read -r bulletin; do
  checked=$((checked + 1))
  if $keep; then picture=$bulletin.png; else picture=$work/picture.png; fi
  if ! ansilove -t pcb -o "$picture" "$bulletin" >"$work/said" 2>&1 ||
     grep -q 'File format error\.' "$work/said" || [ ! -s "$picture" ]; then
    echo "render-check: $bulletin: ansilove could not render it:" >&2
    sed 's/^/  /' "$work/said" >&2
    failed=$((failed + 1))
  fi
  rm -f "$work/picture.png"
done <"$work/list"

if [ "$checked" -eq 0 ]; then
  echo "render-check: no .BBS file under $*" >&2
  exit 1
fi
echo "render-check: $checked bulletin(s) rendered, $failed failed"
[ "$failed" -eq 0 ]
