#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
"""Checks that ostrel-deps reports every dependence that MLIR's own checker,
`mlir-opt --test-memref-dependence-check`, finds between two distinct
affine.load / affine.store operations of one function: a loop-carried one at
MLIR's depth d (the d-th loop dimension the two share) by a record of the
table carried by that loop, or, for a loop that no record names (a dimension
of an affine.parallel, a loop around the accesses' affine scope), by the
loop's verdict (not parallel); one within an
iteration of every loop they share (depth one beyond them) by a
same-iteration or ordering record. A `Failure` record covers whatever MLIR
says. MLIR builds the domain of an access in the else region of an
`affine.if` from the condition, not from its negation: its answers for such
accesses are no truth to compare with (the brute-force oracle checks ours),
and they are counted apart. Prints one line per file with the counts.

Usage: compare-with-checker.py [--tool-option=OPTION]... MLIR_OPT FILE.mlir...
(ostrel-deps from PATH, run with the given options)
"""

import collections
import json
import re
import subprocess
import sys

REMARK = re.compile(
    r"^(.*:\d+:\d+): remark: dependence from (\d+) to (\d+) at depth (\d+) = (.*)$"
)


def checker_dependences(mlir_opt, path):
    """Returns {(source location, destination location, depth)} of every
    dependence that the checker reports, and the number of its answers."""
    output = subprocess.run(
        [
            mlir_opt,
            "--test-memref-dependence-check",
            "--mlir-print-op-on-diagnostic=false",
            "-o",
            "/dev/null",
            path,
        ],
        check=True,
        capture_output=True,
        text=True,
    ).stderr
    answers = []
    locations = {}
    for line in output.splitlines():
        match = REMARK.match(line)
        if not match:
            continue
        location, source, destination, depth, answer = match.groups()
        locations[int(source)] = location
        answers.append((int(source), int(destination), int(depth), answer))
    found = set()
    for source, destination, depth, answer in answers:
        if source != destination and answer != "false":
            found.add((locations[source], locations[destination], depth))
    return found, len(answers)


def else_region_lines(path):
    """Returns the numbers of the lines of `path` inside the else region of
    an `affine.if`, by the braces of its text (one region opening per line, as
    MLIR prints and as the inputs are written)."""
    lines = set()
    frames = []
    with open(path) as source:
        for number, line in enumerate(source, start=1):
            code = line.split("//")[0]
            if re.match(r"\s*\}\s*else\s*\{", code):
                frames[-1] = "else"
                continue
            if "else" in frames:
                lines.add(number)
            for char in code:
                if char == "{":
                    frames.append("block")
                elif char == "}" and frames:
                    frames.pop()
    return lines


def line_of(location):
    return int(location.rsplit(":", 2)[1])


def common_prefix(lhs, rhs):
    length = 0
    while length < min(len(lhs), len(rhs)) and lhs[length] == rhs[length]:
        length += 1
    return length


def compare(mlir_opt, tool_options, path):
    found, num_answers = checker_dependences(mlir_opt, path)
    document = json.loads(
        subprocess.run(
            ["ostrel-deps", "--format=json"] + tool_options + [path],
            check=True,
            capture_output=True,
            text=True,
        ).stdout
    )
    # Every access by location, with its function.
    where = {}
    for function in document["functions"]:
        for access in function["accesses"]:
            where[access["location"]] = (function, access)

    counts = collections.Counter()
    missing = []
    in_else = else_region_lines(path)
    for source_location, destination_location, depth in sorted(found):
        if line_of(source_location) in in_else or line_of(
                destination_location) in in_else:
            counts["in else regions"] += 1
            continue
        if source_location not in where or destination_location not in where:
            sys.exit("%s: no access at %s or %s" % (path, source_location,
                                                    destination_location))
        function, source = where[source_location]
        other, destination = where[destination_location]
        if function is not other:
            counts["across functions"] += 1
            continue
        counts["dependences"] += 1
        loops = function["loops"]
        common = common_prefix(source["loops"], destination["loops"])
        records = [
            r for r in destination["dependences"]
            if r["source"] == source["number"] and r["verdict"] != "NoDependence"
        ]
        if depth <= common:
            loop = loops[source["loops"][depth - 1]]
            matching = [r for r in records if r["carrier"] == loop["number"]]
            covered = bool(matching)
            kind = "loop-carried"
            # No record names a dimension of an affine.parallel or a loop
            # around the accesses' affine scope: the loop's verdict counts
            # such pairs untested.
            if not matching and (
                loop["op"] == "affine.parallel"
                or loop["summary"]["untestedPairs"] > 0
            ):
                covered = loop["summary"]["verdict"] != "parallel"
                kind = "loop verdict"
        else:
            matching = [r for r in records if r["sameIteration"]]
            covered = bool(matching)
            kind = "ordering" if any(not r["inTable"] for r in matching) else (
                "same-iteration")
        if not covered:
            missing.append("%s -> %s at depth %d" % (source_location,
                                                     destination_location,
                                                     depth))
            continue
        counts[kind] += 1
        if kind != "loop verdict" and all(
            r["verdict"] == "Failure" for r in matching
        ):
            counts["undecided by us"] += 1

    for line in missing:
        print("missing: " + line)
    if missing:
        sys.exit("%s: %d dependences of MLIR's checker are missing" % (
            path, len(missing)))
    print(
        "%s: all %d dependences of the checker reported (%d answers; "
        "%d loop-carried, %d same-iteration, %d ordering, %d by the verdict of "
        "a loop that no record names; %d of them undecided here; %d more in "
        "else regions, not compared)"
        % (
            path,
            counts["dependences"],
            num_answers,
            counts["loop-carried"],
            counts["same-iteration"],
            counts["ordering"],
            counts["loop verdict"],
            counts["undecided by us"],
            counts["in else regions"],
        )
    )


def main():
    arguments = sys.argv[1:]
    tool_options = []
    while arguments and arguments[0].startswith("--tool-option="):
        tool_options.append(arguments.pop(0).partition("=")[2])
    mlir_opt = arguments[0]
    for path in arguments[1:]:
        compare(mlir_opt, tool_options, path)


if __name__ == "__main__":
    main()
