#!/usr/bin/env python3
"""Writes the large or malformed inputs of the hostile-input tests to stdout.

  make-input.py garbage          4 KiB of fixed pseudo-random bytes
  make-input.py truncated FILE   the first half of FILE
  make-input.py deep DEPTH       a DEPTH-deep affine.for nest
  make-input.py flat COUNT       a function of COUNT loads and stores, no loop
  make-input.py wide COUNT       one loop holding COUNT loads and stores
  make-input.py nested-regions DEPTH
                                 a load inside DEPTH nested scf.execute_region
  make-input.py flat-counts COUNT
                                 the number of ordering records of
                                 `flat COUNT`
  make-input.py wide-counts COUNT
                                 the number of loop-carried and of
                                 same-iteration records of `wide COUNT`
"""

import random
import sys


def garbage():
    rng = random.Random(20261222)
    sys.stdout.buffer.write(bytes(rng.randrange(256) for _ in range(4096)))


def truncated(path):
    with open(path, "rb") as f:
        data = f.read()
    sys.stdout.buffer.write(data[: len(data) // 2])


def deep(depth):
    # A store in the two outermost loops and a load in the innermost one:
    # every loop level exists, yet the pair shares only two loops, so the
    # dependence test runs four times.
    lines = ["func.func @deep(%A: memref<8xf32>, %cf: f32) {"]
    for d in range(depth):
        indent = "  " * (d + 1)
        lines.append(f"{indent}affine.for %i{d} = 0 to 2 {{")
        if d == 1:
            lines.append(f"{indent}  affine.store %cf, %A[%i0 + %i1] : memref<8xf32>")
    indent = "  " * (depth + 1)
    lines.append(f"{indent}%v = affine.load %A[%i0 + %i{depth - 1}] : memref<8xf32>")
    for d in reversed(range(depth)):
        lines.append("  " * (d + 1) + "}")
    lines += ["  return", "}"]
    print("\n".join(lines))


def flat(count):
    lines = ["func.func @flat(%A: memref<64xf32>, %cf: f32) {"]
    for k in range(count):
        if k % 2 == 0:
            lines.append(f"  %v{k} = affine.load %A[{k % 64}] : memref<64xf32>")
        else:
            lines.append(f"  affine.store %cf, %A[{k % 64}] : memref<64xf32>")
    lines += ["  return", "}"]
    print("\n".join(lines))


def flat_counts(count):
    # An ordering record per ordered pair of accesses to one element, the
    # source first, not both loads.
    ordering = sum(
        1
        for dst in range(count)
        for src in range(dst)
        if src % 64 == dst % 64 and (src % 2 or dst % 2)
    )
    print(f"ordering {ordering}")


def nested_regions(depth):
    lines = ["func.func @nested(%A: memref<8xf32>) {"]
    lines += ["scf.execute_region {"] * depth
    lines.append("%v = affine.load %A[0] : memref<8xf32>")
    lines += ["scf.yield", "}"] * depth
    lines += ["return", "}"]
    print("\n".join(lines))


MEMREFS = ["%A", "%B", "%C", "%D"]


def wide_access(k):
    """Memref and subscript of access k of `wide`."""
    return MEMREFS[k % 4], f"%i + {k % 7}"


def wide(count):
    args = ", ".join(f"{m}: memref<64xf32>" for m in MEMREFS)
    lines = [f"func.func @wide({args}, %cf: f32) {{", "  affine.for %i = 0 to 32 {"]
    for k in range(count):
        memref, subscript = wide_access(k)
        if k % 2 == 0:
            lines.append(f"    %v{k} = affine.load {memref}[{subscript}] : memref<64xf32>")
        else:
            lines.append(f"    affine.store %cf, {memref}[{subscript}] : memref<64xf32>")
    lines += ["  }", "  return", "}"]
    print("\n".join(lines))


def wide_counts(count):
    # One loop-carried record per ordered pair; a same-iteration record per
    # ordered pair of equal accesses whose source comes first.
    loop_carried = count * (count - 1)
    same_iteration = sum(
        1
        for dst in range(count)
        for src in range(dst)
        if wide_access(src) == wide_access(dst)
    )
    print(f"loop-carried {loop_carried}")
    print(f"same-iteration {same_iteration}")


def main():
    kind = sys.argv[1]
    if kind == "garbage":
        garbage()
    elif kind == "truncated":
        truncated(sys.argv[2])
    elif kind == "deep":
        deep(int(sys.argv[2]))
    elif kind == "flat":
        flat(int(sys.argv[2]))
    elif kind == "wide":
        wide(int(sys.argv[2]))
    elif kind == "nested-regions":
        nested_regions(int(sys.argv[2]))
    elif kind == "flat-counts":
        flat_counts(int(sys.argv[2]))
    elif kind == "wide-counts":
        wide_counts(int(sys.argv[2]))
    else:
        sys.exit(f"unknown input kind {kind}")


if __name__ == "__main__":
    main()
