#!/usr/bin/env python3
"""Checks the failure objects of a JSON report of failure-reasons.mlir, read
from standard input: every Failure record has one, with a reason of the
closed list and an explanation, and no other record has one; in each
function, the reasons are the one that the function is named for.

Usage: ostrel-deps --format=json failure-reasons.mlir | check-failure-reasons.py
"""

import json
import sys

REASONS = {
    "else_region": "else-region",
    "vector": "vector-access",
    "delinearize": "opaque-subscript",
    "scope_in_loop": "nested-affine-scope",
    "wide_loop": "unrepresentable-span",
    "row_views": "varying-memref",
    "swapped": "varying-memref",
    "views": "may-alias",
    # The bound of spans over the domain finds these loops before MLIR's
    # 64-bit distance bounds wrap around; wrapped-distance stays the reason of
    # a wrap that no span explains, which no function here shows.
    "wrapped": "unrepresentable-span",
    "semi_affine": "mlir-undecided",
}
# Two memrefs swapped in iter_args may also alias within one iteration.
ALSO = {"swapped": {"may-alias"}}


def main():
    document = json.load(sys.stdin)
    assert document["version"] == 3, document["version"]
    seen = set()
    for function in document["functions"]:
        name = function["name"]
        allowed = {REASONS[name]} | ALSO.get(name, set())
        for access in function["accesses"]:
            for record in access["dependences"]:
                failure = record["failure"]
                if record["verdict"] != "Failure":
                    assert failure is None, (name, record)
                    continue
                assert failure and failure["explanation"], (name, record)
                assert failure["reason"] in allowed, (name, failure)
                seen.add(failure["reason"])
    missing = set(REASONS.values()) - seen
    assert not missing, "no record with %s" % sorted(missing)
    print("every Failure record has its reason")


if __name__ == "__main__":
    main()
