#!/usr/bin/env bash
# Formatting is never a review topic: the tree is as .clang-format has it.
set -euo pipefail
cd "$(dirname "$0")/.."
.ci/need clang-format
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
echo "format: $(git ls-files '*.cpp' '*.h' | wc -l) files as .clang-format has them"
