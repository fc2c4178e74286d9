#!/usr/bin/env bash
# What a whole run of the example board costs, for two builds of zelvik side
# by side: each run in a fresh copy of the board, the two programs taking
# turns so that the machine's moods fall on both alike.
#
#   bash bench/run_cost.sh OLD_ZELVIK NEW_ZELVIK [RUNS]     (default 400 runs each)
#
# Prints the median and the 90th percentile wall time of each, in
# microseconds, and the ratio of the medians.
set -euo pipefail
old=$1 new=$2 runs=${3:-400}
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/zelvik-run-cost.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$top/examples/ZELVIK.CFG" "$top/examples/USERS.DAT" "$work/"

# One run in microseconds, from a shell that does nothing else.
timed() {
  local start end
  start=$(date +%s%N)
  (cd "$work" && "$1" </dev/null >/dev/null 2>&1)
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

: >"$work/old.times"
: >"$work/new.times"
for ((i = 0; i < runs; i++)); do
  timed "$old" >>"$work/old.times"
  timed "$new" >>"$work/new.times"
done

stats() {
  sort -n "$1" | awk '{ v[NR] = $1 } END { printf "%d %d\n", v[int((NR + 1) / 2)], v[int(NR * 0.9)] }'
}
read -r oldMedian old90 < <(stats "$work/old.times")
read -r newMedian new90 < <(stats "$work/new.times")
echo "old: median ${oldMedian} us, 90th percentile ${old90} us ($runs runs)"
echo "new: median ${newMedian} us, 90th percentile ${new90} us ($runs runs)"
awk -v a="$newMedian" -v b="$oldMedian" 'BEGIN { printf "new / old: %.2f\n", a / b }'
