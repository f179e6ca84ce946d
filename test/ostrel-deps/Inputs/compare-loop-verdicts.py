#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
"""Prints, for every affine.for of FILE, the verdict of `ostrel-deps
--summary` beside MLIR's: whether `mlir-opt --affine-parallelize` turns the
loop into an affine.parallel (it asks isLoopMemoryParallel, and treats
iter_args that are reductions as parallel with `parallel-reductions`), one
line per loop in the order of the text:

  LINE:COL ours=parallel|sequential|unknown mlir=parallel|sequential

Usage: compare-loop-verdicts.py MLIR_OPT FILE   (ostrel-deps from PATH)
"""

import json
import re
import subprocess
import sys


def parallelized(mlir_opt, path):
    """Returns the output of affine-parallelize on `path`, with locations."""
    return subprocess.run(
        [
            mlir_opt,
            "--pass-pipeline=builtin.module(func.func("
            "affine-parallelize{parallel-reductions=true}))",
            "--mlir-print-debuginfo",
            "--mlir-print-local-scope",
            path,
        ],
        check=True,
        capture_output=True,
        text=True,
    ).stdout


def closing_locations(output):
    """Returns the location of every affine.parallel, which the printer puts
    on the line that closes its region."""
    locations = set()
    stack = []
    for line in output.splitlines():
        stripped = line.strip()
        opens = stripped.endswith("{")
        if opens:
            stack.append("affine.parallel" in stripped)
        if stripped.startswith("}") and stack:
            is_parallel = stack.pop()
            match = re.search(r'loc\("[^"]*":(\d+):(\d+)\)', stripped)
            if is_parallel and match:
                locations.add("%s:%s" % match.groups())
    return locations


def main():
    mlir_opt, path = sys.argv[1:3]
    parallel = closing_locations(parallelized(mlir_opt, path))
    document = json.loads(
        subprocess.run(
            ["ostrel-deps", "--summary", "--format=json", path],
            check=True,
            capture_output=True,
            text=True,
        ).stdout
    )
    for function in document["functions"]:
        for loop in function["loops"]:
            if loop["op"] != "affine.for":
                continue
            position = ":".join(loop["location"].split(":")[-2:])
            print(
                "%s ours=%s mlir=%s"
                % (
                    position,
                    loop["summary"]["verdict"],
                    "parallel" if position in parallel else "sequential",
                )
            )


if __name__ == "__main__":
    main()
