#!/bin/sh
# Renders a bulletin display file to a PNG picture with ansilove.  "-t pcb" is
# ansilove's type for "@X" colour display files; a .BBS name does not tell it.
# With no arguments it regenerates the README picture from the example bulletin.
#   docs/render-bulletin.sh [BULLETIN.BBS [PICTURE.png]]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
bulletin=${1:-$root/tests/fixtures/example-bulletin.bbs}
picture=${2:-$root/docs/example-bulletin.png}
exec ansilove -q -t pcb -o "$picture" "$bulletin"
