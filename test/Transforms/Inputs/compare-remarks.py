#!/usr/bin/env python3
"""Checks the remarks of ostrel-print-memory-dependences, run by mlir-opt with
the plugin, against the JSON report of ostrel-deps for the same file: every
memory operation must get, in order, one remark per record of the report,
saying what the record says. With per-loop, every loop must get one remark
that says what the loop's entry in `ostrel-deps --summary` says, and the
function one with its counts. (hide-independent has its own lit test.)

Usage: compare-remarks.py MLIR_OPT PLUGIN FILE.mlir...   (ostrel-deps from PATH)
"""

import collections
import json
import re
import subprocess
import sys

REMARK = re.compile(r"^(.*:\d+:\d+): remark: (.*)$")


def record_kind(record):
    if not record["inTable"]:
        return "ordering (not in the table)"
    return "same-iteration" if record["sameIteration"] else "loop-carried"


def expected_sentence(accesses, destination, record):
    source = accesses[record["source"]]
    if record["components"]:
        components = " ".join(
            "L%d[%s, %s]"
            % (
                c["loop"],
                "-inf" if c["lb"] is None else c["lb"],
                "+inf" if c["ub"] is None else c["ub"],
            )
            for c in record["components"]
        )
    else:
        components = "none"
    sentence = (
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
            record_kind(record),
            components,
        )
    )
    if record["failure"]:
        sentence += ", reason: %s (%s)" % (
            record["failure"]["reason"],
            record["failure"]["explanation"],
        )
    return sentence


# The failure reasons in the order of their declaration, which breaks ties
# between equally frequent reasons of a loop.
REASONS = [
    "else-region",
    "vector-access",
    "opaque-subscript",
    "nested-affine-scope",
    "unrepresentable-span",
    "varying-memref",
    "may-alias",
    "wrapped-distance",
    "mlir-undecided",
]


def failure_reasons(summary):
    counts = summary["failureReasons"]
    ordered = sorted(counts, key=lambda name: (-counts[name], REASONS.index(name)))
    return ", ".join("%d %s" % (counts[name], name) for name in ordered)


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


def loop_sentence(loop):
    summary = loop["summary"]
    verdict = summary["verdict"]
    details = []
    if verdict == "sequential" and summary["minDistance"] is not None:
        detail = "min distance %d" % summary["minDistance"]
        setter = summary["minDistanceDependence"]
        if setter:
            detail += " (#%d <- #%d %s)" % (
                setter["destination"],
                setter["source"],
                setter["type"],
            )
        details.append(detail)
    elif verdict == "unknown":
        for key, word in (
            ("failures", "Failure"),
            ("untestedPairs", "untested"),
            ("unanalysed", "unanalysed"),
        ):
            if summary[key]:
                detail = "%d %s" % (summary[key], word)
                if key == "failures" and summary["failureReasons"]:
                    detail += " (%s)" % failure_reasons(summary)
                if key == "untestedPairs":
                    detail += " (%s)" % summary["untestedReason"]
                details.append(detail)
    return "summary of L%d (%s %s, depth %d): %s" % (
        loop["number"],
        loop["op"],
        loop["inductionVar"],
        loop["depth"],
        ", ".join([verdict] + details),
    )


def plural(count, singular, many):
    return "%d %s" % (count, singular if count == 1 else many)


def function_sentence(function):
    counts = function["summary"]
    records = counts["records"]
    loops = counts["loops"]
    text = "summary of @%s: %s" % (
        function["name"],
        plural(counts["accesses"], "access", "accesses"),
    )
    if counts["unanalysed"]:
        text += ", %d not analysed" % counts["unanalysed"]
    text += ", %s (%d HasDependence, %d NoDependence, %d Failure" % (
        plural(sum(records.values()), "record", "records"),
        records["HasDependence"],
        records["NoDependence"],
        records["Failure"],
    )
    # The report holds its ordering records: their count shows, 0 included.
    text += "; %d ordering" % counts["orderingRecords"]
    text += ")"
    text += ", %s (%d parallel, %d sequential, %d unknown)" % (
        plural(sum(loops.values()), "loop", "loops"),
        loops["parallel"],
        loops["sequential"],
        loops["unknown"],
    )
    return text


def expected_loop_remarks(document):
    remarks = collections.defaultdict(list)
    for function in document["functions"]:
        for loop in function["loops"]:
            remarks[loop["location"]].append(loop_sentence(loop))
        remarks[function["location"]].append(function_sentence(function))
        for hint in function["hints"]:
            remarks[function["location"]].append(
                "hint for @%s: %s" % (function["name"], hint["hint"])
            )
    return remarks


def emitted_remarks(mlir_opt, plugin, path, options=""):
    result = subprocess.run(
        [
            mlir_opt,
            "--load-pass-plugin=" + plugin,
            "--pass-pipeline=builtin.module(func.func("
            "ostrel-print-memory-dependences%s))" % options,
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


def report(*args):
    return json.loads(
        subprocess.run(
            ["ostrel-deps", "--format=json", *args],
            check=True,
            capture_output=True,
            text=True,
        ).stdout
    )


def compare(mlir_opt, plugin, path):
    failures = differences(
        expected_remarks(report(path)), emitted_remarks(mlir_opt, plugin, path)
    )
    failures += differences(
        expected_loop_remarks(report("--summary", path)),
        emitted_remarks(mlir_opt, plugin, path, "{per-loop=true}"),
    )
    if failures:
        sys.exit("%s: %d operations differ" % (path, failures))
    print("%s: remarks match the report" % path)


def differences(expected, emitted):
    failures = 0
    for location in sorted(set(expected) | set(emitted)):
        if expected[location] != emitted[location]:
            failures += 1
            print(
                "%s:\n  expected %r\n  emitted  %r"
                % (location, expected[location], emitted[location])
            )
    return failures


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    mlir_opt, plugin = sys.argv[1:3]
    for path in sys.argv[3:]:
        compare(mlir_opt, plugin, path)


if __name__ == "__main__":
    main()
