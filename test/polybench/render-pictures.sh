#!/usr/bin/env bash
#===- render-pictures.sh - Draw the suite's kernels with Graphviz ---------===#
#
# SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
#
# Renders the DOT graph of every PolyBench kernel (and of any other .mlir
# file given) to PNG, to look at the pictures that `ostrel-deps --format=dot`
# draws. Not a test: it needs Graphviz (`apt-get install graphviz`), which the
# project does not.
#
#   test/polybench/render-pictures.sh [-b BUILD_DIR] [-o OUT_DIR] [FILE.mlir...]
#
# Without files, renders polybench/*.mlir. Extra ostrel-deps options go in
# OSTREL_DOT_OPTIONS (e.g. "--kinds=loop-carried,same-iteration,ordering").
# docs/pictures/gemm.png and docs/pictures/correlation.png come from it:
#   test/polybench/render-pictures.sh -o docs/pictures polybench/gemm.mlir \
#     polybench/correlation.mlir
#
#===-----------------------------------------------------------------------===#
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build"
out="$build/pictures"
while getopts "b:o:" option; do
  case "$option" in
    b) build="$OPTARG" ;;
    o) out="$OPTARG" ;;
    *) sed -n '/^#   test/p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if ! command -v dot > /dev/null; then
  echo "render-pictures: Graphviz's dot is missing (apt-get install graphviz)" >&2
  exit 1
fi
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  files=("$root"/polybench/*.mlir)
fi
mkdir -p "$out"
read -r -a extra <<<"${OSTREL_DOT_OPTIONS:-}"
for file in "${files[@]}"; do
  name="$(basename "$file" .mlir)"
  # Paths in the labels as the README shows them: relative to the root.
  (cd "$root" && "$build/bin/ostrel-deps" --format=dot "${extra[@]}" \
    "$(realpath --relative-to="$root" "$file")") > "$out/$name.dot"
  dot -Tpng "$out/$name.dot" -o "$out/$name.png"
  echo "$out/$name.png"
done
