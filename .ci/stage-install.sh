#!/usr/bin/env bash
# Installs Zelvik both ways the README shows, into /usr/local with
# cmake --install and into /usr with the Debian package (contrib/package.sh,
# in the build/deb the package stage uses too), and checks for each that the
# scheduler files it installs work there: the systemd units pass
# systemd-analyze verify, the service's exposure is 2.0 or less, and where
# systemd is PID 1 the service writes the bulletin once; the cron line's
# command, run as cron runs it (env -i PATH=/usr/bin:/bin SHELL=/bin/sh) as
# the board's user on a board, writes the bulletin and mails nothing, or
# mails its status when the run fails, and once Zelvik is removed does
# nothing.  The installed documentation names only what is installed.  The
# board's user is a system user made here.  Everything installed or made is
# removed again, and the stage refuses to start where it would overwrite a
# Zelvik of the machine's own.  Runs as root.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS

fail() {
  echo "install: $*" >&2
  exit 1
}
[ "$(id -u)" -eq 0 ] || fail "run as root: this stage installs Zelvik and makes a user"
.ci/need cmake make g++ dpkg-dev file systemd man-db libansilove-dev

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
# Where systemd is PID 1: a board outside /tmp, which the service's
# PrivateTmp= hides, and the unit that runs on it.
systemd_board=
systemd_unit=/run/systemd/system/zelvik-install-stage.service

