#!/usr/bin/env bash
# Installs Zelvik both ways the README shows, into /usr/local with
# cmake --install and into /usr with the Debian package, and checks for each
# that the scheduler files it installs work there: the systemd units pass
# systemd-analyze verify, and the cron line's command, run as cron runs it
# (env -i PATH=/usr/bin:/bin SHELL=/bin/sh) as the board's user on a board,
# writes the bulletin and mails nothing, or mails its status when the run
# fails.  The board's user is a system user made here.  Everything installed
# or made is removed again, and the stage refuses to start where it would
# overwrite a Zelvik of the machine's own.  Runs as root.
# ZELVIK_INSTALL_BUILD names the directory of its two builds (default
# build/install): local/ for /usr/local, deb/ for the package.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS

fail() {
  echo "install: $*" >&2
  exit 1
}
[ "$(id -u)" -eq 0 ] || fail "run as root: this stage installs Zelvik and makes a user"
.ci/need cmake make g++ dpkg-dev file systemd man-db

user=zelvik-bbs   # the board's user
if dpkg-query -W -f='${Status}' zelvik 2>/dev/null | grep -qv 'not-installed'; then
  fail "a zelvik package is installed already; this stage installs and purges its own (dpkg -P zelvik first)"
fi
for program in /usr/bin/zelvik /usr/local/bin/zelvik; do
  [ ! -e "$program" ] || fail "$program exists already; this stage installs and removes its own"
done
! id "$user" >/dev/null 2>&1 || fail "a user $user exists already; this stage makes and removes its own (userdel $user)"

work=$(mktemp -d /tmp/zelvik-install.XXXXXX)
# The board's user reaches its boards in here.
chmod 755 "$work"
made_user=no
local_installed=no
deb_installed=no

