#!/usr/bin/env python3
"""Checks that a code block of the README shows what a command prints: runs
COMMAND in the README's directory (so that paths read as in the README) and
looks for the one code block that contains TEXT. Without --subset, the
block must be the command's whole standard output; with --subset, every line
of the block must be a line of the command's standard output or standard
error (for the remarks of a pass, shown in part).

Usage: check-readme-output.py README TEXT [--subset] -- COMMAND...
"""

import os
import re
import subprocess
import sys


def main():
    if "--" not in sys.argv:
        sys.exit(__doc__)
    separator = sys.argv.index("--")
    options, command = sys.argv[1:separator], sys.argv[separator + 1 :]
    subset = "--subset" in options
    readme, text = [o for o in options if o != "--subset"]
    # Every fenced block, with its language (none for command output), so
    # that the fence closing a block is never taken for one opening the next.
    fenced = re.findall(r"^```([^\n]*)\n(.*?)^```$", open(readme).read(), re.S | re.M)
    blocks = [body for language, body in fenced if not language]
    matching = [b for b in blocks if text in b]
    if len(matching) != 1:
        sys.exit("%s: %d code blocks contain %r" % (readme, len(matching), text))
    block = matching[0]
    result = subprocess.run(
        command,
        cwd=os.path.dirname(os.path.abspath(readme)),
        capture_output=True,
        text=True,
    )
    if subset:
        printed = set((result.stdout + result.stderr).splitlines())
        missing = [line for line in block.splitlines() if line not in printed]
        if missing:
            sys.exit("not printed by %s:\n%s" % (" ".join(command), "\n".join(missing)))
    elif result.stdout != block:
        sys.stdout.write(result.stdout)
        sys.exit("%s: the block that contains %r is not the output above"
                 % (readme, text))
    print("the README shows what %s prints" % os.path.basename(command[0]))


if __name__ == "__main__":
    main()
