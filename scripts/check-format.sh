#!/usr/bin/env bash
#===- check-format.sh - Check that the C++ sources are clang-formatted ----===#
#
# SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
#
# Runs clang-format (LLVM style, see .clang-format) over every C++ file that
# git tracks and fails, listing the files, when one is not formatted. With
# --fix, formats them in place instead.
#
#===-----------------------------------------------------------------------===#
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format-22}
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  "$clang_format" -i "${files[@]}"
  exit 0
fi
unformatted=()
for file in "${files[@]}"; do
  if ! "$clang_format" --dry-run --Werror "$file" >/dev/null 2>&1; then
    unformatted+=("$file")
  fi
done
if [ ${#unformatted[@]} -ne 0 ]; then
  echo "check-format: not formatted by $clang_format (run scripts/check-format.sh --fix):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
