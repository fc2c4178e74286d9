#!/usr/bin/env bash
# The Windows zip, made by the README's Windows commands as they stand there,
# unpacked into a fresh directory and tried there under Wine as a sysop would,
# and made again with the footer options.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
.ci/need cmake make g++ g++-mingw-w64-x86-64 mandoc wine wine64 libxml2-utils
build=build/windows-zip-checks
mkdir -p "$build"

# A Wine session of its own, in a new prefix, made ready while the zip is
# made (.ci/wine-session says how).
. .ci/wine-start.sh
start_wine_session "$build"

# zelvik-view on Linux, whose ANSI art the Windows one's must match.
view=$build/linux
cmake -S . -B "$view" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
.ci/build "$view" --target zelvik-view >/dev/null

awk '/^## Windows/ { section = 1; next } /^## / { section = 0 }
     section && /^```/ { if (block) exit; block = 1; next } block' README.md >"$build/readme-windows.sh"
grep -q 'windows-zip.sh' "$build/readme-windows.sh" || { echo "README: no Windows block found" >&2; exit 1; }
bash -eu "$build/readme-windows.sh"
if ! wait "$wine_session"; then
  cat "$build/wine-session.log" >&2
  echo "windows-zip: the Wine session could not be made ready" >&2
  exit 1
fi

version=$(sed -n 's/^project(zelvik VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
unpacked=$(mktemp -d)
trap 'end_wine_session; rm -rf "$unpacked"' EXIT

# Unpacks zip $1 in $unpacked/$2 and checks what it holds; prints the folder.
unpack() {
  local zip="$PWD/$1"
  mkdir "$unpacked/$2"
  (cd "$unpacked/$2" && cmake -E tar xf "$zip")
  local top="$unpacked/$2/zelvik-$version-win64"
  local expected="./LICENSE.txt ./NEWS.txt ./examples/USERS.DAT ./examples/ZELVIK.CFG ./zelvik-guide.html ./zelvik-task.xml ./zelvik-view.exe ./zelvik.exe"
  local found
  found=$(cd "$top" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
  if [ "$found" != "$expected " ]; then
    echo "$1 holds: $found" >&2
    echo "expected: $expected" >&2
    return 1
  fi
  echo "$top"
}

# Every line of a text file ends with CR LF.
crlf() { sed 's/\r*$/\r/' "$1" | cmp -s - "$1" || { echo "$1: a line does not end with CR LF" >&2; return 1; }; }

top=$(unpack "build/windows-zip/zelvik-$version-win64.zip" plain)
cmp examples/ZELVIK.CFG "$top/examples/ZELVIK.CFG"
cmp examples/USERS.DAT "$top/examples/USERS.DAT"
crlf "$top/examples/ZELVIK.CFG"
crlf "$top/LICENSE.txt"
crlf "$top/NEWS.txt"
# The guide's words, as a browser shows them: lines run together.
guide=$(tr -s ' \n' '  ' <"$top/zelvik-guide.html")
for said in "schtasks /create /xml zelvik-task.xml /tn Zelvik" "Last Run Result" "(0x35) for 53" \
  "zelvik-view.exe" "pictures are a Linux feature" "File not found in module ZELVIK10"; do
  grep -qF "$said" <<<"$guide" || { echo "the guide does not say: $said" >&2; exit 1; }
done
# It starts with the WINDOWS section after its contents, and every anchor
# is one of its own: no two alike, and each link within it leads to one.
html="$top/zelvik-guide.html"
[ "$(sed -n '/^<\/nav>$/,$p' "$html" | grep -m1 -o ' id="[^"]*"')" = ' id="zelvik-WINDOWS"' ] ||
  { echo "the guide does not start with its WINDOWS section" >&2; exit 1; }
twice=$(grep -o ' id="[^"]*"' "$html" | sort | uniq -d)
[ -z "$twice" ] || { echo "the guide has anchors twice:" $twice >&2; exit 1; }
grep -o ' href="#[^"]*"' "$html" | sed 's/ href="#\(.*\)"/\1/' | sort -u | while read -r anchor; do
  grep -qF " id=\"$anchor\"" "$html" || { echo "the guide links to #$anchor, which it does not have" >&2; exit 1; }
done

# The example board: zelvik.exe writes the example bulletin byte for byte, and
# zelvik-view.exe --ansi writes the same ANSI art as zelvik-view on Linux.
(cd "$top/examples" && wine ../zelvik.exe </dev/null >/dev/null)
cmp tests/fixtures/example-bulletin.bbs "$top/examples/EDITORS.BBS"
(cd "$top/examples" && wine ../zelvik-view.exe --ansi EDITORS.BBS </dev/null >EDITORS.ANS)
"$view"/zelvik-view --ansi "$top/examples/EDITORS.BBS" | cmp - "$top/examples/EDITORS.ANS"

# The Application event log, as far as Wine shows it.  Wine's event log keeps
# nothing and has no Event Viewer: RegisterEventSourceW and ReportEventW are
# stubs that write what they are given to Wine's debug channels, which go to
# the Wine process's own standard error, not to the program's: the source,
# the event's type (0x0001 an error) and number to advapi's, and each string
# to eventlog's err channel.  A failed run logs its detail line, what to do
# and its report, a bulletin that callers will not see its warning, each as
# an error (event 1); a complete run logs nothing.  Prints those lines of a run in $1
# with ZELVIK.CFG line 3 $2 (no ZELVIK.CFG without it), without Wine's
# thread numbers and the addresses after ReportEventW's first four
# arguments, then zelvik's own standard error and its status.
events_of() {
  local board=$unpacked/events-$RANDOM status=0
  mkdir "$board"
  cp examples/USERS.DAT "$board/"
  [ -z "$1" ] || printf 'Events board\r\n\r\n%s\r\n' "$1" >"$board/ZELVIK.CFG"
  (cd "$board" && WINEDEBUG=-all,+eventlog,fixme+advapi wine "$top/zelvik.exe" </dev/null >/dev/null 2>"$board/debug") ||
    status=$?
  grep -E '^[0-9a-f]{4}:(fixme:advapi:(RegisterEventSourceW|ReportEventW|DeregisterEventSource)|[a-z]+:eventlog:)' \
    "$board/debug" | sed -E 's/^[0-9a-f]{4}://; s/^(fixme:advapi:ReportEventW \([^,]*,[^,]*,[^,]*,[^,]*),.*$/\1/'
  grep -vE '^[0-9a-f]{4}:' "$board/debug" || true
  echo "status $status"
}
source='fixme:advapi:RegisterEventSourceW ((null),L"Zelvik"): stub'
done_='fixme:advapi:DeregisterEventSource (00000000CAFE4242) stub'
remedy="start Zelvik in the board's directory, where ZELVIK.CFG is"
warning='EDIT.BBS.BBS: warning: written under this name, as line 3 of ZELVIK.CFG ends in .BBS and Zelvik puts .BBS after it (line 3 EDIT writes EDIT.BBS)'
printf '%s\n' "$source" 'fixme:advapi:ReportEventW (00000000CAFE4242,0x0001,0x0000,0x00000001' \
  'err:eventlog:ReportEventW L"ZELVIK.CFG: File not found"' "$done_" \
  "$source" 'fixme:advapi:ReportEventW (00000000CAFE4242,0x0001,0x0000,0x00000001' \
  "err:eventlog:ReportEventW L\"what to do: $remedy\"" "$done_" \
  "$source" 'fixme:advapi:ReportEventW (00000000CAFE4242,0x0001,0x0000,0x00000001' \
  'err:eventlog:ReportEventW L"File not found in module ZELVIK10 at address 0E4B:0041"' "$done_" \
  'zelvik: ZELVIK.CFG: File not found' "zelvik: what to do: $remedy" 'status 53' | cmp - <(events_of "") ||
  { echo "a failed run: not in the event log as expected:" >&2; events_of "" >&2; exit 1; }
printf '%s\n' "$source" 'fixme:advapi:ReportEventW (00000000CAFE4242,0x0001,0x0000,0x00000001' \
  "err:eventlog:ReportEventW L\"$warning\"" "$done_" "zelvik: $warning" 'status 0' | cmp - <(events_of EDIT.BBS) ||
  { echo "a warning: not in the event log as expected:" >&2; events_of EDIT.BBS >&2; exit 1; }
echo 'status 0' | cmp - <(events_of EDIT) ||
  { echo "a complete run: something in the event log:" >&2; events_of EDIT >&2; exit 1; }

# The task: UTF-16 with its byte-order mark, well-formed, and what the sysop
# is told it does.
task="$top/zelvik-task.xml"
[ "$(head -c 2 "$task" | od -An -tx1 | tr -d ' ')" = fffe ] || { echo "$task: no UTF-16 byte-order mark" >&2; exit 1; }
xmllint --noout "$task"
field() { xmllint --xpath "string(/*[local-name()='Task']//*[local-name()='$1'])" "$task"; }
expect() { [ "$(field "$1")" = "$2" ] || { echo "$task: $1 is '$(field "$1")', not '$2'" >&2; exit 1; }; }
expect Command 'C:\BBS\zelvik.exe'
expect WorkingDirectory 'C:\BBS'
expect StartBoundary 2026-01-01T04:17:00
expect DaysInterval 1
expect UserId BBS
expect LogonType S4U

# The footer options as on Linux.
ZELVIK_ZIP_BUILD=build/windows-zip-footer bash .ci/windows-zip.sh -DZELVIK_BOARD_NAME="Night Owl BBS" \
  -DZELVIK_BOARD_PHONE="555-0199" >/dev/null
top=$(unpack "build/windows-zip-footer/zelvik-$version-win64.zip" footer)
(cd "$top/examples" && wine ../zelvik.exe </dev/null >/dev/null)
LC_ALL=C sed 's/Zelvik Board  \* 555-0142/Night Owl BBS * 555-0199/' tests/fixtures/example-bulletin.bbs |
  cmp - "$top/examples/EDITORS.BBS"
echo "Windows zip: build/windows-zip/zelvik-$version-win64.zip"
