#!/usr/bin/env bash
# Installs Zelvik into /usr/local with cmake --install, the way
# docs/sysop-guide.md has it for a system without the Debian package (which
# .ci/stage-debian.sh checks), and checks that the scheduler files it puts
# beside the documentation as examples work there: the systemd units pass
# systemd-analyze verify, the service's exposure is 2.0 or less, and copied
# into place and named a board by a drop-in, run by systemd as PID 1 (in a
# container) the service writes the bulletin; the cron line's command, run
# as cron runs it (env -i PATH=/usr/bin:/bin SHELL=/bin/sh) as the board's
# user on a board, writes the bulletin and mails nothing, or mails its status
# when the run fails, and once Zelvik is removed does nothing.  The installed
# documentation names only what is installed.  The board's user is a system
# user made here.  Everything installed or made is removed again, and the
# stage refuses to start where it would overwrite a Zelvik of the machine's
# own.  Runs as root.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS

fail() {
  echo "install: $*" >&2
  exit 1
}
[ "$(id -u)" -eq 0 ] || fail "run as root: this stage installs Zelvik and makes a user"
.ci/need cmake make g++ dpkg-dev file systemd systemd-container man-db libansilove-dev

# One run of this stage at a time on a machine (another clone's CI waits):
# it installs Zelvik into /usr/local and makes and removes the board's user.
exec 8>/run/lock/zelvik-ci-install.lock
flock 8
user=zelvik-bbs   # the board's user
# The Debian stage may have the package installed meanwhile, in /usr.
[ ! -e /usr/local/bin/zelvik ] || fail "/usr/local/bin/zelvik exists already; this stage installs and removes its own"
! id "$user" >/dev/null 2>&1 || fail "a user $user exists already; this stage makes and removes its own (userdel $user)"

work=$(mktemp -d /tmp/zelvik-install.XXXXXX)
# The board's user reaches its boards in here.
chmod 755 "$work"
made_user=no
local_installed=no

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
  if [ "$made_user" = yes ]; then userdel "$user" >/dev/null 2>&1 || true; fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

useradd --system --user-group --home-dir /nonexistent --no-create-home --shell /usr/sbin/nologin "$user"
made_user=yes

# The /usr/local build as docs/developing.md builds it, and with its
# options; a warning fails here, as it does in the main build.
grep -qF 'cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DZELVIK_PNG=ON ' docs/developing.md ||
  fail "docs/developing.md builds for cmake --install in another way than this stage"
local_build=build/install
cmake -S . -B "$local_build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DZELVIK_PNG=ON 2>&1 | tee "$work/build"
.ci/build "$local_build" 2>&1 | tee -a "$work/build"
! grep -q 'warning:' "$work/build" || fail "the build for cmake --install warns"

# A prefix given only at install time reaches the scheduler files too.
DESTDIR="$work/opt" cmake --install "$local_build" --prefix /opt/zelvik
contrib=$work/opt/opt/zelvik/share/doc/zelvik/contrib
grep -qF '$(/opt/zelvik/bin/zelvik </dev/null)' "$contrib/zelvik.cron" || fail "--prefix /opt/zelvik: the cron line does not name /opt/zelvik/bin/zelvik"
grep -qF 'test -x /opt/zelvik/bin/zelvik || exit 0;' "$contrib/zelvik.cron" || fail "--prefix /opt/zelvik: the cron line tests another program"
grep -qx 'ExecStart=/opt/zelvik/bin/zelvik' "$contrib/zelvik.service" || fail "--prefix /opt/zelvik: ExecStart names another program"

# The sysop's guide's removal commands remove every scheduler file that the
# guide copies into /etc.
guide=docs/sysop-guide.md
removal=$(sed -n '/^## Removing Zelvik$/,/^## /p' "$guide")
for file in /etc/cron.d/zelvik /etc/systemd/system/zelvik.service /etc/systemd/system/zelvik.timer \
  /etc/systemd/system/zelvik-mail@.service; do
  grep -qE "^cp .*/etc/${file#/etc/}\$|^cp .*${file%/*}/\$" "$guide" || fail "the sysop's guide copies no $file"
  grep -qE "^rm -f (.* )?$file( |\$)" <<<"$removal" || fail "the sysop's guide's removal commands leave $file"
done
grep -qx 'systemctl disable --now zelvik.timer' <<<"$removal" || fail "the sysop's guide's removal leaves zelvik.timer enabled"

