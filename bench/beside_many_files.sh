#!/usr/bin/env bash
# What a run costs beside a board's file area: the example board with its
# bulletin in a directory of its own, and the same board with 200,000 other
# files beside the bulletin.  The runs take turns, so that the machine's
# moods fall on both alike.  A run that looked at the bulletin's directory
# would pay for every one of those files; Zelvik reads none of them.
#
#   bash bench/beside_many_files.sh ZELVIK [RUNS] [FILES]   (default 300 runs each, 200000 files)
#
# Prints the median and the 90th percentile wall time of each, in
# microseconds, and the ratio of the medians (1.2 at most).
set -euo pipefail
zelvik=$(realpath "$1") runs=${2:-300} files=${3:-200000}
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/zelvik-beside.XXXXXX")
trap 'rm -rf "$work"' EXIT
for board in empty crowded; do
  mkdir -p "$work/$board/gen"
  cp "$top/examples/USERS.DAT" "$work/$board/"
  printf 'Zelvik beside many files\r\n\r\ngen/EDITORS\r\n' >"$work/$board/ZELVIK.CFG"
done
# Empty files, made without a process each.
(cd "$work/crowded/gen" && seq -f "FILE%06g.ZIP" 1 "$files" | xargs touch)

# One run in microseconds, from a shell that does nothing else.
timed() {
  local start end
  start=$(date +%s%N)
  (cd "$work/$1" && "$zelvik" </dev/null >/dev/null 2>&1)
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

: >"$work/empty.times"
: >"$work/crowded.times"
for ((i = 0; i < runs; i++)); do
  timed empty >>"$work/empty.times"
  timed crowded >>"$work/crowded.times"
done
cmp -s "$work/empty/gen/EDITORS.BBS" "$work/crowded/gen/EDITORS.BBS" || {
  echo "the two boards' bulletins differ" >&2
  exit 1
}

stats() {
  sort -n "$1" | awk '{ v[NR] = $1 } END { printf "%d %d\n", v[int((NR + 1) / 2)], v[int(NR * 0.9)] }'
}
read -r emptyMedian empty90 < <(stats "$work/empty.times")
read -r crowdedMedian crowded90 < <(stats "$work/crowded.times")
echo "in an empty directory:      median ${emptyMedian} us, 90th percentile ${empty90} us ($runs runs)"
echo "beside ${files} files: median ${crowdedMedian} us, 90th percentile ${crowded90} us ($runs runs)"
awk -v a="$crowdedMedian" -v b="$emptyMedian" 'BEGIN { printf "beside / empty: %.2f\n", a / b }'
