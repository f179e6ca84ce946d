#!/usr/bin/env python3
"""Checks that the JSON report of a module parses and that its counts match
the text report: functions, memory operations, records per verdict and kind,
loops per verdict.

Usage: compare-counts.py FILE.mlir...   (runs ostrel-deps from PATH)
"""

import collections
import json
import re
import subprocess
import sys


def run(*args):
    return subprocess.run(
        ["ostrel-deps", *args], check=True, capture_output=True, text=True
    ).stdout


def count_json(document):
    counts = collections.Counter()
    if document.get("version") != 3:
        sys.exit("unexpected version: %r" % document.get("version"))
    for function in document["functions"]:
        name = function["name"]
        counts[name, "function"] += 1
        for number, access in enumerate(function["accesses"]):
            if access["number"] != number:
                sys.exit("@%s: access numbers are not 0, 1, ..." % name)
            counts[name, "access"] += 1
            for record in access["dependences"]:
                kind = (
                    "ordering"
                    if not record["inTable"]
                    else "same-iteration" if record["sameIteration"] else "loop-carried"
                )
                counts[name, record["verdict"], kind] += 1
        for number, loop in enumerate(function["loops"]):
            if loop["number"] != number:
                sys.exit("@%s: loop numbers are not 0, 1, ..." % name)
            counts[name, "loop", loop["summary"]["verdict"]] += 1
    return counts


def count_text(text):
    counts = collections.Counter()
    name = None
    for line in text.splitlines():
        if m := re.match(r"func @(\S+)  ", line):
            name = m.group(1)
            counts[name, "function"] += 1
        elif re.match(r"  #\d+ ", line):
            counts[name, "access"] += 1
        elif m := re.match(r"      <- #\d+\s+\w+\s+depth \d+\s+(\S+)\s+(\w+)", line):
            counts[name, m.group(2), m.group(1)] += 1
        elif m := re.match(r"    L\d+\s+\S+ \S+\s+depth \d+\s+(\w+)", line):
            counts[name, "loop", m.group(1)] += 1
    return counts


def compare(path):
    from_json = count_json(json.loads(run("--format=json", path)))
    from_text = count_text(run(path))
    if not from_json or from_json != from_text:
        for key in sorted(set(from_json) | set(from_text), key=str):
            if from_json[key] != from_text[key]:
                print("%s: json %d, text %d" % (key, from_json[key], from_text[key]))
        sys.exit("%s: the JSON and text reports disagree" % path)
    records = sum(v for k, v in from_json.items() if len(k) == 3 and k[1] != "loop")
    print("%s: %d records agree" % (path, records))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    for path in sys.argv[1:]:
        compare(path)


if __name__ == "__main__":
    main()
