#!/usr/bin/env python3
"""Checks the remarks of ostrel-print-memory-dependences, run by mlir-opt with
the plugin, against the JSON report of ostrel-deps for the same file: every
memory operation must get, in order, one remark per record of the report,
saying what the record says. (hide-independent has its own lit test.)

Usage: compare-remarks.py MLIR_OPT PLUGIN FILE.mlir...   (ostrel-deps from PATH)
"""

import collections
import json
import re
import subprocess
import sys

REMARK = re.compile(r"^(.*:\d+:\d+): remark: (.*)$")


def expected_sentence(accesses, destination, record):
    source = accesses[record["source"]]
    if record["components"]:
        components = ", ".join(
            "loop #%d [%s, %s]"
            % (
                c["loop"],
                "-inf" if c["lb"] is None else c["lb"],
                "+inf" if c["ub"] is None else c["ub"],
            )
            for c in record["components"]
        )
    else:
        components = "none"
    return (
        "dependence of #%d (%s) on #%d (%s) at depth %d: %s, %s, %s, "
        "components: %s"
        % (
            destination["number"],
            destination["op"],
            source["number"],
            source["op"],
            record["depth"],
            record["verdict"],
            record["type"],
            "same-iteration" if record["sameIteration"] else "loop-carried",
            components,
        )
    )


def expected_remarks(document):
    remarks = collections.defaultdict(list)
    for function in document["functions"]:
        accesses = function["accesses"]
        for access in accesses:
            for record in access["dependences"]:
                remarks[access["location"]].append(
                    expected_sentence(accesses, access, record)
                )
    return remarks


def emitted_remarks(mlir_opt, plugin, path):
    result = subprocess.run(
        [
            mlir_opt,
            "--load-pass-plugin=" + plugin,
            "--pass-pipeline=builtin.module(func.func("
            "ostrel-print-memory-dependences))",
            "--mlir-print-op-on-diagnostic=false",
            path,
            "-o",
            "/dev/null",
        ],
        check=True,
        capture_output=True,
        text=True,
    )
    remarks = collections.defaultdict(list)
    for line in result.stderr.splitlines():
        match = REMARK.match(line)
        if match:
            remarks[match.group(1)].append(match.group(2))
    return remarks


def compare(mlir_opt, plugin, path):
    document = json.loads(
        subprocess.run(
            ["ostrel-deps", "--format=json", path],
            check=True,
            capture_output=True,
            text=True,
        ).stdout
    )
    expected = expected_remarks(document)
    emitted = emitted_remarks(mlir_opt, plugin, path)
    failures = 0
    for location in sorted(set(expected) | set(emitted)):
        if expected[location] != emitted[location]:
            failures += 1
            print(
                "%s:\n  expected %r\n  emitted  %r"
                % (location, expected[location], emitted[location])
            )
    if failures:
        sys.exit("%s: %d operations differ" % (path, failures))
    print("%s: remarks match the report" % path)


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    mlir_opt, plugin = sys.argv[1:3]
    for path in sys.argv[3:]:
        compare(mlir_opt, plugin, path)


if __name__ == "__main__":
    main()
