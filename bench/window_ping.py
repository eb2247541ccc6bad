#!/usr/bin/python3
"""How long a window takes to answer the window manager's _NET_WM_PING, sent
every few milliseconds, each ping numbered: the time a desktop would see the
program as "not responding".

Qt answers a ping on its GUI thread by sending the same message to the root
window (with StructureNotify and SubstructureNotify), so the delay between a
ping and its answer is how long the window's thread was busy.

    python3 window_ping.py WINDOW_ID [INTERVAL_MS]   (DISPLAY, XAUTHORITY set)

prints one line per event, times from CLOCK_MONOTONIC in nanoseconds:
    s SEQ NS    ping SEQ sent
    a SEQ NS    answer to ping SEQ read

The pinger runs as a process of its own so that the benchmark's own work
(starting tools, reading the recording) never delays reading an answer.
PingProbe starts it and keeps the figures.
"""

import ctypes
import ctypes.util
import os
import select
import sys
import threading
import time

CLIENT_MESSAGE = 33
NO_EVENT_MASK = 0
STRUCTURE_NOTIFY_MASK = 1 << 17
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    # Xlib's XEvent is 24 longs long, whatever the kind.
    _fields_ = [("type", ctypes.c_int), ("client", ClientMessage), ("pad", ctypes.c_long * 24)]


def _xlib():
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(Event)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XPending.argtypes = [ctypes.c_void_p]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(Event)]
    x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
    return x11


def ping_forever(window_id, interval_s):
    x11 = _xlib()
    display = x11.XOpenDisplay(os.environ["DISPLAY"].encode())
    if not display:
        raise RuntimeError(f"cannot open display {os.environ['DISPLAY']}")
    root = x11.XDefaultRootWindow(display)
    protocols = x11.XInternAtom(display, b"WM_PROTOCOLS", False)
    ping = x11.XInternAtom(display, b"_NET_WM_PING", False)
    x11.XSelectInput(display, root, STRUCTURE_NOTIFY_MASK | SUBSTRUCTURE_NOTIFY_MASK)
    x11.XFlush(display)
    fd = x11.XConnectionNumber(display)
    out = os.fdopen(sys.stdout.fileno(), "w", buffering=1 << 16, closefd=False)

    message = Event()
    message.client.type = CLIENT_MESSAGE
    message.client.window = window_id
    message.client.message_type = protocols
    message.client.format = 32
    message.client.data[0] = ping
    message.client.data[2] = window_id
    received = Event()

    seq = 0
    next_send = time.monotonic_ns()
    interval_ns = int(interval_s * 1e9)
    while True:
        now = time.monotonic_ns()
        if now >= next_send:
            seq += 1
            # The timestamp field carries the ping's number; Qt sends it back as it is.
            message.client.data[1] = seq
            x11.XSendEvent(display, window_id, False, NO_EVENT_MASK, ctypes.byref(message))
            x11.XFlush(display)
            out.write(f"s {seq} {time.monotonic_ns()}\n")
            next_send = max(next_send + interval_ns, now + interval_ns // 2)
        while x11.XPending(display):
            x11.XNextEvent(display, ctypes.byref(received))
            answer = received.client
            if (received.type == CLIENT_MESSAGE and answer.message_type == protocols
                    and answer.data[0] == ping and answer.data[2] == window_id):
                out.write(f"a {answer.data[1]} {time.monotonic_ns()}\n")
        out.flush()
        wait_s = max(0.0, (next_send - time.monotonic_ns()) / 1e9)
        select.select([fd], [], [], wait_s)


class PingProbe:
    """The pinger of one window, started as a program of the session, and the
    times of every ping and answer so far (seconds of time.monotonic())."""

    def __init__(self, session, window_id, interval_ms=5.0):
        self.window_id = window_id
        self.interval_s = interval_ms / 1000
        self._lock = threading.Lock()
        self._sent = {}
        self._answered = {}
        self._order = []  # ping numbers in the order sent
        self._program = session.run(
            [sys.executable, os.path.abspath(__file__), str(window_id), str(interval_ms)],
            name="window_ping", env={"PYTHONUNBUFFERED": "1"})
        self._log = open(self._program.log_path, "rb")
        self._stop = threading.Event()
        self._reader = threading.Thread(target=self._read, name="ping-reader", daemon=True)
        self._reader.start()
        self.wait_answering(timeout_s=10)

    def _read(self):
        pending = b""
        while not self._stop.is_set():
            chunk = self._log.read()
            if not chunk:
                time.sleep(0.005)
                continue
            pending += chunk
            lines = pending.split(b"\n")
            pending = lines.pop()
            with self._lock:
                for line in lines:
                    parts = line.split()
                    if len(parts) != 3 or parts[0] not in (b"s", b"a"):
                        continue  # a traceback, say: kept in the log
                    seq, at = int(parts[1]), int(parts[2]) / 1e9
                    if parts[0] == b"s":
                        self._sent[seq] = at
                        self._order.append(seq)
                    else:
                        self._answered.setdefault(seq, at)

    def alive(self):
        return self._program.alive()

    def log_tail(self):
        return self._program.log_tail()

    def wait_answering(self, timeout_s):
        """Waits for an answer to a ping sent from now on."""
        since = time.monotonic()
        deadline = since + timeout_s
        while time.monotonic() < deadline:
            if not self.alive():
                raise RuntimeError("the pinger exited:\n" + self._program.log_tail())
            with self._lock:
                if any(self._sent[s] >= since for s in self._answered if s in self._sent):
                    return
            time.sleep(0.01)
        raise RuntimeError(f"window {self.window_id:#x} answered no ping within {timeout_s} s")

    def caught_up(self, now, slack_s=0.1):
        """True when every ping sent before now - slack_s has its answer."""
        with self._lock:
            for seq in reversed(self._order):
                if self._sent[seq] >= now - slack_s:
                    continue
                # The newest ping old enough: answers come in order.
                return seq in self._answered
        return False

    def longest_wait(self, start, end):
        """The longest time from a ping sent in [start, end] to its answer, in
        seconds; a ping unanswered at end counts until end."""
        longest = 0.0
        with self._lock:
            for seq in reversed(self._order):
                sent = self._sent[seq]
                if sent > end:
                    continue
                if sent < start:
                    break
                longest = max(longest, min(self._answered.get(seq, end), end) - sent)
        return longest

    def ping_count(self, start, end):
        with self._lock:
            return sum(1 for s in self._order if start <= self._sent[s] <= end)

    def forget_before(self, moment):
        """Drops what is older than moment (a long run stays small)."""
        with self._lock:
            keep = [s for s in self._order if self._sent[s] >= moment]
            self._sent = {s: self._sent[s] for s in keep}
            self._answered = {s: t for s, t in self._answered.items() if s in self._sent}
            self._order = keep

    def stop(self):
        self._program.stop()
        self._stop.set()
        self._reader.join(timeout=5)
        self._log.close()


if __name__ == "__main__":
    ping_forever(int(sys.argv[1], 0), float(sys.argv[2]) / 1000 if len(sys.argv) > 2 else 0.005)
