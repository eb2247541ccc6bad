"""Orca, the screen reader, on a session's accessibility bus, with its speech
read from its debug log: each "SPEECH OUTPUT" line is what it would say (no
synthesiser is needed).

    orca = Orca(session)
    at = orca.mark()
    ... a key ...
    orca.wait_for_speech("a.wav", since=at)
"""

import fcntl
import os
import re
import subprocess
import sys
import tempfile

from processes import wait_until

HERE = os.path.dirname(os.path.abspath(__file__))

# Orca takes a few seconds to start and lags a moment behind each key (much
# more on a loaded machine).
SPEAK_TIMEOUT_S = 30


class Orca:
    def __init__(self, session):
        home = os.path.join(session.private_dir, "orca-home")
        os.makedirs(home)
        self.log_path = os.path.join(session.artifacts, "orca-debug.log")
        if os.path.exists(self.log_path):
            os.remove(self.log_path)
        # Settings in memory only, and no braille display or speech server:
        # the debug log still records every utterance.
        self.process = session.run([sys.executable, os.path.join(HERE, "orca_line_log.py"),
                                    self.log_path],
                                   env={"NO_AT_BRIDGE": None, "HOME": home,
                                        "GSETTINGS_BACKEND": "memory",
                                        "XDG_RUNTIME_DIR": session.private_dir},
                                   name="orca")

    def log(self):
        if not os.path.exists(self.log_path):
            return ""
        with open(self.log_path, errors="replace") as log:
            return log.read()

    def mark(self):
        return len(self.log())

    def spoken(self, since=0):
        return re.findall(r"SPEECH OUTPUT: '([^']*)'", self.log()[since:])

    def wait_for_speech(self, text, since=0):
        def heard():
            if not self.process.alive():
                raise RuntimeError("orca exited:\n" + self.process.log_tail())
            return any(text in line for line in self.spoken(since))
        wait_until(heard, SPEAK_TIMEOUT_S, f"Orca to say {text!r} (said {self.spoken(since)})",
                   interval_s=0.1)

    def wait_for_event(self, pattern, since=0):
        wait_until(lambda: re.search(pattern, self.log()[since:]), SPEAK_TIMEOUT_S,
                   f"Orca to receive {pattern!r}", interval_s=0.1)


def one_orca_at_a_time(test):
    """Orca refuses to start while another Orca of the same user runs, in any
    session: a test waits until no other test's Orca runs, and keeps the turn
    until its own session (and Orca with it) has gone."""
    turn = open(os.path.join(tempfile.gettempdir(), f"player-e2e-orca-{os.getuid()}.lock"), "w")
    fcntl.flock(turn, fcntl.LOCK_EX)
    test.addCleanup(turn.close)
    # An Orca started by something that does not take turns (a checkout
    # without this lock) is waited out too.
    wait_until(lambda: subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"],
                                      stdout=subprocess.DEVNULL).returncode != 0,
               240, "no other Orca of this user to run", interval_s=0.2)
