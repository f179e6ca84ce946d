#!/usr/bin/env python3
"""Verifies every kernel `*.mlir` of a directory with mlir-opt, and names each
one that does not verify.

Usage: verify-kernels.py MLIR_OPT DIR
"""

import glob
import os
import subprocess
import sys


def main():
    mlir_opt, directory = sys.argv[1:3]
    kernels = sorted(glob.glob(os.path.join(directory, "*.mlir")))
    if not kernels:
        sys.exit("no kernels in " + directory)
    failed = []
    for kernel in kernels:
        run = subprocess.run(
            [mlir_opt, "--verify-each", kernel, "-o", os.devnull],
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
            text=True,
        )
        if run.returncode != 0:
            failed.append(kernel)
            print("FAIL: %s does not verify:\n%s" % (kernel, run.stdout))
    if failed:
        sys.exit("%d of %d kernels do not verify" % (len(failed), len(kernels)))


if __name__ == "__main__":
    main()
