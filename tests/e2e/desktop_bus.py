"""What a test needs of a session's private bus: the real playerctl, direct
calls and property reads, and the helper services of tests/e2e (a listener
for PropertiesChanged, a fake inhibit service) with their JSON logs."""

import json
import os
import subprocess
import sys

import dbus

from bus_values import plain
from processes import wait_until

MPRIS_NAME = "org.mpris.MediaPlayer2.player"
MPRIS_PATH = "/org/mpris/MediaPlayer2"
ROOT_INTERFACE = "org.mpris.MediaPlayer2"
PLAYER_INTERFACE = "org.mpris.MediaPlayer2.Player"
HERE = os.path.dirname(os.path.abspath(__file__))


def playerctl(session, *args, check=True):
    """The real playerctl against the session's bus; its output, stripped."""
    result = subprocess.run(["playerctl", *args], env=session.env(), capture_output=True,
                            text=True, timeout=30)
    if check and result.returncode != 0:
        raise AssertionError(f"playerctl {' '.join(args)} failed: {result.stderr.strip()}")
    return result.stdout.strip()


class Client:
    """A plain D-Bus client on the session's bus."""

    def __init__(self, session):
        self.bus = dbus.bus.BusConnection(session.bus.address)

    def properties(self, interface, name=MPRIS_NAME):
        proxy = self.bus.get_object(name, MPRIS_PATH, introspect=False)
        return plain(proxy.GetAll(interface, dbus_interface="org.freedesktop.DBus.Properties"))

    def call(self, interface, method, *args, name=MPRIS_NAME):
        proxy = self.bus.get_object(name, MPRIS_PATH, introspect=False)
        return plain(proxy.get_dbus_method(method, interface)(*args))

    def owner_pid(self, name):
        return int(self.bus.call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                          "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                          "s", (name,)))

    def close(self):
        self.bus.close()


class JsonLog:
    """A helper's log, read back line by line."""

    def __init__(self, path):
        self.path = path

    def entries(self):
        if not os.path.exists(self.path):
            return []
        with open(self.path) as log:
            return [json.loads(line) for line in log if line.endswith("\n")]

    def calls(self, name):
        return [entry for entry in self.entries() if entry.get("call") == name]


def _start_helper(session, script, log_name, *args, ready):
    log = JsonLog(os.path.join(session.private_dir, log_name))
    program = session.run([sys.executable, os.path.join(HERE, script), log.path, *args],
                          name=script.removesuffix(".py"))

    def started():
        if not program.alive():
            raise RuntimeError(f"{script} exited:\n" + program.log_tail())
        return any(ready(entry) for entry in log.entries())
    wait_until(started, 10, f"{script} to start")
    return log


def listen_to_properties(session):
    """The PropertiesChanged signals of the player, as they are sent."""
    return _start_helper(session, "properties_listener.py", "properties.jsonl",
                         ready=lambda entry: entry.get("ready"))


def fake_inhibit_service(session, portal=True, screensaver=False):
    """The fake inhibit service, running; its log of calls."""
    flags = (["--portal"] if portal else []) + (["--screensaver"] if screensaver else [])
    return _start_helper(session, "fake_inhibit_service.py", "inhibit.jsonl", *flags,
                         ready=lambda entry: entry.get("call") == "ready")


def wait_for_name(session, name, timeout_s=10):
    return wait_until(lambda: name in session.bus.names(), timeout_s, f"{name} on the bus")
