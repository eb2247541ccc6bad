"""A machine under load, and the dropouts it causes in recorded sound.

    with BusyLoops():
        ...play and record...
    holes = dropouts(recording.mono(start_s, end_s), RATE)
"""

import os
import signal
import subprocess
import sys

import numpy as np

# A hole in a tone: the level below this (about -46 dBFS, where the tones of
# the tests sit at -6 dBFS) for longer than DROPOUT_S. A sine of 100 Hz or
# more crosses zero for well under a millisecond.
HOLE_LEVEL = 0.005
DROPOUT_S = 0.005


class BusyLoops:
    """One process spinning on every core, at the player's own priority, for
    as long as the block runs; they are killed at its end."""

    def __init__(self, count=None):
        self.count = count or os.cpu_count() or 1
        self.processes = []

    def __enter__(self):
        for _ in range(self.count):
            self.processes.append(subprocess.Popen(
                [sys.executable, "-c", "while True: pass"], stdin=subprocess.DEVNULL,
                start_new_session=True))
        return self

    def __exit__(self, *exc):
        for process in self.processes:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            process.wait()
        self.processes.clear()
        return False


def dropouts(mono, rate, level=HOLE_LEVEL, longest_s=DROPOUT_S):
    """(start in seconds, length in seconds) of each stretch longer than
    longest_s inside the sound where it stays below level: the sound's own
    silence before its first sample and after its last is left out."""
    loud = np.abs(np.asarray(mono)) >= level
    frames = np.flatnonzero(loud)
    if len(frames) == 0:
        return []
    inside = loud[frames[0]:frames[-1] + 1]
    edges = np.flatnonzero(np.diff(np.concatenate(([1], inside.astype(np.int8), [1]))))
    holes = []
    for start, end in zip(edges[0::2], edges[1::2]):
        if (end - start) / rate > longest_s:
            holes.append(((frames[0] + start) / rate, (end - start) / rate))
    return holes