# Removes the /usr/local install: its files, then the directories it made,
# deepest first.  $work/local-files and $work/local-dirs say which.
remove_local() {
  local path
  while read -r path; do rm -f "$path"; done <"$work/local-files"
  sort -r "$work/local-dirs" | while read -r path; do rmdir "$path" || echo "install: cannot remove $path" >&2; done
}
cleanup() {
  local status=$?
  if [ -n "$systemd_board" ]; then
    rm -f "$systemd_unit"
    systemctl daemon-reload || true
    rm -rf "$systemd_board"
  fi
  if [ "$local_installed" = yes ]; then remove_local || true; fi
  if [ "$deb_installed" = yes ]; then dpkg -P zelvik >/dev/null 2>&1 || true; fi
  if [ "$made_user" = yes ]; then userdel "$user" >/dev/null 2>&1 || true; fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

useradd --system --user-group --home-dir /nonexistent --no-create-home --shell /usr/sbin/nologin "$user"
made_user=yes

# The /usr/local build as the README builds it, and with the README's
# options; a warning fails here, as it does in the main build.  The package
# is built by the README's script, in build/deb.
grep -qF 'cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DZELVIK_PNG=ON ' README.md ||
  fail "the README builds for cmake --install in another way than this stage"
local_build=build/install
cmake -S . -B "$local_build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DZELVIK_PNG=ON 2>&1 | tee "$work/build"
cmake --build "$local_build" -j "${ZELVIK_JOBS:-$(nproc)}" 2>&1 | tee -a "$work/build"
! grep -q 'warning:' "$work/build" || fail "the build for cmake --install warns"

# A prefix given only at install time reaches the scheduler files too.
DESTDIR="$work/opt" cmake --install "$local_build" --prefix /opt/zelvik
contrib=$work/opt/opt/zelvik/share/doc/zelvik/contrib
grep -qF '$(/opt/zelvik/bin/zelvik </dev/null)' "$contrib/zelvik.cron" || fail "--prefix /opt/zelvik: the cron line does not name /opt/zelvik/bin/zelvik"
grep -qF 'test -x /opt/zelvik/bin/zelvik || exit 0;' "$contrib/zelvik.cron" || fail "--prefix /opt/zelvik: the cron line tests another program"
grep -qx 'ExecStart=/opt/zelvik/bin/zelvik' "$contrib/zelvik.service" || fail "--prefix /opt/zelvik: ExecStart names another program"

# The README's removal commands remove every scheduler file that the README
# copies into /etc.
removal=$(sed -n '/^## Removing Zelvik$/,/^## /p' README.md)
for file in /etc/cron.d/zelvik /etc/systemd/system/zelvik.service /etc/systemd/system/zelvik.timer; do
  grep -qE "^cp .*/etc/${file#/etc/}\$|^cp .*${file%/*}/\$" README.md || fail "the README copies no $file"
  grep -qE "^rm -f (.* )?$file( |\$)" <<<"$removal" || fail "the README's removal commands leave $file"
done
grep -qx 'systemctl disable --now zelvik.timer' <<<"$removal" || fail "the README's removal leaves zelvik.timer enabled"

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
  for setting in WorkingDirectory ReadWritePaths; do
    grep -qx "$setting=/srv/bbs" "$contrib/zelvik.service" ||
      fail "$prefix: zelvik.service has no $setting=/srv/bbs to set"
  done
  systemd-analyze verify "$contrib/zelvik.service" "$contrib/zelvik.timer" ||
    fail "$prefix: systemd-analyze verify failed"
  # Hardened: an exposure of 2.0 or less, as systemd rates it.
  systemd-analyze security --offline=yes --threshold=20 "$contrib/zelvik.service" >"$work/security" ||
    { cat "$work/security"; fail "$prefix: zelvik.service is exposed more than 2.0"; }
  tail -1 "$work/security"

  # The cron file: its mail to root, and one job, as the README shows it for
  # /usr/local, that first makes sure Zelvik is still there.
  grep -qx 'MAILTO=root' "$contrib/zelvik.cron" || fail "$prefix: zelvik.cron sets no MAILTO=root"
  line=$(grep -v '^#' "$contrib/zelvik.cron" | grep -v '^MAILTO=')
  [ "$(wc -l <<<"$line")" -eq 1 ] || fail "$prefix: zelvik.cron holds more than one job"
  grep -qxF "${line//"$program"//usr/local/bin/zelvik}" README.md ||
    fail "$prefix: the README shows another cron line than: $line"
  [ "$(awk '{ print $6 }' <<<"$line")" = bbs ] || fail "$prefix: zelvik.cron does not run as bbs"
  command=$(sed -E 's/^([^ ]+ +){5}[^ ]+ +//' <<<"$line")
  [[ $command == "test -x $program || exit 0; cd /srv/bbs && "* ]] ||
    fail "$prefix: the cron command does not test for $program first, then start in /srv/bbs"
  command=${command/cd \/srv\/bbs /cd $board }
  cron_command=$command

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
  (cd "$board" && "$program" </dev/null >"$work/out") || fail "$prefix: the run as root failed: $(cat "$work/out")"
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
  # zelvik --version names the licence's terms this install put there.
  "$program" --version | grep -qxF "License MIT: the terms are in $docs/copyright." ||
    fail "$prefix: zelvik --version names another licence: $("$program" --version)"
  [ -f "$docs/copyright" ] || fail "$prefix: no $docs/copyright"

  # The documentation names only files that are there: the installed README
  # no file that only the source has, and it and the manual page nothing in
  # the package's documentation directory, or in that of cmake --install,
  # that this install has not in its own.
  ! grep -nE '\.ci/|examples/run\.sh|contrib/package\.sh|(^|[ `(])(src|tests|bench|docs|build)/' "$docs/README.md" ||
    fail "$prefix: the installed README names files of the source"
  for doc in "$docs/README.md" "$docs/NEWS.md" "$prefix/share/man/man1/zelvik.1.gz"; do
    if [ "${doc%.gz}" = "$doc" ]; then cat "$doc"; else MANWIDTH=1000 LC_ALL=C man -l "$doc"; fi |
      { grep -oE '/usr(/local)?/share/doc/zelvik(/[[:alnum:]._-]+)*/?' || true; } | sort -u >"$work/paths"
    [ -s "$work/paths" ] || [ "$doc" = "$docs/NEWS.md" ] || fail "$prefix: $doc names no documentation"
    while read -r path; do
      path=${path#/usr/local}
      path=$prefix${path#/usr}
      [ -e "$path" ] || fail "$prefix: $doc names $path, which is not installed"
    done <"$work/paths"
  done

  # The service run by systemd once, where systemd runs this machine: on a
  # board outside /tmp (PrivateTmp= hides it) set as the README says.
  if [ "$(cat /proc/1/comm)" = systemd ]; then
    systemd_board=$(mktemp -d /srv/zelvik-install.XXXXXX)
    chmod 755 "$systemd_board"
    mkdir -p "$systemd_board/data" "$systemd_board/gen"
    cp "$docs/examples/USERS.DAT" "$systemd_board/data/"
    printf 'Night Owl BBS\r\n%s/data/\r\n%s/gen/EDITORS\r\n' "$systemd_board" "$systemd_board" \
      >"$systemd_board/ZELVIK.CFG"
    chown -R "$user:" "$systemd_board"
    sed -e "s|^User=bbs\$|User=$user|" -e "s|^WorkingDirectory=/srv/bbs\$|WorkingDirectory=$systemd_board|" \
      -e "s|^ReadWritePaths=/srv/bbs\$|ReadWritePaths=$systemd_board|" "$contrib/zelvik.service" >"$systemd_unit"
    systemctl daemon-reload
    systemctl start "${systemd_unit##*/}" ||
      { journalctl -u "${systemd_unit##*/}" --no-pager | tail -20; fail "$prefix: zelvik.service failed"; }
    cmp "$systemd_board/gen/EDITORS.BBS" tests/fixtures/example-bulletin.bbs ||
      fail "$prefix: zelvik.service wrote a wrong bulletin"
    rm -f "$systemd_unit"
    systemctl daemon-reload
    rm -rf "$systemd_board"
    systemd_board=
    echo "install: $prefix: zelvik.service ran under systemd and wrote the bulletin"
  else
    echo "install: $prefix: systemd is not PID 1 here ($(cat /proc/1/comm)), so zelvik.service is checked, not run"
  fi
}

# Once Zelvik is removed, the cron job of a copy left behind does nothing:
# no mail, status 0.
check_removed() {
  local status=0
  as_cron "$cron_command" || status=$?
  [ "$status" -eq 0 ] || fail "$1 removed: the cron job ends with status $status: $(cat "$work/mail")"
  [ ! -s "$work/mail" ] || fail "$1 removed: the cron job mails: $(cat "$work/mail")"
}

# /usr/local, with cmake --install.  A staged install first lists what it
# puts there, so that the removal takes exactly that and the directories it
# made.
DESTDIR="$work/staged" cmake --install "$local_build" --strip >"$work/staged-files"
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
cmake --install "$local_build" --strip
check_install /usr/local
remove_local
local_installed=no
while read -r path; do [ ! -e "$path" ] || fail "left behind: $path"; done < <(cat "$work/local-files" "$work/local-dirs")
check_removed /usr/local

# /usr, with the Debian package of the README's script.  A build for
# /usr/local makes none.
rm -f "$local_build"/zelvik_*.deb
(cd "$local_build" && cpack -G DEB >"$work/cpack" 2>&1) && fail "cpack made a package for /usr from a build for /usr/local"
sed 's/^/install: cpack refuses, as it should: /' "$work/cpack"
deb_installed=yes
bash contrib/package.sh
check_install /usr
dpkg -P zelvik
deb_installed=no
[ ! -e /usr/bin/zelvik ] || fail "dpkg -P left /usr/bin/zelvik"
check_removed /usr

userdel "$user"
made_user=no
! id "$user" >/dev/null 2>&1 || fail "userdel left $user"
! getent group "$user" >/dev/null || fail "userdel left the group $user"

echo "install: /usr/local (cmake --install) and /usr (the package) installed, scheduled as $user and removed in $((SECONDS - started)) s"
