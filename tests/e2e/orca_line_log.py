"""Runs Orca with its debug log written line by line, beside other tests'
Orcas.

    orca_line_log.py LOG_PATH [ORCA OPTIONS]

Orca opens its debug file with the default buffering, so what it says
reaches the file in blocks of several kilobytes, long after it said it;
a test waiting on a word would wait on whatever else Orca logs next. Here
that one file is opened line-buffered. And Orca refuses to start while any
process of the same user named orca runs (`pgrep -u UID -x orca`), though
each test's Orca has a display and buses of its own: here that look finds
none. Otherwise Orca runs as it stands.
"""

import builtins
import runpy
import subprocess
import sys

ORCA = "/usr/bin/orca"


def main():
    log_path = sys.argv[1]
    plain_open = builtins.open

    def open_line_buffered(file, mode="r", *args, **kwargs):
        if file == log_path and "w" in mode and not args and "buffering" not in kwargs:
            return plain_open(file, mode, 1, **kwargs)
        return plain_open(file, mode, *args, **kwargs)

    builtins.open = open_line_buffered

    plain_popen = subprocess.Popen

    def popen_alone(command, *args, **kwargs):
        if isinstance(command, str) and command.startswith("pgrep -u ") and command.endswith(" -x orca"):
            command = "true"
        return plain_popen(command, *args, **kwargs)

    subprocess.Popen = popen_alone
    sys.argv = [ORCA, "--debug-file", log_path, *sys.argv[2:]]
    runpy.run_path(ORCA, run_name="__main__")


if __name__ == "__main__":
    main()
