#!/usr/bin/env bash
# Every input of the checked-in corpus once through its fuzz target, built
# with libFuzzer and the sanitizers (clang).  No fuzzing here: that takes
# minutes and is bench/fuzz.sh.  The other builds replay the same corpus
# through the GCC replay drivers (FuzzReplay.* tests).
set -euo pipefail
cd "$(dirname "$0")/.."
.ci/need cmake make clang libclang-rt-14-dev
targets=(line_reader numeric_field pipeline)
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVIK_FUZZ=ON -DBUILD_TESTING=OFF
.ci/build build/fuzz --target "${targets[@]/%/_fuzz}"
for target in "${targets[@]}"; do
  inputs=(tests/fuzz-corpus/"$target"/*)
  if ! output=$(build/fuzz/fuzz/"${target}"_fuzz "${inputs[@]}" 2>&1); then
    printf '%s\n' "$output" >&2
    echo "$target failed on its corpus" >&2
    exit 1
  fi
  echo "$target: $(grep -c '^Executed ' <<<"$output") of ${#inputs[@]} inputs replayed"
done
