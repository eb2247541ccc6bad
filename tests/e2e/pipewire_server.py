"""A private PipeWire sound server, as a Debian 12 desktop runs it: pipewire,
the WirePlumber session manager and pipewire-pulse, which serves PulseAudio's
protocol to the player (pulsesink) and to the test's pactl and parec.

Started headless, as root or as anyone, with no user session: a runtime
folder, configuration and state of the server's own, a private session bus
(WirePlumber will not run without one), and the null sink from a drop-in of
support.null-audio-sink, so it neither finds nor touches a real device or
the user's own server.

What to expect, as measured on these machines: the server serves within
about 0.3 s; killed, pipewire-pulse started again serves within 0.1 s.
"""

import os
import subprocess

from harness import CHANNELS, RATE, SessionBus, SoundServer, START_TIMEOUT_S, _start, wait_until


_NULL_SINK_DROP_IN = """# The test's sink: a null sink that runs the graph on its own timer, at
# the rate the tests record, so nothing is resampled on the way.
context.properties = {{
    default.clock.rate = {rate}
    default.clock.allowed-rates = [ {rate} ]
{min_quantum}}}
context.objects = [
    {{ factory = adapter
        args = {{
            factory.name = support.null-audio-sink
            node.name = "{sink}"
            node.description = "{sink}"
            media.class = "Audio/Sink"
            object.linger = true
            audio.rate = {rate}
            audio.channels = {channels}
            audio.position = [ FL FR ]
            priority.session = 1009
            priority.driver = 1009
        }}
    }}
]
"""

# WirePlumber's own list with the device monitors (ALSA, cameras) and the
# idle suspension left out: the sink is the only output, and it never sleeps.
_WIREPLUMBER_MAIN = """load_module("metadata")
default_access.enable()
device_defaults.enable()
stream_defaults.enable()
load_script("intended-roles.lua")
"""


class PipeWireServer(SoundServer):
    """pipewire, wireplumber and pipewire-pulse with one null sink; `process`
    is pipewire-pulse, the daemon the clients talk to."""

    NAME = "pipewire"

    def _start_daemons(self):
        self.socket = os.path.join(self.runtime_dir, "pulse", "native")
        config_home = os.path.join(self.server_home, "config")
        drop_ins = os.path.join(config_home, "pipewire", "pipewire.conf.d")
        wireplumber_main = os.path.join(config_home, "wireplumber", "main.lua.d")
        os.makedirs(drop_ins)
        os.makedirs(wireplumber_main)
        with open(os.path.join(drop_ins, "50-e2e-null-sink.conf"), "w") as out:
            out.write(_NULL_SINK_DROP_IN.format(sink=self.SINK, rate=RATE, channels=CHANNELS,
                                                min_quantum=self._min_quantum_line()))
        with open(os.path.join(wireplumber_main, "90-enable-all.lua"), "w") as out:
            out.write(_WIREPLUMBER_MAIN)
        bus_socket = os.path.join(self.runtime_dir, "server-bus")
        bus_config = os.path.join(self.server_home, "bus.conf")
        with open(bus_config, "w") as out:
            out.write(SessionBus.CONFIG.format(socket=bus_socket))
        self.server_env.update(XDG_CONFIG_HOME=config_home,
                               XDG_STATE_HOME=os.path.join(self.server_home, "state"),
                               DBUS_SESSION_BUS_ADDRESS=f"unix:path={bus_socket}")
        self._bus = _start("pipewire-bus", ["dbus-daemon", f"--config-file={bus_config}", "--nofork",
                                            "--nopidfile", "--nosyslog"],
                           self.log_dir, env=self.server_env)
        wait_until(lambda: os.path.exists(bus_socket), START_TIMEOUT_S, "the server's bus")
        self._pipewire = _start("pipewire", ["pipewire"], self.log_dir, env=self.server_env)
        wait_until(lambda: self._alive_or_raise(self._pipewire)
                   and os.path.exists(os.path.join(self.runtime_dir, "pipewire-0")),
                   START_TIMEOUT_S, "pipewire's socket")
        self._wireplumber = _start("wireplumber", ["wireplumber"], self.log_dir, env=self.server_env)
        self.process = self._start_pulse_server()
        # The sink is linked by WirePlumber: wait until the clients see it.
        wait_until(self._answers, START_TIMEOUT_S, "pipewire-pulse to answer")
        wait_until(self._sink_listed, START_TIMEOUT_S, f"the sink {self.SINK}")

    # The cycle a desktop runs the player's stream at.
    DESKTOP_QUANTUM = 1024

    def _min_quantum_line(self):
        """The graph keeps the desktop's cycle when the monitor readers ask
        less: the tests' 10 ms readers would bring it down to 256 frames
        (5.8 ms), a deadline the server's realtime thread missed now and then
        on a loaded machine ("client too slow" in pipewire's log), each miss
        a 5.8 ms hole in every stream, the player's included, which the
        server never reported as the player's underflow. A slow reader (the
        benchmark's) leaves the graph as a desktop's."""
        if self.keeper_latency_ms * RATE / 1000 >= self.DESKTOP_QUANTUM:
            return ""
        return f"    default.clock.min-quantum = {self.DESKTOP_QUANTUM}\n"

    def _start_pulse_server(self):
        self._starts += 1
        return _start(f"pipewire-pulse-{self._starts}", ["pipewire-pulse"], self.log_dir,
                      env=self.server_env)

    def daemons(self):
        return [process for process in (self.process, getattr(self, "_wireplumber", None),
                                        getattr(self, "_pipewire", None), getattr(self, "_bus", None))
                if process]

    def _alive_or_raise(self, process):
        if not process.alive():
            raise RuntimeError(f"{process.name} exited at start:\n" + process.log_tail())
        return True

    def _sink_listed(self):
        listing = subprocess.run(["pactl", "list", "short", "sinks"], env=self._env_with_client(),
                                 timeout=10, capture_output=True, text=True)
        return any(line.split("\t")[1:2] == [self.SINK] for line in listing.stdout.splitlines())
