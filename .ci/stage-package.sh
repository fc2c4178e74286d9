#!/usr/bin/env bash
# Builds and installs the Debian package with the README's own recipe,
# contrib/package.sh, checks it with lintian, runs the installed programs and
# pages the way a sysop would, builds and installs it again with another
# footer, and removes it, checking that nothing of it is left.  Runs as root.
# The scheduler files it installs are tried in .ci/stage-install.sh, which
# builds in the same build/deb.
# ci-weight: 1
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
.ci/need lintian man-db python3-debian

fail() {
  echo "package: $*" >&2
  exit 1
}

if dpkg-query -W -f='${Status}' zelvik 2>/dev/null | grep -qv 'not-installed'; then
  fail "a zelvik package is installed already; this stage installs and purges its own (dpkg -P zelvik first)"
fi

work=$(mktemp -d /tmp/zelvik-package.XXXXXX)
installed=no
cleanup() {
  local status=$?
  if [ "$installed" = yes ]; then dpkg -P zelvik >/dev/null 2>&1 || true; fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

# The README's commands, as the README has them; a warning of the build fails
# here, as it does in the main build.
grep -qxF 'bash contrib/package.sh "Night Owl BBS" 555-0199' README.md ||
  fail "the README shows another package recipe than contrib/package.sh"
version=$(sed -n 's/^project(zelvik VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
installed=yes
bash contrib/package.sh 2>&1 | tee "$work/build"
! grep -q 'warning:' "$work/build" || fail "the package's build warns"
deb=build/deb/zelvik_${version}_amd64.deb
[ -f "$deb" ] || fail "no $deb"

# One version everywhere: the package, the changelog, the news, the pages.
[ "$(sed -n '1s/^zelvik (\(.*\)) .*/\1/p' contrib/debian/changelog)" = "$version" ] ||
  fail "contrib/debian/changelog does not start with $version"
[ "$(grep -m1 '^## ' NEWS.md)" = "## $version" ] || fail "NEWS.md does not start with $version"
for page in zelvik zelvik-view; do
  head -1 "man/$page.1" | grep -qF "\"Zelvik $version\"" || fail "man/$page.1 is not of version $version"
done

# The control file.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zelvik ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = amd64 ] || fail "Architecture: $(field Architecture)"
[ "$(field Maintainer)" = "Zelvik developers <maintainers@users.noreply.c-seed-8a7cd204.example>" ] ||
  fail "Maintainer: $(field Maintainer)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[ "$(field Priority)" = optional ] || fail "Priority: $(field Priority)"
for library in libc6 libansilove1; do
  field Depends | grep -Eq "(^|, )$library \(>= " || fail "Depends has no $library: $(field Depends)"
done

# The contents: stripped programs, pages compressed without name or time.
mkdir "$work/deb"
dpkg-deb -x "$deb" "$work/deb"
for program in zelvik zelvik-view; do
  file -b "$work/deb/usr/bin/$program" | grep -q ', stripped' || fail "$program is not stripped"
done
for page in zelvik.1 zelvik-view.1; do
  gz="$work/deb/usr/share/man/man1/$page.gz"
  # Bytes 3 to 7 of a gzip header: flags (a stored name sets bit 3) and time.
  [ "$(od -An -tx1 -j3 -N5 "$gz" | tr -d ' \n')" = 0000000000 ] || fail "$page.gz keeps a name or a time"
  cmp -s <(gzip -dc "$gz") "man/$page" || fail "$page.gz is not man/$page"
done
for doc in copyright sysop-guide.md NEWS.md; do
  [ -f "$work/deb/usr/share/doc/zelvik/$doc" ] || fail "no $doc in /usr/share/doc/zelvik"
done
cmp -s "$work/deb/usr/share/doc/zelvik/NEWS.md" NEWS.md || fail "the installed NEWS.md is not NEWS.md"
cmp -s "$work/deb/usr/share/doc/zelvik/sysop-guide.md" docs/sysop-guide.md ||
  fail "the installed sysop-guide.md is not docs/sysop-guide.md"
# lintian checks the machine-readable copyright format in source packages
# only.  Debian's own parser checks it here; every licence it names has its
# text, and the one licence is LICENSE's, for the same holder.
/usr/bin/python3 - "$work/deb/usr/share/doc/zelvik/copyright" LICENSE <<'EOF' || fail "the copyright file is not right"
import sys
from debian.copyright import Copyright

with open(sys.argv[1], encoding="utf-8") as file:
    copyright = Copyright(file, strict=True)
with open(sys.argv[2], encoding="utf-8") as file:
    license_lines = file.read().splitlines()
texts = {p.license.synopsis: p.license.text for p in copyright.all_license_paragraphs()}
for paragraph in copyright.all_files_paragraphs():
    name = paragraph.license.synopsis
    text = paragraph.license.text or texts.get(name, "")
    if not text:
        sys.exit(f"copyright: Files {' '.join(paragraph.files)}: no text for the licence {name}")
    if name != "Expat" or text.split() != " ".join(license_lines[4:]).split():
        sys.exit(f"copyright: Files {' '.join(paragraph.files)}: not the MIT (Expat) licence of LICENSE")
    if f"Copyright (c) {paragraph.copyright}" != license_lines[2]:
        sys.exit(f"copyright: {paragraph.copyright!r} is not the holder of LICENSE: {license_lines[2]!r}")
EOF
[ ! -e "$work/deb/usr/share/doc/zelvik/examples/run.sh" ] || fail "run.sh needs the source tree"

# lintian's note on running as root is no finding.  Debian's hardening is
# checked to the last informational tag, and nothing is overridden.
lintian -I --pedantic --show-overrides --fail-on error "$deb" >"$work/lintian" 2>&1 ||
  { cat "$work/lintian"; fail "lintian reports an error"; }
grep -v 'running with root privileges' "$work/lintian" | sed 's/^/lintian: /' || true
! grep -v '^O: ' "$work/lintian" | grep -q 'hardening' || fail "lintian finds the hardening incomplete"
! grep -q '^O: ' "$work/lintian" || fail "lintian overrides a finding: $(grep '^O: ' "$work/lintian")"
for flag in -D_FORTIFY_SOURCE= -fstack-protector-strong; do
  grep -q -- "$flag" build/deb/CMakeFiles/zelvik.dir/flags.make || fail "zelvik is built without $flag"
done

dpkg -L zelvik | sort >"$work/files"
[ "$(command -v zelvik)" = /usr/bin/zelvik ] || fail "zelvik is not /usr/bin/zelvik"

# A good run on a copy of the installed example board: banner only, status 0,
# and the bulletin byte for byte.
cp -r /usr/share/doc/zelvik/examples "$work/board"
status=0
(cd "$work/board" && /usr/bin/zelvik </dev/null >"$work/out") || status=$?
[ "$status" -eq 0 ] || fail "example board: status $status"
printf "Zelvik v1.0\r\nCounts the board's callers by editor and writes the bulletin\r\n" | cmp - "$work/out" ||
  fail "example board: unexpected output"
cmp "$work/board/EDITORS.BBS" tests/fixtures/example-bulletin.bbs || fail "example board: wrong bulletin"
/usr/bin/zelvik-view --plain "$work/board/EDITORS.BBS" >"$work/view" || fail "zelvik-view failed"
grep -q 'Callers By Editor' "$work/view" || fail "zelvik-view shows no title"
/usr/bin/zelvik-view --png "$work/view.png" "$work/board/EDITORS.BBS" || fail "zelvik-view --png failed"
[ "$(file -b "$work/view.png")" = "PNG image data, 640 x 128, 4-bit colormap, non-interlaced" ] ||
  fail "zelvik-view --png drew $(file -b "$work/view.png")"
/usr/bin/zelvik-view --ansi "$work/board/EDITORS.BBS" >"$work/view.ans" || fail "zelvik-view --ansi failed"
tail -c 129 "$work/view.ans" | head -c 8 | grep -q "SAUCE00" || fail "zelvik-view --ansi wrote no SAUCE record"

# A failed run, as a scheduler sees it: no key wait, the error's status.
mkdir "$work/empty"
status=0
(cd "$work/empty" && /usr/bin/zelvik </dev/null >"$work/out" 2>"$work/err") || status=$?
[ "$status" -eq 53 ] || fail "no ZELVIK.CFG: status $status, not 53"
report="File not found in module ZELVIK10 at address 0E4B:0041"
printf "Zelvik v1.0\r\nCounts the board's callers by editor and writes the bulletin\r\n\r\n%s\r\n" "$report" |
  cmp - "$work/out" || fail "no ZELVIK.CFG: unexpected output"
echo "zelvik: ZELVIK.CFG: No such file or directory" | cmp - "$work/err" ||
  fail "no ZELVIK.CFG: unexpected detail line: $(cat "$work/err")"

# zelvik(1) says where Zelvik's screen is not a DOS console's, and what
# line 3 names on Windows and with its .BBS written.
MANWIDTH=1000 man -l man/zelvik.1 2>/dev/null >"$work/page"
for said in 'cleared at the start only when standard output is the terminal' 'colours are reset at the end' \
  'EDITORS.BBS.BBS' 'NUL' 'CON' 'PRN' 'AUX' 'COM1'; do
  tr '\n' ' ' <"$work/page" | tr -s ' ' | grep -qF "$said" || fail "zelvik(1) does not say: $said"
done

# The manual pages, from the tree and installed, render without a warning.
for page in zelvik zelvik-view; do
  warnings=$(MANWIDTH=80 man --warnings -l "man/$page.1" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man/$page.1: $warnings"
  warnings=$(MANWIDTH=80 man --warnings "$page" 2>&1 >"$work/page")
  [ -z "$warnings" ] || fail "installed $page(1): $warnings"
  grep -q "^NAME" "$work/page" || fail "installed $page(1) has no NAME"
done

# The README's recipe again with another footer, over the package installed:
# the same version, so only --reinstall replaces it.  The programs and the
# bulletin then carry the new footer.
bash contrib/package.sh "Night Owl BBS" 555-0199 2>&1 | tee "$work/build"
! grep -q 'warning:' "$work/build" || fail "the package's build warns"
/usr/bin/zelvik --version | sed -n 2p | grep -qx 'Bulletin footer: Night Owl BBS, 555-0199' ||
  fail "another footer did not reach the installed package: $(/usr/bin/zelvik --version | sed -n 2p)"
rm "$work/board/EDITORS.BBS"
(cd "$work/board" && /usr/bin/zelvik </dev/null >"$work/out") || fail "example board: the run with another footer failed"
printf "Zelvik v1.0\r\nCounts the board's callers by editor and writes the bulletin\r\n" | cmp - "$work/out" ||
  fail "example board with another footer: unexpected output"
LC_ALL=C sed 's/Zelvik Board  \* 555-0142/Night Owl BBS * 555-0199/' tests/fixtures/example-bulletin.bbs |
  cmp - "$work/board/EDITORS.BBS" || fail "example board: the bulletin does not carry the new footer"

# Removal, then purge, leaves no file of the package; a directory may stay
# only when another package owns it too.
dpkg -r zelvik
[ ! -e /usr/bin/zelvik ] || fail "dpkg -r left /usr/bin/zelvik"
# Without conffiles dpkg -r removes everything, and dpkg -P warns that
# nothing is left to purge.
dpkg -P zelvik
installed=no
dpkg-query -W -f='${Status}' zelvik 2>/dev/null | grep -qv 'not-installed' && fail "zelvik is still known to dpkg"
while read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  if [ -d "$path" ] && [ ! -L "$path" ] && dpkg -S "$path" >/dev/null 2>&1; then continue; fi
  fail "left behind: $path"
done <"$work/files"

echo "package: $deb built, checked, installed, run and removed in $((SECONDS - started)) s"
