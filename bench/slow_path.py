"""A path that answers slowly, as a network share that stalls or a disk
spinning up: strace, attached to one program, delays every file-system call
that names the path or an fd open on it. Detaching lets the delayed calls go
at once.

    with SlowPath(session, player_pid, "/the/file", delay_s=3.0) as slow:
        ...                       # the player's calls on /the/file take 3 s each
        slow.pending()            # threads of the player held in a delayed call now
"""

import os
import time

from processes import wait_until

# Every call that names a path or an fd on it: opens, stats, listings, reads.
EVERY_CALL = "%file,%desc,getdents64"


def _tasks(pid):
    try:
        return [int(task) for task in os.listdir(f"/proc/{pid}/task")]
    except FileNotFoundError:
        return []


def _status_field(pid, task, name):
    try:
        with open(f"/proc/{pid}/task/{task}/status") as status:
            for line in status:
                if line.startswith(name + ":"):
                    return line.split()[1]
    except (FileNotFoundError, ProcessLookupError):
        return None
    return None


class SlowPath:
    def __init__(self, session, pid, path, delay_s=3.0, calls=EVERY_CALL):
        self.session = session
        self.calls = calls
        self.pid = pid
        self.path = path
        self.delay_us = int(delay_s * 1e6)
        self.tracer = None

    def __enter__(self):
        self.tracer = self.session.run(
            ["strace", "-f", "-qq", "-o", "/dev/null", "-p", str(self.pid), "-P", self.path,
             "-e", f"trace={self.calls}", "-e", f"inject={self.calls}:delay_enter={self.delay_us}"],
            name="strace")
        try:
            # Attached once every thread of the player names strace as its tracer.
            wait_until(self._attached, 10, f"strace to attach to {self.pid}", interval_s=0.01)
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def _attached(self):
        if not self.tracer.alive():
            raise RuntimeError("strace exited:\n" + self.tracer.log_tail())
        tasks = _tasks(self.pid)
        return tasks and all(_status_field(self.pid, t, "TracerPid") == str(self.tracer.pid)
                             for t in tasks)

    def pending(self):
        """Threads of the player stopped by the tracer now (a delayed call, or
        a call caught on its way through)."""
        return {t for t in _tasks(self.pid) if _status_field(self.pid, t, "State") == "t"}

    def holding(self, quiet_s=0.3, sample_s=0.02):
        """True when a thread of the player stays held across two samples
        sample_s apart within quiet_s: a delayed call is pending. An ordinary
        traced call stops a thread for microseconds only."""
        previous = self.pending()
        end = time.monotonic() + quiet_s
        while time.monotonic() < end:
            time.sleep(sample_s)
            now = self.pending()
            if previous & now:
                return True
            previous = now
        return False

    def stop(self):
        """Detaches (strace lets the held calls go) and waits until no thread
        of the player is traced any more."""
        if self.tracer is None:
            return
        self.tracer.stop()
        self.tracer = None
        try:
            wait_until(lambda: all(_status_field(self.pid, t, "TracerPid") in ("0", None)
                                   for t in _tasks(self.pid)), 10,
                       f"strace to let go of {self.pid}", interval_s=0.01)
        except AssertionError:
            pass  # the player is gone or a tracer of someone else's: not ours to touch
