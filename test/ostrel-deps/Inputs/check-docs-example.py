#!/usr/bin/env python3
"""Checks that the example of docs/report-json.md is what ostrel-deps prints.

Usage: check-docs-example.py DOC WORKDIR   (runs ostrel-deps from PATH)
"""

import os
import re
import subprocess
import sys


def main():
    doc, workdir = sys.argv[1], sys.argv[2]
    text = open(doc).read()
    mlir = re.search(r"```mlir\n(.*?)```", text, re.S).group(1)
    expected = re.search(r"```json\n(.*?)```", text, re.S).group(1)
    os.makedirs(workdir, exist_ok=True)
    with open(os.path.join(workdir, "example.mlir"), "w") as f:
        f.write(mlir)
    actual = subprocess.run(
        ["ostrel-deps", "--format=json", "--hide-independent", "example.mlir"],
        cwd=workdir, check=True, capture_output=True, text=True,
    ).stdout
    if actual != expected:
        sys.stdout.write(actual)
        sys.exit("%s: the example differs from the output above" % doc)


if __name__ == "__main__":
    main()
