#!/usr/bin/env python3
"""Writes COUNT functions @f0, @f1, ... to standard output, each a loop whose
store feeds the load of the next iteration (RAW at distance 1): enough work
for the thread pool to reorder, and every report alike but for its name.

Usage: make-functions.py COUNT
"""

import sys

FUNCTION = """func.func @f{k}(%A: memref<99xf32>) {{
  affine.for %i = 0 to 98 {{
    %v = affine.load %A[%i] : memref<99xf32>
    affine.store %v, %A[%i + 1] : memref<99xf32>
  }}
  return
}}
"""


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.stdout.write("".join(FUNCTION.format(k=k) for k in range(int(sys.argv[1]))))


if __name__ == "__main__":
    main()
