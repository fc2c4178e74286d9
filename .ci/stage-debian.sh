#!/usr/bin/env bash
# The Debian package, checked the way Debian checks its own.  Built once, with
# dpkg-buildpackage from a copy of the tree in /var/cache/zelvik-ci/debian
# (the tests run in dh_auto_test),
# then: lintian --pedantic on the .changes (no error, no warning, and no
# override file), the package's contents, piuparts in a minimal Debian 12
# (install, remove, purge, and the upgrade from the previous build this
# machine made, kept in /var/cache/zelvik-ci), and autopkgtest with the null
# runner (debian/tests: the installed zelvik on a board, and the installed
# service in a container with systemd as PID 1), which installs the package
# on this machine; it is purged again at the end.  Runs as root.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
fail() {
  echo "debian: $*" >&2
  exit 1
}
[ "$(id -u)" -eq 0 ] || fail "run as root: piuparts and autopkgtest install packages"
.ci/need dpkg-dev debhelper lintian piuparts autopkgtest debootstrap systemd systemd-container \
  python3-debian man-db file
# The build's own needs (debian/control's Build-Depends), for the runner to
# install up front; apt-get build-dep below catches any this line misses.
.ci/need cmake fuse3 libansilove-dev libfuse3-dev libgmock-dev libgtest-dev libpng-dev libvterm-dev \
  pkgconf python3 strace
# One run of this stage at a time on a machine (another clone's CI waits):
# it installs and purges the package on the machine, and builds and keeps
# its files in /var/cache/zelvik-ci, which a second run would remove.
exec 8>/run/lock/zelvik-ci-debian.lock
flock 8
if dpkg-query -W -f='${Status}' zelvik 2>/dev/null | grep -qv 'not-installed'; then
  fail "a zelvik package is installed already; this stage installs and purges its own (dpkg -P zelvik first)"
fi

work=$(mktemp -d /tmp/zelvik-debian.XXXXXX)
# Some tests run the built zelvik as another user, who must reach it.
chmod 755 "$work"
installed=no
cleanup() {
  local status=$?
  if [ "$installed" = yes ]; then dpkg -P zelvik >/dev/null 2>&1 || true; fi
  rm -rf "$work" /var/cache/zelvik-ci/debian
  exit "$status"
}
trap cleanup EXIT
# Another apt at work (a stage beside this one) is waited for, also by the
# apt-get that autopkgtest and piuparts run.
printf 'DPkg::Lock::Timeout "300";\n' >"$work/apt.conf"
export APT_CONFIG=$work/apt.conf

# The build, as the README's recipe has it, in a copy: dpkg-buildpackage
# writes its packages beside the tree.  The copy is always in the same place,
# so that a compiler cache (CI's ccache) knows its compilations again.
grep -qxF 'dpkg-buildpackage -us -uc -b' docs/sysop-guide.md README.md 2>/dev/null ||
  fail "neither the README nor docs/sysop-guide.md builds with dpkg-buildpackage -us -uc -b"
cache=/var/cache/zelvik-ci
tree=$cache/debian/zelvik
rm -rf "$cache/debian"
mkdir -p "$tree"
chmod 755 "$cache" "$cache/debian"
git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$tree"
dpkg-checkbuilddeps debian/control 2>/dev/null || apt-get build-dep -y -qq ./
(cd "$tree" && DEB_BUILD_OPTIONS="parallel=${ZELVIK_JOBS:-$(nproc)}" dpkg-buildpackage -us -uc -b) \
  >"$work/build.log" 2>&1 || { tail -100 "$work/build.log"; fail "dpkg-buildpackage failed"; }
# The programs build without a warning under Debian's flags.  The tests'
# code is built there too, with fortified calls whose unused results GCC
# warns of even through a cast to void: those are shown, not fatal.
! grep 'warning:' "$work/build.log" | grep -v "^$tree/tests/" || fail "the package's build warns"
grep 'warning:' "$work/build.log" | sed "s|^$tree/||; s/^/debian: in a test: /" | sort -u || true
grep -q '^100% tests passed' "$work/build.log" || fail "dh_auto_test ran no tests"
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
deb=$cache/debian/zelvik_${version}_amd64.deb
changes=$cache/debian/zelvik_${version}_amd64.changes
[ -f "$deb" ] && [ -f "$changes" ] || fail "no $deb and $changes"

