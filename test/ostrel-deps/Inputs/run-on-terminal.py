#!/usr/bin/env python3
"""Runs a command with its standard output or its standard error on a
pseudo-terminal (TERM=xterm) and prints what the command wrote there, with
its escape sequences written out: a colour as <code> (e.g. <0;31>), its
reset as </>, the erasure of the rest of a line as <K>, and a carriage
return as <CR> (the line breaks that the terminal adds are taken out). The other stream goes to
/dev/null for --stderr, and is this script's standard error for --stdout.
Exits with the command's status.

Usage: run-on-terminal.py --stdout|--stderr COMMAND [ARG...]
"""

import os
import pty
import re
import subprocess
import sys


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("--stdout", "--stderr"):
        sys.exit(__doc__)
    master, slave = pty.openpty()
    streams = {"stdout": slave} if sys.argv[1] == "--stdout" else {
        "stdout": subprocess.DEVNULL,
        "stderr": slave,
    }
    process = subprocess.Popen(
        sys.argv[2:],
        stdin=subprocess.DEVNULL,
        env=dict(os.environ, TERM="xterm"),
        **streams,
    )
    os.close(slave)
    data = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # The terminal is closed once the command ends.
            break
        if not chunk:
            break
        data += chunk
    status = process.wait()
    text = data.replace(b"\r\n", b"\n").decode("utf-8", "replace")
    text = text.replace("\x1b[0m", "</>").replace("\x1b[K", "<K>")
    text = re.sub(r"\x1b\[([0-9;]*)m", r"<\1>", text)
    sys.stdout.write(text.replace("\x1b", "<ESC>").replace("\r", "<CR>"))
    sys.exit(status)


if __name__ == "__main__":
    main()
