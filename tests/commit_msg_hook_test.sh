#!/bin/sh
# The commit-msg hook against a table of messages: whether it takes each one,
# and what it says.  Run outside any repository, so no merge is in progress.
hook=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0
seventy_two=$(printf '%072d' 0 | tr 0 x)

# check STATUS WORDS MESSAGE: the hook ends with STATUS and its standard error
# holds WORDS (empty: says nothing).
check() {
  printf '%b' "$3" > message
  sh "$hook" message 2> said
  status=$?
  if [ "$status" -ne "$1" ]; then
    echo "FAIL: status $status, not $1, for: $3"; failed=1
  fi
  if [ -z "$2" ] && [ -s said ]; then
    echo "FAIL: said $(cat said) for: $3"; failed=1
  fi
  if [ -n "$2" ] && ! grep -q "$2" said; then
    echo "FAIL: did not say '$2' for: $3 (said: $(cat said))"; failed=1
  fi
}

check 1 "at most 72" "Host: $seventy_two\n\nWhy.\n"      # 78 characters
check 0 "" "${seventy_two}\n\nWhy.\n"                      # exactly 72
check 1 "has 73 characters" "${seventy_two}y\n\nWhy.\n"    # one too many
check 1 "why in the body" "${seventy_two}yy\n"               # refused, and the reason given
check 0 "" "Merge branch 'main' into $seventy_two\n"       # git's own subject
check 0 "the body should say why" "Short\n"                # taken, with a reminder
check 0 "" "# a comment first\nShort\n\nWhy.\n"            # comments are not the subject
exit $failed
