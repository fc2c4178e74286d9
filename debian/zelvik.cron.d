# Writes the board's editor bulletin every night at 04:17.
#
# Nothing runs until a board is named.  To name it, take the "#" from the job
# line at the end and set two things on it:
#   bbs       the user it runs as, the board's user: it must read ZELVIK.CFG
#             and the user file and write the bulletin.  Not root: a bulletin
#             written by root is root's, and the board's user's runs then
#             fail on it.
#   /srv/bbs  the board's directory, where ZELVIK.CFG is.
# Schedule a board here or with the systemd timer (zelvik.timer), not both.
# Your edits are kept when the package is upgraded.
#
# cron mails what a job prints: a good run prints nothing; a failed run
# prints Zelvik's detail line (from standard error), its exit status and
# what Zelvik showed, the failure line last.  Mail needs a mail server: a
# fresh Debian has none, and cron then throws the output away ("No MTA
# installed, discarding output"); the system log still has the failure
# (journalctl -t zelvik).  apt-get install exim4-daemon-light gives one
# (Debian's default-mta; postfix does too).  The mail goes to MAILTO: root's
# mail reaches a person only where /etc/aliases names one ("root: LOGIN",
# then newaliases), as Debian's mail servers read it; without that line
# exim4 leaves it in /var/mail/mail.  Or put the sysop's own login here.
MAILTO=root
#
# The bulletin's footer (the board's name and telephone number) and its web
# page are set in /etc/zelvik/zelvik.env, which the job reads as the service
# and a run by hand do, so that every run writes the same bulletin.  A
# second board gets a job line of its own, with its own user, directory and
# /etc/zelvik/BOARD.env.
#
# The job names Zelvik by its full path, since cron's PATH is only
# /usr/bin:/bin, and does nothing once Zelvik is removed and this file kept.
# Standard input is the null device, so a failure never waits for a key.
#17 4 * * *  bbs  test -x /usr/bin/zelvik || exit 0; cd /srv/bbs && { set -a; [ ! -r /etc/zelvik/zelvik.env ] || . /etc/zelvik/zelvik.env; out=$(/usr/bin/zelvik </dev/null) || { echo "zelvik failed with status $?"; echo "$out"; } | tr -d '\r'; }
