#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, one after another, and prints
# what each did.  Not part of the tests or of CI: CI only replays the corpus.
#
#   bash bench/fuzz.sh [seconds per target, default 60] [target ...]
#
# Each target starts from its checked-in corpus (tests/fuzz-corpus/<target>)
# and grows a working copy in build/fuzz/corpus/<target>; the checked-in
# corpus is not changed.  A failing input is kept in build/fuzz/artifacts/.
# To keep a found input, copy it into tests/fuzz-corpus/<target>/ by hand.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(line_reader numeric_field pipeline)

.ci/need cmake make clang libclang-rt-14-dev
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DZELVIK_FUZZ=ON -DBUILD_TESTING=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target "${targets[@]/%/_fuzz}" >/dev/null

# Longest input per target: a line past the longest kept needs 32 KiB and
# more; a float is 4 bytes; a user file of 16 records is enough to reach
# every row and the disk-full repeat.
max_len() {
  case $1 in
    line_reader) echo 70000 ;;
    numeric_field) echo 4 ;;
    *) echo 16384 ;;
  esac
}

status=0
for target in "${targets[@]}"; do
  corpus=build/fuzz/corpus/$target
  artifacts=build/fuzz/artifacts/$target/
  mkdir -p "$corpus" "$artifacts"
  log=build/fuzz/$target.log
  echo "== $target: $seconds s"
  if ! build/fuzz/fuzz/${target}_fuzz -max_total_time="$seconds" -max_len="$(max_len "$target")" \
      -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" "tests/fuzz-corpus/$target" \
      >"$log" 2>&1; then
    echo "   FOUND A FAILURE; see $log and $artifacts"
    status=1
  fi
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)' "$log" |
    sed 's/^/   /'
  grep -E '^#[0-9]+ +DONE' "$log" | tail -1 | sed 's/^/   /' || true
  echo "   working corpus: $(find "$corpus" -type f | wc -l) files"
done
exit $status
