#!/usr/bin/env bash
# Fails, listing the differences, when a C++ source file of the tree is not as clang-format (with the tree's
# .clang-format) would write it. Format a file with: clang-format -i FILE
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -d '' files < <(find src test/tools \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
clang-format --dry-run -Werror "${files[@]}"
echo "check_format: ${#files[@]} files formatted"
