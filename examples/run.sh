#!/usr/bin/env bash
# Builds Zelvik and runs it on the example board, in a copy of it under /tmp,
# then shows the bulletin it wrote.  On a fresh Debian 12 machine as root.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/.ci/need" cmake make g++
# Without --png: the example is shown on the terminal, and needs no libansilove.
cmake -S "$top" -B "$top/build/release" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DZELVIK_PNG=OFF >/dev/null
cmake --build "$top/build/release" -j "$(nproc)" >/dev/null

board=/tmp/zelvik-example
rm -rf "$board"
cp -r "$top/examples" "$board"
cd "$board"
"$top/build/release/zelvik"
echo
echo "Wrote $board/EDITORS.BBS ($(wc -c < EDITORS.BBS) bytes):"
"$top/build/release/zelvik-view" EDITORS.BBS
