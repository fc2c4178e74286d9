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
# The bulletin's footer names the board and its telephone number, at most 13
# bytes of printable ASCII each, without "@"; without these the footer is the
# one built into Zelvik.  Take the "#" from either to set it.
#ZELVIK_BOARD_NAME="Night Owl BBS"
#ZELVIK_BOARD_PHONE="555-0199"
#
# The job names Zelvik by its full path, since cron's PATH is only
# /usr/bin:/bin, and does nothing once Zelvik is removed and this file kept.
# Standard input is the null device, so a failure never waits for a key.
#17 4 * * *  bbs  test -x /usr/bin/zelvik || exit 0; cd /srv/bbs && { out=$(/usr/bin/zelvik </dev/null) || { echo "zelvik failed with status $?"; echo "$out"; } | tr -d '\r'; }
