"""Started processes, bounded waits and liveness, for the end-to-end harness."""

import ctypes
import os
import signal
import subprocess
import time


_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)


def _die_with_parent():
    # If the test itself is killed (a CTest timeout sends SIGKILL), what it
    # started must not outlive it.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


class WaitTimeout(AssertionError):
    """A bounded wait ran out; the message says what was awaited."""


def wait_until(condition, timeout_s, what, interval_s=0.01):
    """Polls condition() until it returns something true and returns that.

    Raises WaitTimeout naming `what` once timeout_s has passed."""
    deadline = time.monotonic() + timeout_s
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise WaitTimeout(f"timed out after {timeout_s:.1f} s waiting for {what}")
        time.sleep(interval_s)


def proc_state(pid):
    """The state letter of /proc/PID/stat, or None when there is no such process.

    The process name may hold spaces and parentheses, so read after the last ")"."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as stat:
            text = stat.read().decode("ascii", "replace")
    except (FileNotFoundError, ProcessLookupError):
        return None
    return text[text.rindex(")") + 2]


def is_alive(pid):
    # Zombies count as dead: on these machines PID 1 does not reap orphans, so a
    # killed daemon that is not our child can linger as "Z" for ever.
    return proc_state(pid) not in (None, "Z", "X")


def cpu_seconds_of(pid):
    """utime + stime of a live process from /proc, in seconds (clock-tick resolution)."""
    with open(f"/proc/{pid}/stat", "rb") as stat:
        text = stat.read().decode("ascii", "replace")
    fields = text[text.rindex(")") + 2:].split()
    # fields[0] is the state, field 3; utime and stime are fields 14 and 15.
    ticks = int(fields[11]) + int(fields[12])
    return ticks / os.sysconf("SC_CLK_TCK")


class Started:
    """One child process that we started, in its own process group.

    stop() ends the child and whatever it started itself, and nothing else."""

    def __init__(self, name, argv, env=None, cwd=None, stdin=subprocess.DEVNULL,
                 stdout=None, stderr=None, pass_fds=()):
        self.name = name
        self.argv = list(argv)
        self.log_path = None
        self.rusage = None
        self.returncode = None
        self.popen = subprocess.Popen(
            self.argv, env=env, cwd=cwd, stdin=stdin, stdout=stdout, stderr=stderr,
            pass_fds=pass_fds, start_new_session=True, preexec_fn=_die_with_parent)
        self.pid = self.popen.pid

    def alive(self):
        return self.returncode is None and is_alive(self.pid)

    def poll(self):
        """The exit code once the child has exited (and reaps it), else None."""
        if self.returncode is None:
            pid, status, rusage = os.wait4(self.pid, os.WNOHANG)
            if pid == self.pid:
                self._reaped(status, rusage)
        return self.returncode

    def wait(self, timeout_s):
        """Waits for the child to exit by itself; returns its exit code."""
        wait_until(lambda: self.poll() is not None, timeout_s,
                   f"{self.name} (pid {self.pid}) to exit")
        return self.returncode

    def cpu_seconds(self):
        """User + system time of the exited child (microsecond resolution)."""
        if self.rusage is None:
            raise RuntimeError(f"{self.name} has not been reaped yet")
        return self.rusage.ru_utime + self.rusage.ru_stime

    def stop(self, timeout_s=5.0):
        """SIGTERM to the child's group, then SIGKILL if it lingers; reaps it.
        Whatever the child left behind in its group is killed too."""
        if self.poll() is None:
            self._signal_group(signal.SIGTERM)
            try:
                self.wait(timeout_s)
            except WaitTimeout:
                self._signal_group(signal.SIGKILL)
                self.wait(timeout_s)
        # While any member lives, the group's id cannot be handed out again,
        # so this reaches only what the child started.
        if self._group_members():
            self._signal_group(signal.SIGKILL)
        return self.returncode

    def _group_members(self):
        members = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat", "rb") as stat:
                    text = stat.read().decode("ascii", "replace")
            except OSError:
                continue
            fields = text[text.rindex(")") + 2:].split()
            if int(fields[2]) == self.pid and fields[0] not in ("Z", "X"):
                members.append(int(entry))
        return members

    def output(self):
        """What the child wrote to stdout and stderr so far (when logged)."""
        if not self.log_path or not os.path.exists(self.log_path):
            return ""
        with open(self.log_path, "rb") as log:
            return log.read().decode("utf-8", "replace")

    def log_tail(self, lines=30):
        return "\n".join(self.output().splitlines()[-lines:])

    def _signal_group(self, sig):
        try:
            os.killpg(self.pid, sig)
        except (ProcessLookupError, PermissionError):
            pass

    def _reaped(self, status, rusage):
        self.rusage = rusage
        self.returncode = os.waitstatus_to_exitcode(status)
        self.popen.returncode = self.returncode
