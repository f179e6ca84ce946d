#!/usr/bin/env python3
"""Checks that a filtered text listing of ostrel-deps is the unfiltered one
with exactly the records that the filters reject left out: every other line
(functions, memory operations, loops) unchanged and in order, and the line
that tells what ordering records are only when one is shown.

Usage: check-filter.py ALL FILTERED [--types=A,B] [--verdicts=C,D]
                       [--hide-independent]
"""

import re
import sys

RECORD = re.compile(r"^      <- #\d+\s+(\w+)\s+depth \d+\s+\S+\s+(\w+)")


def shown(line, types, verdicts):
    match = RECORD.match(line)
    if not match:
        return True
    return match.group(1) in types and match.group(2) in verdicts


def main():
    all_path, filtered_path = sys.argv[1:3]
    types = {"RAW", "WAR", "WAW", "RAR"}
    verdicts = {"HasDependence", "NoDependence", "Failure"}
    hide_independent = False
    for option in sys.argv[3:]:
        name, _, value = option.partition("=")
        if name == "--types":
            types = set(value.split(","))
        elif name == "--verdicts":
            verdicts = set(value.split(","))
        elif name == "--hide-independent":
            hide_independent = True
        else:
            sys.exit("unknown option %s" % option)
    if hide_independent:
        verdicts.discard("NoDependence")
    # Columns are aligned on the records shown: compare without padding.
    squeeze = lambda line: re.sub(r"\s+", " ", line.rstrip())
    all_lines = open(all_path).read().splitlines()
    expected = [squeeze(l) for l in all_lines if shown(l, types, verdicts)]
    # The line that tells what ordering records are follows the accesses
    # when one is shown.
    if not any(
        RECORD.match(l) and " ordering " in l and shown(l, types, verdicts)
        for l in all_lines
    ):
        expected = [l for l in expected if not l.startswith(" ordering: ")]
    actual = [squeeze(l) for l in open(filtered_path).read().splitlines()]
    if expected != actual:
        for line in expected:
            print("expected: " + line)
        for line in actual:
            print("actual:   " + line)
        sys.exit("%s: the filters %s do not show what they should"
                 % (filtered_path, " ".join(sys.argv[3:])))
    kept = sum(1 for l in all_lines if RECORD.match(l) and shown(l, types, verdicts))
    print("records shown: %d" % kept)


if __name__ == "__main__":
    main()