# Removes the /usr/local install: its files, then the directories it made,
# deepest first.  $work/local-files and $work/local-dirs say which.
remove_local() {
  local path
  while read -r path; do rm -f "$path"; done <"$work/local-files"
  sort -r "$work/local-dirs" | while read -r path; do rmdir "$path" || echo "install: cannot remove $path" >&2; done
}
cleanup() {
  local status=$?
  if [ "$local_installed" = yes ]; then remove_local || true; fi
  if [ "$deb_installed" = yes ]; then dpkg -P zelvik >/dev/null 2>&1 || true; fi
  if [ "$made_user" = yes ]; then userdel "$user" >/dev/null 2>&1 || true; fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

useradd --system --user-group --home-dir /nonexistent --no-create-home --shell /usr/sbin/nologin "$user"
made_user=yes

# Built as the README builds them: the package's build is configured for
# /usr, since the programs name their files as configured.
build=${ZELVIK_INSTALL_BUILD:-build/install}
for kind in local deb; do
  prefix=()
  [ "$kind" = local ] || prefix=(-DCMAKE_INSTALL_PREFIX=/usr)
  cmake -S . -B "$build/$kind" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DZELVIK_WERROR=ON "${prefix[@]}" >/dev/null
  cmake --build "$build/$kind" -j "${ZELVIK_JOBS:-$(nproc)}" >/dev/null
done

# A prefix given only at install time reaches the scheduler files too.
DESTDIR="$work/opt" cmake --install "$build/local" --prefix /opt/zelvik >/dev/null
contrib=$work/opt/opt/zelvik/share/doc/zelvik/contrib
grep -qF '$(/opt/zelvik/bin/zelvik </dev/null)' "$contrib/zelvik.cron" || fail "--prefix /opt/zelvik: the cron line does not name /opt/zelvik/bin/zelvik"
grep -qx 'ExecStart=/opt/zelvik/bin/zelvik' "$contrib/zelvik.service" || fail "--prefix /opt/zelvik: ExecStart names another program"

# Runs the shell command $1 as cron runs a job: as the board's user, in the
# environment Debian's cron gives it.  Standard output and standard error go
# into the mail ($work/mail), as cron mails them.
as_cron() {
  runuser -u "$user" -- env -i PATH=/usr/bin:/bin SHELL=/bin/sh HOME=/nonexistent LOGNAME="$user" \
    /bin/sh -c "$1" </dev/null >"$work/mail" 2>&1
}

# The checks of one install, whose programs are in $1/bin and whose
# documentation is in $1/share/doc/zelvik.
check_install() {
  local prefix=$1 program=$1/bin/zelvik docs=$1/share/doc/zelvik
  local contrib=$docs/contrib board=$work/board${1//\//-} line command path
  [ -x "$program" ] || fail "$prefix: no $program"

  # The units: the program by its full path, the board's user and directory
  # for the sysop to set, and what systemd itself checks.
  [ "$(sed -n 's/^ExecStart=//p' "$contrib/zelvik.service")" = "$program" ] ||
    fail "$prefix: zelvik.service starts another program"
  grep -qx 'User=bbs' "$contrib/zelvik.service" || fail "$prefix: zelvik.service has no User=bbs to set"
  grep -qx 'WorkingDirectory=/srv/bbs' "$contrib/zelvik.service" ||
    fail "$prefix: zelvik.service has no WorkingDirectory=/srv/bbs to set"
  systemd-analyze verify "$contrib/zelvik.service" "$contrib/zelvik.timer" ||
    fail "$prefix: systemd-analyze verify failed"

  # The cron line: one job, as the README shows it for /usr/local.
  line=$(grep -v '^#' "$contrib/zelvik.cron")
  [ "$(wc -l <<<"$line")" -eq 1 ] || fail "$prefix: zelvik.cron holds more than one job"
  grep -qxF "${line//"$program"//usr/local/bin/zelvik}" README.md ||
    fail "$prefix: the README shows another cron line than: $line"
  [ "$(awk '{ print $6 }' <<<"$line")" = bbs ] || fail "$prefix: zelvik.cron does not run as bbs"
  command=$(sed -E 's/^([^ ]+ +){5}[^ ]+ +//' <<<"$line")
  [[ $command == "cd /srv/bbs && "* ]] || fail "$prefix: the cron command does not start in /srv/bbs"
  command=${command/cd \/srv\/bbs /cd $board }

  # A board laid out as the README's, its files the board's user's.
  mkdir -p "$board/data" "$board/gen"
  cp "$docs/examples/USERS.DAT" "$board/data/"
  printf 'Night Owl BBS\r\n%s/data/\r\n%s/gen/EDITORS\r\n' "$board" "$board" >"$board/ZELVIK.CFG"
  chown -R "$user:" "$board"

  # A good run writes the bulletin, the board's user's, and mails nothing.
  as_cron "$command" || fail "$prefix: the cron command failed: $(cat "$work/mail")"
  [ ! -s "$work/mail" ] || fail "$prefix: a good run mails: $(cat "$work/mail")"
  cmp "$board/gen/EDITORS.BBS" tests/fixtures/example-bulletin.bbs || fail "$prefix: wrong bulletin"
  [ "$(stat -c %U "$board/gen/EDITORS.BBS")" = "$user" ] || fail "$prefix: the bulletin is not the board's user's"

  # A first run by hand as root leaves a bulletin of root's; the board's
  # user's next run fails on it and mails the detail line (from standard
  # error, so first), its status and the failure line.
  rm "$board/gen/EDITORS.BBS"
  (cd "$board" && "$program" </dev/null >/dev/null) || fail "$prefix: the run as root failed"
  as_cron "$command" || fail "$prefix: the cron command failed: $(cat "$work/mail")"
  {
    printf "zelvik: %s/gen/EDITORS.BBS: Permission denied\n" "$board"
    printf "zelvik failed with status 75\nZelvik v1.0\nCounts the board's callers by editor and writes the bulletin\n\n"
    printf "Path/File access error in module ZELVIK10 at address 0E4B:01BA\n"
  } | cmp - "$work/mail" || fail "$prefix: a root-owned bulletin: unexpected mail: $(cat "$work/mail")"

  # The README's mend: the bulletin given back to the board's user.
  chown "$user:" "$board/gen/EDITORS.BBS"
  as_cron "$command" || fail "$prefix: the cron command failed: $(cat "$work/mail")"
  [ ! -s "$work/mail" ] || fail "$prefix: after the chown: $(cat "$work/mail")"
  cmp "$board/gen/EDITORS.BBS" tests/fixtures/example-bulletin.bbs || fail "$prefix: wrong bulletin after the chown"

  # zelvik --help names the README this install put there.
  local help
  help=$("$program" --help) || fail "$prefix: zelvik --help failed"
  grep -qF "$docs/README.md" <<<"$help" || fail "$prefix: zelvik --help names another README: $(tail -1 <<<"$help")"
  [ -f "$docs/README.md" ] || fail "$prefix: no $docs/README.md"

  # The manual page names only files that are there: what it names in the
  # package's documentation directory, or in that of cmake --install, this
  # install has in its own.
  MANWIDTH=1000 LC_ALL=C man -l "$prefix/share/man/man1/zelvik.1.gz" |
    { grep -oE '/usr(/local)?/share/doc/zelvik(/[[:alnum:]._-]+)*/?' || true; } | sort -u >"$work/paths"
  [ -s "$work/paths" ] || fail "$prefix: zelvik(1) names no documentation"
  while read -r path; do
    path=${path#/usr/local}
    path=$prefix${path#/usr}
    [ -e "$path" ] || fail "$prefix: zelvik(1) names $path, which is not installed"
  done <"$work/paths"
}

# /usr/local, with cmake --install.  A staged install first lists what it
# puts there, so that the removal takes exactly that and the directories it
# made.
DESTDIR="$work/staged" cmake --install "$build/local" >/dev/null
: >"$work/local-files"
: >"$work/local-dirs"
while read -r path; do
  if [ -d "$work/staged$path" ]; then
    [ -d "$path" ] || echo "$path" >>"$work/local-dirs"
  else
    [ ! -e "$path" ] || fail "$path exists already; this stage installs and removes its own"
    echo "$path" >>"$work/local-files"
  fi
done < <(cd "$work/staged" && find . -mindepth 1 | sed 's/^\.//' | sort)
local_installed=yes
cmake --install "$build/local" >/dev/null
check_install /usr/local
remove_local
local_installed=no
while read -r path; do [ ! -e "$path" ] || fail "left behind: $path"; done < <(cat "$work/local-files" "$work/local-dirs")

# /usr, with the Debian package.  A build for /usr/local makes none.
rm -f "$build"/*/zelvik_*.deb
! (cd "$build/local" && cpack -G DEB >/dev/null 2>&1) || fail "cpack made a package for /usr from a build for /usr/local"
(cd "$build/deb" && cpack -G DEB >/dev/null 2>&1) || fail "cpack failed"
deb_installed=yes
dpkg -i "$build/deb/zelvik_1.0.0_amd64.deb" >/dev/null
check_install /usr
dpkg -P zelvik >/dev/null 2>&1
deb_installed=no
[ ! -e /usr/bin/zelvik ] || fail "dpkg -P left /usr/bin/zelvik"

userdel "$user"
made_user=no
! id "$user" >/dev/null 2>&1 || fail "userdel left $user"
! getent group "$user" >/dev/null || fail "userdel left the group $user"

echo "install: /usr/local (cmake --install) and /usr (the package) installed, scheduled as $user and removed in $((SECONDS - started)) s"