# The guide's status table gives beside each status the name systemd shows
# for that number, as this systemd names it.
rows=0
while IFS='|' read -r _ status _ shown _; do
  status=${status// /} shown=${shown// /}
  name=$(systemd-analyze exit-status "$status" | awk 'NR == 2 && $1 != "-" { print $1 }')
  [ "$shown" = "$status${name:+/$name}" ] || fail "the sysop's guide says systemd shows $status as $shown, not $status${name:+/$name}"
  rows=$((rows + 1))
done < <(sed -n '/^| Status | Message |/,/^$/p' "$guide" | grep -E '^\| [0-9]+ \|')
[ "$rows" -gt 10 ] || fail "the sysop's guide's status table was not found"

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

  # The units: the program by its full path, no board's user or directory
  # (a drop-in names them), and what systemd itself checks.
  [ "$(sed -n 's/^ExecStart=//p' "$contrib/zelvik.service")" = "$program" ] ||
    fail "$prefix: zelvik.service starts another program"
  ! grep -E '^(User|WorkingDirectory|ReadWritePaths)=' "$contrib/zelvik.service" ||
    fail "$prefix: zelvik.service names a board itself"
  grep -qx "ExecStart=$prefix/libexec/zelvik/mail-failure %i" "$contrib/zelvik-mail@.service" ||
    fail "$prefix: zelvik-mail@.service runs another mail-failure"
  [ -x "$prefix/libexec/zelvik/mail-failure" ] || fail "$prefix: no $prefix/libexec/zelvik/mail-failure"
  systemd-analyze verify "$contrib/zelvik.service" "$contrib/zelvik.timer" "$contrib/zelvik-mail@.service" ||
    fail "$prefix: systemd-analyze verify failed"
  # Hardened: an exposure of 2.0 or less, as systemd rates it.
  systemd-analyze security --offline=yes --threshold=20 "$contrib/zelvik.service" >"$work/security" ||
    { cat "$work/security"; fail "$prefix: zelvik.service is exposed more than 2.0"; }
  tail -1 "$work/security"

  # The cron file: its mail to root, and one job, which waits behind its "#"
  # for the sysop to name a board, as the guide shows it for the package,
  # that first makes sure Zelvik is still there.
  grep -qx 'MAILTO=root' "$contrib/zelvik.cron" || fail "$prefix: zelvik.cron sets no MAILTO=root"
  [ "$(grep -v '^#' "$contrib/zelvik.cron")" = MAILTO=root ] || fail "$prefix: zelvik.cron runs a job before a board is named"
  line=$(grep '^#[0-9]' "$contrib/zelvik.cron")
  [ "$(wc -l <<<"$line")" -eq 1 ] || fail "$prefix: zelvik.cron holds more than one job"
  line=${line#\#}
  grep -qxF "${line//"$program"//usr/bin/zelvik}" "$guide" ||
    fail "$prefix: the sysop's guide shows another cron line than: $line"
  [ "$(awk '{ print $6 }' <<<"$line")" = bbs ] || fail "$prefix: zelvik.cron does not run as bbs"
  command=$(sed -E 's/^([^ ]+ +){5}[^ ]+ +//' <<<"$line")
  [[ $command == "test -x $program || exit 0; cd /srv/bbs && "* ]] ||
    fail "$prefix: the cron command does not test for $program first, then start in /srv/bbs"
  command=${command/cd \/srv\/bbs /cd $board }
  cron_command=$command

  # A board laid out as the guide's, its files the board's user's.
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
  # user's next run fails on it and mails the detail line and what to do
  # (from standard error, so first), its status and the failure line.
  rm "$board/gen/EDITORS.BBS"
  (cd "$board" && "$program" </dev/null >"$work/out") || fail "$prefix: the run as root failed: $(cat "$work/out")"
  as_cron "$command" || fail "$prefix: the cron command failed: $(cat "$work/mail")"
  {
    printf "zelvik: %s/gen/EDITORS.BBS: Permission denied (it belongs to root, and the run is %s's: chown it to %s)\n" \
      "$board" "$user" "$user"
    printf "zelvik: what to do: give the bulletin to the board's user (chown) and let it be written (chmod u+w), or name a file of its own in line 3\n"
    printf "zelvik failed with status 75\nZelvik v1.0\nCounts the board's callers by editor and writes the bulletin\n\n"
    printf "Path/File access error in module ZELVIK10 at address 0E4B:01BA\n"
  } | cmp - "$work/mail" || fail "$prefix: a root-owned bulletin: unexpected mail: $(cat "$work/mail")"

  # The guide's mend: the bulletin given back to the board's user.
  chown "$user:" "$board/gen/EDITORS.BBS"
  as_cron "$command" || fail "$prefix: the cron command failed: $(cat "$work/mail")"
  [ ! -s "$work/mail" ] || fail "$prefix: after the chown: $(cat "$work/mail")"
  cmp "$board/gen/EDITORS.BBS" tests/fixtures/example-bulletin.bbs || fail "$prefix: wrong bulletin after the chown"

  # zelvik --help names the guide this install put there, as it stands.
  local help
  help=$("$program" --help) || fail "$prefix: zelvik --help failed"
  grep -qF "$docs/sysop-guide.md" <<<"$help" || fail "$prefix: zelvik --help names another guide: $(tail -1 <<<"$help")"
  cmp "$docs/sysop-guide.md" "$guide" || fail "$prefix: $docs/sysop-guide.md is not $guide"
  # zelvik --version names the licence's terms this install put there.
  "$program" --version | grep -qxF "License MIT: the terms are in $docs/copyright." ||
    fail "$prefix: zelvik --version names another licence: $("$program" --version)"
  [ -f "$docs/copyright" ] || fail "$prefix: no $docs/copyright"

  # The documentation names only files that are there: the installed guide
  # no file that only the source has, and it and the manual page nothing in
  # the package's documentation directory, or in that of cmake --install,
  # that this install has not in its own.
  ! grep -nE '\.ci/|examples/run\.sh|contrib/package\.sh|(^|[ `(])(src|tests|bench|docs|build)/' "$docs/sysop-guide.md" ||
    fail "$prefix: the installed guide names files of the source"
  for doc in "$docs/sysop-guide.md" "$docs/NEWS.md" "$prefix/share/man/man1/zelvik.1.gz"; do
    if [ "${doc%.gz}" = "$doc" ]; then cat "$doc"; else MANWIDTH=1000 LC_ALL=C man -l "$doc"; fi |
      { grep -oE '/usr(/local)?/share/doc/zelvik(/[[:alnum:]._@-]+)*/?' || true; } | sort -u >"$work/paths"
    [ -s "$work/paths" ] || [ "$doc" = "$docs/NEWS.md" ] || fail "$prefix: $doc names no documentation"
    while read -r path; do
      path=${path#/usr/local}
      path=$prefix${path#/usr}
      [ -e "$path" ] || fail "$prefix: $doc names $path, which is not installed"
    done <"$work/paths"
  done

  service_trial "$prefix" "$contrib"
}

# The service and its timer, copied as the sysop's guide says, run by systemd as
# PID 1: in a container of this machine's /usr (where both installs put
# Zelvik) with an empty /etc of its own, whether or not systemd runs this
# machine.  The board is bound in as /srv/bbs and its user is bbs, so that
# the unit runs exactly as installed.  A good run writes the bulletin; a run
# without ZELVIK.CFG fails the service with its status; a bulletin outside
# ReadWritePaths= cannot be written; the timer is due at 04:17.
service_trial() {
  local prefix=$1 contrib=$2 trial=$work/trial${1//\//-}
  mkdir -p "$trial/board/data" "$trial/board/gen"
  cp "$contrib/../examples/USERS.DAT" "$trial/board/data/"
  printf 'Night Owl BBS\r\n/srv/bbs/data/\r\n/srv/bbs/gen/EDITORS\r\n' >"$trial/board/ZELVIK.CFG"
  chown -R "$user:" "$trial/board"
  {
    echo '#!/bin/sh'
    echo '# The container'"'"'s one job; what it finds goes to /mnt/trial.'
    echo 'cd /mnt/trial || exit 1'
    echo 'exec >log 2>&1'
    echo "echo 'bbs:x:$(id -u "$user"):$(id -g "$user")::/srv/bbs:/usr/sbin/nologin' >>/etc/passwd"
    echo "echo 'bbs:x:$(id -g "$user"):' >>/etc/group"
    echo "cp $contrib/zelvik.service $contrib/zelvik.timer $contrib/zelvik-mail@.service /etc/systemd/system/"
    echo 'mkdir /etc/systemd/system/zelvik.service.d'
    echo "printf '[Service]\\nUser=bbs\\nWorkingDirectory=/srv/bbs\\nReadWritePaths=/srv/bbs\\n' >/etc/systemd/system/zelvik.service.d/board.conf"
    echo 'systemctl daemon-reload'
    echo 'systemctl start zelvik.service'
    echo 'systemctl show -p Result -p ExecMainStatus zelvik.service >good'
    echo 'mv /srv/bbs/ZELVIK.CFG /srv/bbs/ZELVIK.OLD'
    echo 'systemctl start zelvik.service'
    echo 'systemctl show -p Result -p ExecMainStatus zelvik.service >missing'
    echo "printf 'Night Owl BBS\\r\\n/srv/bbs/data/\\r\\n/var/EDITORS\\r\\n' >/srv/bbs/ZELVIK.CFG"
    echo 'systemctl start zelvik.service'
    echo 'systemctl show -p Result -p ExecMainStatus zelvik.service >outside'
    echo 'journalctl -u zelvik.service --no-pager -o cat >journal'
    echo '# A run by hand, or from cron, whose own output is lost: its failure'
    echo '# reaches the journal through syslog.'
    echo "mv /srv/bbs/ZELVIK.CFG /srv/bbs/ZELVIK.OUT && (cd /srv/bbs && setpriv --reuid=bbs --regid=bbs --clear-groups $prefix/bin/zelvik </dev/null >/dev/null 2>&1)"
    echo 'journalctl --sync'
    echo 'journalctl -t zelvik -p err --no-pager -o cat >errors'
    echo 'systemctl enable --now zelvik.timer'
    echo 'systemctl list-timers --all --no-pager zelvik.timer >timer'
  } >"$trial/run.sh"
  chmod 755 "$trial/run.sh"
  printf '%s\n' '[Unit]' 'Description=Zelvik service trial' 'SuccessAction=poweroff-force' \
    'FailureAction=poweroff-force' '[Service]' 'Type=oneshot' 'ExecStart=/mnt/trial/run.sh' \
    >"$trial/zelvik-trial.service"
  timeout 300 systemd-nspawn --quiet --keep-unit --register=no --directory=/ --volatile=yes \
    --bind="$trial:/mnt/trial" --bind="$trial/board:/srv/bbs" \
    --bind-ro="$trial/zelvik-trial.service:/etc/systemd/system/zelvik-trial.service" \
    --boot systemd.unit=zelvik-trial.service systemd.firstboot=off systemd.log_color=0 >"$trial/boot" 2>&1 ||
    { cat "$trial/boot"; fail "$prefix: the container for zelvik.service did not run"; }
  sed "s|^|install: $prefix: the service: |" "$trial/log" "$trial/journal"
  printf 'Result=success\nExecMainStatus=0\n' | cmp - "$trial/good" ||
    { cat "$trial/boot"; fail "$prefix: zelvik.service failed: $(cat "$trial/good")"; }
  cmp "$trial/board/gen/EDITORS.BBS" tests/fixtures/example-bulletin.bbs ||
    fail "$prefix: zelvik.service wrote a wrong bulletin"
  [ "$(stat -c %U "$trial/board/gen/EDITORS.BBS")" = "$user" ] || fail "$prefix: the service's bulletin is not bbs's"
  printf 'Result=exit-code\nExecMainStatus=53\n' | cmp - "$trial/missing" ||
    fail "$prefix: zelvik.service without ZELVIK.CFG: $(cat "$trial/missing")"
  printf 'Result=exit-code\nExecMainStatus=70\n' | cmp - "$trial/outside" ||
    fail "$prefix: zelvik.service with the bulletin outside ReadWritePaths=: $(cat "$trial/outside")"
  grep -qx 'zelvik: /var/EDITORS.BBS: Read-only file system' "$trial/journal" ||
    fail "$prefix: the bulletin outside ReadWritePaths= was not refused as read-only"
  # journalctl -p err shows every failed night once, with what to do: the
  # service's from its standard error, the journal's own stream, the others'
  # through syslog.
  local missing_remedy="start Zelvik in the board's directory, where ZELVIK.CFG is"
  local outside_remedy="under the service, add its directory to ReadWritePaths=; else end the program holding it, make the disk writable, or start its lock service"
  printf '%s\n' 'zelvik: ZELVIK.CFG: No such file or directory' "zelvik: what to do: $missing_remedy" \
    'zelvik: /var/EDITORS.BBS: Read-only file system' "zelvik: what to do: $outside_remedy" \
    'ZELVIK.CFG: No such file or directory' "what to do: $missing_remedy" \
    'File not found in module ZELVIK10 at address 0E4B:0041' |
    cmp - "$trial/errors" || fail "$prefix: journalctl -t zelvik -p err shows: $(cat "$trial/errors")"
  grep -q ' 04:17:00 .*zelvik\.timer *zelvik\.service' "$trial/timer" ||
    fail "$prefix: zelvik.timer is not due at 04:17: $(cat "$trial/timer")"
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

userdel "$user"
made_user=no
! id "$user" >/dev/null 2>&1 || fail "userdel left $user"
! getent group "$user" >/dev/null || fail "userdel left the group $user"

echo "install: /usr/local (cmake --install) installed, scheduled as $user and removed in $((SECONDS - started)) s"
