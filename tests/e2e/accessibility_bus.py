"""The accessibility bus of a session, as a desktop runs it for a screen
reader: at-spi2-core's bus launcher on the session's private D-Bus, the
player with Qt's AT-SPI bridge on, and a client (atspi_agent.py) that reads
and drives the player over that bus and logs the events it raises.

    with Session("name", bus=True) as session:
        bus = AccessibilityBus(session)
        program = session.run([build_path("player")], cwd=folder, env=bus.player_env())
        agent = bus.agent()
        tree = agent.tree()
"""

import json
import os
import select
import subprocess
import sys
import time

from desktop_bus import JsonLog
from processes import Started, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
ANSWER_TIMEOUT_S = 60


class AccessibilityBus:
    def __init__(self, session):
        if not session.bus:
            raise RuntimeError("the accessibility bus needs the session's own D-Bus (bus=True)")
        self.session = session
        # NO_AT_BRIDGE keeps GTK programs of other tests off any bus; here
        # the launcher and its clients must find it.
        self.launcher = session.run([BUS_LAUNCHER, "--launch-immediately"],
                                    env={"NO_AT_BRIDGE": None}, name="at-spi-bus-launcher")
        self.address = wait_until(self._address, 10, "the accessibility bus's address",
                                  interval_s=0.05)

    def _address(self):
        if not self.launcher.alive():
            raise RuntimeError("at-spi-bus-launcher exited:\n" + self.launcher.log_tail())
        result = subprocess.run(["dbus-send", f"--bus={self.session.bus.address}",
                                 "--print-reply=literal", "--dest=org.a11y.Bus", "/org/a11y/bus",
                                 "org.a11y.Bus.GetAddress"], capture_output=True, text=True,
                                timeout=10)
        return result.stdout.strip() if result.returncode == 0 and result.stdout.strip() else None

    def player_env(self, extra=None):
        """The environment of a player that serves this bus."""
        env = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "NO_AT_BRIDGE": None}
        env.update(extra or {})
        return env

    def client_env(self):
        return {"NO_AT_BRIDGE": None, "AT_SPI_BUS_ADDRESS": self.address}

    def agent(self, timeout_s=10):
        """A client of the bus, once the player's application is on it."""
        agent = Agent(self.session, self.client_env())
        wait_until(lambda: agent.call("find", role="frame", check=False).get("result") is not None
                   or agent.call("find", role="filler", check=False).get("result") is not None,
                   timeout_s, "the player's window on the accessibility bus", interval_s=0.1)
        return agent


class Agent:
    """atspi_agent.py, started on the session and stopped with it."""

    def __init__(self, session, env):
        self.events = JsonLog(os.path.join(session.private_dir,
                                           f"atspi-events-{time.monotonic_ns()}.jsonl"))
        log_path = os.path.join(session.artifacts, "atspi-agent.log")
        with open(log_path, "ab") as log:
            self.process = Started("atspi-agent", [sys.executable, os.path.join(HERE, "atspi_agent.py"),
                                                   self.events.path],
                                   env=session.env(env), stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=log)
        self.process.log_path = log_path
        # The session stops it with the programs it ran.
        session._programs.append(self.process)
        self._buffer = b""
        ready = self._answer()
        if not ready.get("ready"):
            raise RuntimeError(f"the agent did not start: {ready}")

    def _answer(self):
        stream = self.process.popen.stdout
        deadline = time.monotonic() + ANSWER_TIMEOUT_S
        while b"\n" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not self.process.alive():
                raise RuntimeError("the agent gave no answer:\n" + self.process.log_tail())
            readable, _, _ = select.select([stream], [], [], min(left, 0.5))
            if readable:
                chunk = os.read(stream.fileno(), 65536)
                if not chunk:
                    raise RuntimeError("the agent exited:\n" + self.process.log_tail())
                self._buffer += chunk
        line, self._buffer = self._buffer.split(b"\n", 1)
        return json.loads(line)

    def call(self, what, check=True, **arguments):
        """One command; its whole answer: result (or error) and the seconds it took."""
        self.process.popen.stdin.write((json.dumps({"do": what, **arguments}) + "\n").encode())
        self.process.popen.stdin.flush()
        answer = self._answer()
        if check and "error" in answer:
            raise AssertionError(f"{what} {arguments}: {answer['error']}")
        return answer

    def tree(self):
        return self.call("tree")["result"]

    def find(self, role, name=None, timeout_s=5):
        """The path of the first object of the role (and name), waited for."""
        return wait_until(lambda: self.call("find", role=role, name=name)["result"], timeout_s,
                          f"a {role} named {name!r}", interval_s=0.05)

    def describe(self, path):
        return self.call("describe", path=path)["result"]

    def action(self, path, name):
        return self.call("action", path=path, name=name)

    def event_log(self, since=0.0):
        """The events logged after time.monotonic() since."""
        return [event for event in self.events.entries() if event["t"] >= since]


def walk(node):
    """Every node of a tree from Agent.tree(), depth first."""
    yield node
    for child in node["children"]:
        yield from walk(child)
