#!/bin/sh
# Writes the example board's user file to standard output: 100 records of
# 1024 bytes, the editor preference at offset 424 (little-endian), every other
# byte zero.  10 records choose no default editor, 30 the line editor and 60
# the full-screen editor, mixed in the order a board would see them join.
#   sh make-users.sh > USERS.DAT
set -eu

record() {  # one record with editor preference $1 (0, 1 or 2)
  head -c 424 /dev/zero
  printf "\\00$1\\000"
  head -c 598 /dev/zero
}

i=0
while [ $i -lt 100 ]; do
  case $((i % 10)) in
    0) record 0 ;;
    1|2|3) record 1 ;;
    *) record 2 ;;
  esac
  i=$((i + 1))
done