# One version everywhere: the package, the build, the news, the pages.
[ "$(sed -n 's/^project(zelvik VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)" = "$version" ] ||
  fail "CMakeLists.txt is not of version $version"
[ "$(grep -m1 '^## ' NEWS.md)" = "## $version" ] || fail "NEWS.md does not start with $version"
for page in zelvik zelvik-view; do
  head -1 "man/$page.1" | grep -qF "\"Zelvik $version\"" || fail "man/$page.1 is not of version $version"
done

# lintian, to the last pedantic tag, and nothing overridden.
! ls debian/*lintian-overrides debian/source/*lintian-overrides 2>/dev/null || fail "an override file"
lintian -I -E --pedantic --show-overrides --fail-on error,warning "$changes" >"$work/lintian" 2>&1 ||
  { cat "$work/lintian"; fail "lintian reports an error or a warning"; }
grep -v 'running with root privileges' "$work/lintian" | sed 's/^/debian: lintian: /' || true

# The contents: stripped programs, pages compressed without name or time, the
# cron file and the board's settings the conffiles, the copyright LICENSE's.
mkdir "$work/deb"
dpkg-deb -x "$deb" "$work/deb"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles >"$work/conffiles"
[ "$(sort "$work/conffiles")" = "$(printf '/etc/cron.d/zelvik\n/etc/zelvik/zelvik.env')" ] ||
  fail "conffiles: $(cat "$work/conffiles")"
for program in zelvik zelvik-view; do
  file -b "$work/deb/usr/bin/$program" | grep -q ', stripped' || fail "$program is not stripped"
done
for page in zelvik.1 zelvik-view.1; do
  gz="$work/deb/usr/share/man/man1/$page.gz"
  # Bytes 3 to 7 of a gzip header: flags (a stored name sets bit 3) and time.
  [ "$(od -An -tx1 -j3 -N5 "$gz" | tr -d ' \n')" = 0000000000 ] || fail "$page.gz keeps a name or a time"
  cmp -s <(gzip -dc "$gz") "man/$page" || fail "$page.gz is not man/$page"
  warnings=$(MANWIDTH=80 man --warnings -l "$gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page: $warnings"
done
cmp -s "$work/deb/usr/share/doc/zelvik/NEWS.md" NEWS.md || fail "the installed NEWS.md is not NEWS.md"
cmp -s "$work/deb/usr/share/doc/zelvik/sysop-guide.md" docs/sysop-guide.md ||
  fail "the installed sysop-guide.md is not docs/sysop-guide.md"
# lintian checks the machine-readable copyright format in source packages
# only.  Debian's own parser checks it here: the one licence is LICENSE's,
# for the same holder.
/usr/bin/python3 - "$work/deb/usr/share/doc/zelvik/copyright" LICENSE <<'END' || fail "the copyright file is not right"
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
    if name != "Expat" or text.split() != " ".join(license_lines[4:]).split():
        sys.exit(f"copyright: Files {' '.join(paragraph.files)}: not the MIT (Expat) licence of LICENSE")
    if f"Copyright (c) {paragraph.copyright}" != license_lines[2]:
        sys.exit(f"copyright: {paragraph.copyright!r} is not the holder of LICENSE: {license_lines[2]!r}")
END

# piuparts in a minimal Debian 12 made once with debootstrap and kept.  The
# upgrade is from a package this stage built before on this machine, offered
# to the chroot's apt as a repository of its own; the first run has none.
mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
mirror=${mirror:-http://deb.debian.org/debian}
base=$cache/piuparts-bookworm.tar.gz
mkdir -p "$cache/previous"
if [ ! -s "$base" ]; then
  echo "debian: making the minimal Debian 12 for piuparts in $base"
  debootstrap --variant=minbase bookworm "$work/base" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -20 "$work/debootstrap.log"; fail "debootstrap failed"; }
  tar -C "$work/base" -czf "$base.new" . && mv "$base.new" "$base"
  rm -rf "$work/base"
fi
# The build to upgrade from: the newest one kept of an older version, else
# one of this version; offered alone, as apt would take the newest.
upgrade=()
from=
for kept in "$cache/previous/"zelvik_*_amd64.deb; do
  [ -f "$kept" ] || continue
  kept_version=$(dpkg-deb -f "$kept" Version)
  if dpkg --compare-versions "$kept_version" lt "$version"; then
    if [ -z "$from" ] || dpkg --compare-versions "$kept_version" gt "$(dpkg-deb -f "$from" Version)"; then
      from=$kept
    fi
  elif [ -z "$from" ] && [ "$kept_version" = "$version" ]; then
    from=$kept
  fi
done
rm -rf "$cache/upgrade-from"
if [ -n "$from" ]; then
  mkdir "$cache/upgrade-from"
  cp "$from" "$cache/upgrade-from/"
  (cd "$cache/upgrade-from" && dpkg-scanpackages . >Packages 2>/dev/null)
  upgrade=(--bindmount="$cache/upgrade-from" --extra-repo="deb [trusted=yes] file://$cache/upgrade-from ./")
  echo "debian: piuparts upgrades from $(basename "$from")"
else
  echo "debian: piuparts has no earlier build to upgrade from yet (the next run will: $cache/previous)"
fi
piuparts --basetgz="$base" --distribution=bookworm --mirror="$mirror main" --no-eatmydata \
  "${upgrade[@]}" --log-file="$work/piuparts.log" "$deb" >/dev/null 2>&1 ||
  { tail -60 "$work/piuparts.log"; fail "piuparts failed"; }
grep -E 'PASS:|upgrade' "$work/piuparts.log" | grep -vi 'debug' | sed 's/^/debian: piuparts: /' | tail -5
if [ ${#upgrade[@]} -gt 0 ]; then
  grep -q 'PASS: Installation, upgrade and purging tests' "$work/piuparts.log" || fail "piuparts did not test the upgrade"
fi

# autopkgtest on this machine: the package is installed here for the tests.
installed=yes
autopkgtest --output-dir="$work/autopkgtest" "$deb" "$tree" -- null >"$work/autopkgtest.log" 2>&1 ||
  { grep -v '^\(Get\|Hit\|Ign\|Reading\|Fetched\):*' "$work/autopkgtest.log" | tail -150; fail "autopkgtest failed"; }
sed -n '/^board\|^service/p' "$work/autopkgtest/summary" | sed 's/^/debian: autopkgtest: /'
[ "$(grep -c ' PASS$' "$work/autopkgtest/summary")" -eq 2 ] || fail "autopkgtest: $(cat "$work/autopkgtest/summary")"

# As autopkgtest left it installed: the package again over an edited cron
# file and board's settings keeps the edits; a purge removes them and the
# timers' stamps (which systemd makes on a timer's first run, and no test
# here waits for).
sed -i 's/^MAILTO=root/MAILTO=sysop/' /etc/cron.d/zelvik
sed -i "s/^#ZELVIK_BOARD_NAME=/ZELVIK_BOARD_NAME=/" /etc/zelvik/zelvik.env
dpkg -i "$deb" >/dev/null
grep -qx 'MAILTO=sysop' /etc/cron.d/zelvik || fail "the package again lost the sysop's edit of the cron file"
grep -qx "ZELVIK_BOARD_NAME='Night Owl BBS'" /etc/zelvik/zelvik.env || fail "the package again lost the sysop's edit"
stamps="/var/lib/systemd/timers/stamp-zelvik.timer /var/lib/systemd/timers/stamp-zelvik-stale.timer"
mkdir -p /var/lib/systemd/timers
for stamp in $stamps; do
  [ -e "$stamp" ] || touch "$stamp"
done
dpkg -P zelvik >/dev/null
installed=no
for path in /etc/cron.d/zelvik /etc/zelvik $stamps; do
  [ ! -e "$path" ] || fail "the purge left $path"
done
left=$(find /etc /var/lib -path /var/lib/dpkg -prune -o -name '*zelvik*' -print)
[ -z "$left" ] || fail "the purge left: $left"

# Kept for the upgrade tests of later runs, one build of each version.
cp "$deb" "$cache/previous/"
rm -rf "$cache/upgrade-from"
echo "debian: $(basename "$deb") built, checked with lintian, piuparts and autopkgtest in $((SECONDS - started)) s"
