"""The end-to-end harness: a private X server, a private sound server whose
output is recorded, and the program under test pointed at both.

    with Session("device_tone") as session:
        recording = session.record()
        program = session.run([driver, "tone.wav"], cwd=folder)
        program.wait(10)
        recording.stop()
        segments = recording.segments()

Everything started here runs in its own process group and is stopped when the
session ends, on failure too; nothing else is ever signalled. Each session has
its own display number and socket, so tests may run side by side.

What to expect, as measured on these machines:
- A session takes about 2.2 s to start: the null sink sleeps through its first
  two seconds, and the first stream waits for it (the start-up silence does).
- The recording's clock: paplay's sound is read about 13 ms after paplay is
  launched, so positions against time.monotonic() hold to about 10 ms.
- Every file loses 2 to 8 ms at its very end through the server; a tone of
  1.5 s is heard for 1492 to 1498 ms.
- From launch to sound: gst-play-1.0 about 85 ms; the device driver about
  280 ms for a WAV and 420 ms for a MIDI file with a display, a second more
  without one.
"""

import atexit
import os
import secrets
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

import numpy as np

import sound_analysis
import x_window
from processes import Started, WaitTimeout, cpu_seconds_of, is_alive, proc_state, wait_until
from sound_analysis import Segment, Tone, describe, find_segments, find_tones, gaps

__all__ = [
    "Session", "XServer", "SoundServer", "sound_server_named", "SessionBus", "Recording", "Started", "WaitTimeout",
    "wait_until", "is_alive", "proc_state", "cpu_seconds_of", "artifacts_dir", "build_path",
    "Segment", "Tone", "describe", "find_segments", "find_tones", "gaps",
    "sound_analysis", "x_window", "RATE", "CHANNELS", "SOUNDFONTS",
]

RATE = 44100
CHANNELS = 2
BYTES_PER_FRAME = 2 * CHANNELS
START_TIMEOUT_S = 10.0

def _start(name, argv, log_dir, **kwargs):
    log_path = os.path.join(log_dir, f"{name}.log")
    log = open(log_path, "wb")
    try:
        process = Started(name, argv, stdout=kwargs.pop("stdout", log),
                          stderr=kwargs.pop("stderr", log), **kwargs)
    finally:
        log.close()
    process.log_path = log_path
    return process


def build_path(*parts):
    """A path in the build tree named by PLAYER_BUILD_DIR (CTest sets it)."""
    build = os.environ.get("PLAYER_BUILD_DIR")
    if not build:
        raise RuntimeError("PLAYER_BUILD_DIR must name the build folder")
    return os.path.join(build, *parts)


def artifacts_dir(name):
    """A folder in the build tree for screenshots, recordings and logs of a test
    (a temporary one when the build tree is not writable to us)."""
    roots = [os.path.join(tempfile.gettempdir(), f"player-e2e-artifacts-{os.getuid()}")]
    if os.environ.get("PLAYER_BUILD_DIR"):
        roots.insert(0, os.path.join(os.environ["PLAYER_BUILD_DIR"], "e2e-artifacts"))
    for root in roots:
        path = os.path.join(root, name)
        try:
            os.makedirs(path, exist_ok=True)
        except PermissionError:
            continue
        if os.access(path, os.W_OK):
            return path
    raise PermissionError(f"no writable folder for the artifacts of {name}")


class XServer:
    """A private Xvfb on the first free display, with its own cookie."""

    def __init__(self, private_dir, log_dir, size="1280x1024x24"):
        self.auth_file = os.path.join(private_dir, "Xauthority")
        cookie = secrets.token_hex(16)
        open(self.auth_file, "wb").close()
        # The server loads every cookie of its -auth file whatever display it is
        # filed under; clients look theirs up by display number, added below.
        self._xauth("add", ":0", "MIT-MAGIC-COOKIE-1", cookie)
        read_end, write_end = os.pipe()
        try:
            self.process = _start(
                "Xvfb", ["Xvfb", "-displayfd", str(write_end), "-auth", self.auth_file,
                         "-nolisten", "tcp", "-noreset", "-screen", "0", size],
                log_dir, pass_fds=(write_end,))
        finally:
            os.close(write_end)
        try:
            number = self._read_display_number(read_end)
        finally:
            os.close(read_end)
        self.display = f":{number}"
        self._xauth("add", self.display, "MIT-MAGIC-COOKIE-1", cookie)

    def env(self):
        return {"DISPLAY": self.display, "XAUTHORITY": self.auth_file}

    def stop(self):
        self.process.stop()

    def _read_display_number(self, read_end):
        text = b""
        deadline = time.monotonic() + START_TIMEOUT_S
        os.set_blocking(read_end, False)
        while not text.endswith(b"\n"):
            if not self.process.alive():
                raise RuntimeError("Xvfb exited at start:\n" + self.process.log_tail())
            if time.monotonic() > deadline:
                self.process.stop()
                raise WaitTimeout("Xvfb did not report its display number")
            try:
                chunk = os.read(read_end, 64)
            except BlockingIOError:
                time.sleep(0.01)
                continue
            if not chunk:
                raise RuntimeError("Xvfb closed its display pipe:\n" + self.process.log_tail())
            text += chunk
        return int(text.strip())

    def _xauth(self, *args):
        subprocess.run(["xauth", "-q", "-f", self.auth_file, *args], check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, timeout=10)


class SoundServer:
    """A private PulseAudio with one null sink, as root or as anyone.

    It is started without DISPLAY or a session bus (else it tries a D-Bus
    autolaunch through X) and with its own HOME, runtime and state folders, so
    it neither finds nor touches the user's own server. `process` is the
    daemon the clients talk to; restart() starts it again in the same place
    (after a test killed or stopped it)."""

    SINK = "e2e"
    NAME = "pulseaudio"

    def __init__(self, private_dir, log_dir, keeper_latency_ms=10):
        self.keeper_latency_ms = keeper_latency_ms
        self.runtime_dir = os.path.join(private_dir, "pulse-runtime")
        # A client told of this place before the server started may have made it.
        os.makedirs(self.runtime_dir, 0o700, exist_ok=True)
        os.chmod(self.runtime_dir, 0o700)
        self.socket = os.path.join(self.runtime_dir, "native")
        self.client_conf = os.path.join(private_dir, "pulse-client.conf")
        with open(self.client_conf, "w") as conf:
            conf.write("autospawn = no\n")
        self.log_dir = log_dir
        self.server_home = os.path.join(private_dir, "pulse-home")
        os.mkdir(self.server_home, 0o700)
        self.server_env = {key: value for key, value in os.environ.items()
                           if not key.startswith(("PULSE_", "DBUS_", "DISPLAY", "WAYLAND_", "XDG_"))}
        self.server_env.update(HOME=self.server_home, XDG_RUNTIME_DIR=self.runtime_dir,
                               PULSE_STATE_PATH=os.path.join(self.server_home, "state"))
        self.process = None
        self._keeper = None
        self._starts = 0
        try:
            self._start_daemons()
            self._ready()
        except BaseException:
            self.stop()
            raise

    def _start_daemons(self):
        self.process = self._start_pulse_server()

    def _start_pulse_server(self):
        """The daemon that serves the clients' protocol, started afresh."""
        self._starts += 1
        return _start(
            f"pulseaudio-{self._starts}",
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "--log-target=stderr", "--log-level=warning",
             "-L", f"module-native-protocol-unix socket={self.socket} auth-anonymous=1",
             "-L", f"module-null-sink sink_name={self.SINK} rate={RATE} channels={CHANNELS}"],
            self.log_dir, env=self.server_env)

    def _ready(self):
        wait_until(self._answers, START_TIMEOUT_S, "the sound server to answer")
        # With nobody reading the monitor the null sink runs at its largest
        # latency: a new stream's clock stalls for a second and end of
        # stream comes late. A steady low-latency reader and one short
        # silence played at start keep it in step.
        self._keeper = _start(f"monitor-keeper-{self._starts}",
                              self._parec_argv(latency_ms=self.keeper_latency_ms),
                              self.log_dir, env=self._env_with_client(), stdout=subprocess.DEVNULL)
        wait_until(self._monitor_read, START_TIMEOUT_S, "a reader on the sink's monitor")
        self.play_silence(0.1)

    def restart(self):
        """Starts the clients' daemon again once it has gone (killed or
        stopped by the test) and waits until it serves; the sink is back."""
        for process in (self._keeper, self.process):
            if process:
                process.stop()
        self.process = self._start_pulse_server()
        self._ready()

    def client_env(self):
        """What a client needs to reach this server and no other."""
        return {"PULSE_SERVER": f"unix:{self.socket}", "XDG_RUNTIME_DIR": self.runtime_dir,
                "PULSE_CLIENTCONFIG": self.client_conf, "PULSE_SINK": self.SINK}

    def play_silence(self, seconds):
        silence = bytes(int(seconds * RATE) * BYTES_PER_FRAME)
        subprocess.run(["pacat", "--playback", "--raw", f"--device={self.SINK}",
                        "--format=s16le", f"--rate={RATE}", f"--channels={CHANNELS}"],
                       input=silence, env=self._env_with_client(), check=True, timeout=10,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def daemons(self):
        """Every daemon of this server, the clients' one first."""
        return [self.process] if self.process else []

    def stop(self):
        if self._keeper:
            self._keeper.stop()
        for process in self.daemons():
            process.stop()

    def _answers(self):
        for process in self.daemons():
            if not process.alive():
                raise RuntimeError(f"{process.name} exited at start:\n" + process.log_tail())
        if not os.path.exists(self.socket):
            return False
        return subprocess.run(["pactl", "info"], env=self._env_with_client(), timeout=10,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0

    def _monitor_read(self):
        if not self._keeper.alive():
            raise RuntimeError("the monitor reader exited:\n" + self._keeper.log_tail())
        listing = subprocess.run(["pactl", "list", "short", "source-outputs"],
                                 env=self._env_with_client(), timeout=10, capture_output=True)
        return listing.returncode == 0 and listing.stdout.strip() != b""

    def _env_with_client(self):
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("PULSE_", "DBUS_"))}
        env.update(self.client_env())
        return env

    def _parec_argv(self, latency_ms):
        return ["parec", f"--device={self.SINK}.monitor", "--raw", "--format=s16le",
                f"--rate={RATE}", f"--channels={CHANNELS}", f"--latency-msec={latency_ms}"]


def sound_server_named(name=None):
    """The class of the sound server a session starts: `name`, else the one
    PLAYER_SOUND_SERVER names (CTest runs the sound tests once on each),
    else PulseAudio."""
    name = name or os.environ.get("PLAYER_SOUND_SERVER") or "pulseaudio"
    if name == SoundServer.NAME:
        return SoundServer
    if name == "pipewire":
        from pipewire_server import PipeWireServer
        return PipeWireServer
    raise ValueError(f"no sound server named {name!r}")


class SessionBus:
    """A private D-Bus session bus on a socket of the session's own, which a
    test asks for; never the user's bus. It starts no service of its own
    accord (no activation): only what the test runs is on it."""

    CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

    def __init__(self, private_dir, log_dir):
        self.socket = os.path.join(private_dir, "session-bus")
        self.address = f"unix:path={self.socket}"
        config = os.path.join(private_dir, "session-bus.conf")
        with open(config, "w") as out:
            out.write(self.CONFIG.format(socket=self.socket))
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("DBUS_", "DISPLAY", "XDG_"))}
        self.process = _start("dbus-daemon", ["dbus-daemon", f"--config-file={config}", "--nofork",
                                              "--nopidfile", "--nosyslog"], log_dir, env=env)
        try:
            wait_until(self._answers, START_TIMEOUT_S, "the session bus to answer")
        except BaseException:
            self.stop()
            raise

    def env(self):
        return {"DBUS_SESSION_BUS_ADDRESS": self.address}

    def names(self):
        """The names owned on the bus now."""
        result = subprocess.run(["dbus-send", f"--bus={self.address}", "--print-reply=literal",
                                 "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus.ListNames"],
                                capture_output=True, text=True, timeout=10)
        if result.returncode != 0:
            raise RuntimeError(f"the bus did not list its names: {result.stderr}")
        return set(result.stdout.replace("array [", "").replace("]", "").split())

    def stop(self):
        self.process.stop()

    def _answers(self):
        if not self.process.alive():
            raise RuntimeError("dbus-daemon exited at start:\n" + self.process.log_tail())
        if not os.path.exists(self.socket):
            return False
        try:
            return "org.freedesktop.DBus" in self.names()
        except RuntimeError:
            return False


class Recording:
    """The sink's monitor, recorded from start() until stop().

    Each chunk's arrival gives a bound on when the first sample was captured;
    the tightest bound over the whole run is kept as start_monotonic, so a
    test can relate its own actions to positions in the sound."""

    def __init__(self, sound_server, latency_ms=10):
        self._lock = threading.Lock()
        self._data = bytearray()
        self._frames_read = 0
        self.start_monotonic = None
        self._wall_minus_monotonic = time.time() - time.monotonic()
        self.process = _start("parec-recording", sound_server._parec_argv(latency_ms),
                              sound_server.log_dir, env=sound_server._env_with_client(),
                              stdout=subprocess.PIPE)
        self._reader = threading.Thread(target=self._read, name="recording", daemon=True)
        self._reader.start()
        wait_until(lambda: self.start_monotonic is not None, START_TIMEOUT_S,
                   "the first recorded samples")

    @property
    def start_wall(self):
        """Wall-clock time (time.time()) of the first recorded sample."""
        return self.start_monotonic + self._wall_minus_monotonic

    def seconds_at(self, monotonic_time):
        """Where in the recording a moment of time.monotonic() falls."""
        return monotonic_time - self.start_monotonic

    def duration_s(self):
        with self._lock:
            return self._frames_read / RATE

    def stop(self):
        """Ends the recording; parec flushes what it holds before exiting."""
        if self.process.poll() is None:
            self.process.stop()
        self._reader.join(timeout=5)
        return self

    def samples(self, start_s=0.0, end_s=None):
        """Stereo float samples in [-1, 1], shape (n, 2)."""
        with self._lock:
            usable = len(self._data) - len(self._data) % BYTES_PER_FRAME
            lo = min(usable, int(start_s * RATE) * BYTES_PER_FRAME)
            hi = usable if end_s is None else min(usable, int(end_s * RATE) * BYTES_PER_FRAME)
            raw = bytes(self._data[lo:max(lo, hi)])
        return np.frombuffer(raw, dtype="<i2").reshape(-1, CHANNELS) / 32768.0

    def mono(self, start_s=0.0, end_s=None):
        return sound_analysis.to_mono(self.samples(start_s, end_s))

    def segments(self, threshold_dbfs=-50.0, min_silence_s=0.03, start_s=0.0, end_s=None):
        """Stretches of sound, in seconds from the first recorded sample."""
        found = find_segments(self.mono(start_s, end_s), RATE, threshold_dbfs, min_silence_s)
        for segment in found:
            segment.start_s += start_s
            segment.end_s += start_s
        return found

    def tones(self, segment, window_s=0.02):
        """The tones within one segment, in order."""
        return find_tones(self.mono(), RATE, segment, window_s)

    def tone_sequence(self, segments):
        """Every tone of the given segments, in order of time."""
        mono = self.mono()
        return [tone for segment in segments for tone in find_tones(mono, RATE, segment)]

    def describe(self, segments):
        """The segments and their tones, for a failing test's message."""
        return describe(segments, self.tone_sequence(segments))

    def wait_for_sound(self, timeout_s, after_s=0.0, threshold_dbfs=-50.0):
        """Waits until sound is recorded after after_s; returns its onset in seconds."""
        searched = [after_s]  # only new samples are read on each poll

        def onset():
            end_s = self.duration_s()
            found = self.segments(threshold_dbfs, min_silence_s=0.0,
                                  start_s=searched[0], end_s=end_s)
            searched[0] = max(searched[0], end_s - 0.01)
            return found[0].start_s if found else None
        return wait_until(onset, timeout_s, f"sound above {threshold_dbfs} dBFS "
                          f"after {after_s:.3f} s of the recording", interval_s=0.02)

    def wait_for_silence(self, timeout_s, silence_s=0.3, after_s=0.0, threshold_dbfs=-50.0):
        """Waits until the last silence_s seconds recorded after after_s are
        silent; returns where that silence starts (the end of the sound before)."""
        def quiet_since():
            end_s = self.duration_s()
            if end_s - after_s < silence_s:
                return None
            look_from = max(after_s, end_s - silence_s - 1.0)
            found = self.segments(threshold_dbfs, min_silence_s=0.0, start_s=look_from,
                                  end_s=end_s)
            since = found[-1].end_s if found else look_from
            return since if end_s - since >= silence_s else None
        return wait_until(quiet_since, timeout_s, f"{silence_s:.2f} s of silence "
                          f"after {after_s:.3f} s of the recording", interval_s=0.02)

    def wait_for_sound_lasting(self, seconds, timeout_s, after_s=0.0, threshold_dbfs=-50.0):
        """Waits until the first sound after after_s has been recorded for
        seconds without a break; returns its onset."""
        onset = self.wait_for_sound(timeout_s, after_s, threshold_dbfs)

        def lasted():
            if self.duration_s() < onset + seconds:
                return False
            found = self.segments(threshold_dbfs, start_s=onset, end_s=onset + seconds)
            return len(found) == 1
        wait_until(lasted, timeout_s, f"{seconds:.2f} s of sound from {onset:.3f} s of the "
                   "recording", interval_s=0.02)
        return onset

    def wait_for_tone(self, frequency_hz, timeout_s, after_s=0.0, tolerance_hz=20.0,
                      lasting_s=0.1):
        """Waits until a tone near frequency_hz has been recorded after after_s
        for lasting_s; returns it."""
        def heard():
            tones = self.tone_sequence(self.segments(start_s=after_s, end_s=self.duration_s()))
            return next((tone for tone in tones if abs(tone.frequency_hz - frequency_hz) < tolerance_hz
                         and tone.duration_s >= lasting_s), None)
        return wait_until(heard, timeout_s, f"a tone of {frequency_hz:.0f} Hz after {after_s:.3f} s "
                          "of the recording", interval_s=0.05)

    def save_wav(self, path):
        import wave
        with self._lock:
            raw = bytes(self._data[:len(self._data) - len(self._data) % BYTES_PER_FRAME])
        with wave.open(path, "wb") as out:
            out.setnchannels(CHANNELS)
            out.setsampwidth(2)
            out.setframerate(RATE)
            out.writeframes(raw)
        return path

    def _read(self):
        stream = self.process.popen.stdout
        while True:
            chunk = stream.read1(65536)
            arrived = time.monotonic()
            if not chunk:
                break
            with self._lock:
                self._data += chunk
                self._frames_read = len(self._data) // BYTES_PER_FRAME
                bound = arrived - self._frames_read / RATE
                if self.start_monotonic is None or bound < self.start_monotonic:
                    self.start_monotonic = bound
        stream.close()


# The General MIDI soundfonts tests are written for, and the Debian package
# that installs each (scripts/packages-test.txt names them all).
SOUNDFONTS = {
    "TimGM6mb": ("/usr/share/sounds/sf2/TimGM6mb.sf2", "timgm6mb-soundfont"),
    "FluidR3_GM": ("/usr/share/sounds/sf2/FluidR3_GM.sf2", "fluid-soundfont-gm"),
    "MuseScore_General_Lite": ("/usr/share/sounds/sf3/MuseScore_General_Lite.sf3",
                               "musescore-general-soundfont-small"),
}


def soundfont_data_dir(parent, soundfont):
    """A data folder whose General MIDI soundfont is the one named, as Debian's
    default-GM alternative names the system's; placed first in XDG_DATA_DIRS
    it is the program's, whatever else the machine has installed."""
    path, package = SOUNDFONTS[soundfont]
    if not os.path.isfile(path):
        raise RuntimeError(f"the soundfont {path} is missing: install {package}")
    data = os.path.join(parent, "soundfont-data")
    os.makedirs(os.path.join(data, "sounds", "sf3"), exist_ok=True)
    os.symlink(path, os.path.join(data, "sounds", "sf3", "default-GM.sf3"))
    return data


class Session:
    """One test's private display, sound server, recordings and programs.

    The programs play MIDI with the soundfont named (TimGM6mb unless told;
    None leaves the machine's own), so what a test hears does not depend on
    which fonts the machine has."""

    def __init__(self, name, display=True, sound=True, bus=False, server=None, keeper_latency_ms=10,
                 soundfont="TimGM6mb"):
        self.server_class = sound_server_named(server)
        self.keeper_latency_ms = keeper_latency_ms
        # The artifacts of a test run on each server are kept apart.
        if self.server_class is not SoundServer:
            name = f"{name}-{self.server_class.NAME}"
        self.name = name
        self.soundfont = soundfont
        self.soundfont_data = None
        self.want_display = display
        self.want_sound = sound
        self.want_bus = bus
        self.artifacts = artifacts_dir(name)
        self.private_dir = None
        self.x = None
        self.sound = None
        self.bus = None
        self._recordings = []
        self._programs = []

    def __enter__(self):
        _install_teardown(self)
        self.private_dir = tempfile.mkdtemp(prefix="player-e2e-")
        os.chmod(self.private_dir, 0o700)
        try:
            if self.soundfont:
                self.soundfont_data = soundfont_data_dir(self.private_dir, self.soundfont)
            if self.want_display:
                self.x = XServer(self.private_dir, self.artifacts)
            if self.want_sound:
                self.sound = self.server_class(self.private_dir, self.artifacts,
                                               self.keeper_latency_ms)
            if self.want_bus:
                self.bus = SessionBus(self.private_dir, self.artifacts)
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def env(self, extra=None):
        """The environment of a program under test: our display and sound server,
        never the user's; our own session bus where the test asked for one, else
        none, so nothing reaches the user's desktop. A value None in extra
        removes that variable."""
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("PULSE_", "DBUS_", "WAYLAND_", "DISPLAY", "XAUTHORITY",
                                      "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR", "XDG_SESSION"))}
        env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={self.private_dir}/no-session-bus"
        env["NO_AT_BRIDGE"] = "1"
        if self.x:
            env.update(self.x.env())
            env["QT_QPA_PLATFORM"] = "xcb"
        else:
            env["QT_QPA_PLATFORM"] = "offscreen"
        if self.sound:
            env.update(self.sound.client_env())
        else:
            runtime_dir = os.path.join(self.private_dir, "runtime")
            os.makedirs(runtime_dir, mode=0o700, exist_ok=True)
            env["XDG_RUNTIME_DIR"] = runtime_dir
        if self.bus:
            env.update(self.bus.env())
        if self.soundfont_data:
            system = os.environ.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share"
            env["XDG_DATA_DIRS"] = f"{self.soundfont_data}:{system}"
            # The user's own data folder comes first; the session's is empty.
            env["XDG_DATA_HOME"] = os.path.join(self.private_dir, "data-home")
        # A value of None takes the variable away.
        for key, value in (extra or {}).items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        return env

    def record(self, latency_ms=10):
        if not self.sound:
            raise RuntimeError("this session has no sound server")
        recording = Recording(self.sound, latency_ms)
        self._recordings.append(recording)
        return recording

    def run(self, argv, cwd=None, env=None, name=None):
        """Starts the program under test; it is stopped when the session ends.
        Its output goes to a log in the artifacts folder."""
        name = name or os.path.basename(argv[0])
        program = _start(f"{name}-{len(self._programs)}", argv, self.artifacts,
                         env=self.env(env), cwd=cwd)
        self._programs.append(program)
        return program

    # The X helpers, bound to this session's display.
    def window(self, title, timeout_s=10.0, exclude=()):
        """The id of a mapped window titled exactly title, waited for."""
        return x_window.find_window(self.env(), title, timeout_s, exclude)

    def geometry(self, window_id):
        return x_window.geometry(self.env(), window_id)

    def click(self, window_id, x, y, button=1):
        x_window.click(self.env(), window_id, x, y, button)

    def keys(self, window_id, *names):
        x_window.keys(self.env(), window_id, *names)

    def type_text(self, window_id, text):
        x_window.type_text(self.env(), window_id, text)

    def screenshot(self, window_id, file_name):
        """Saves a picture of the window among the test's artifacts."""
        return x_window.screenshot(self.env(), window_id, os.path.join(self.artifacts, file_name))

    def close(self):
        errors = []
        for stop in ([program.stop for program in reversed(self._programs)]
                     + [recording.stop for recording in self._recordings]
                     + ([self.sound.stop] if self.sound else [])
                     + ([self.bus.stop] if self.bus else [])
                     + ([self.x.stop] if self.x else [])):
            try:
                stop()
            except Exception as error:  # keep tearing down the rest
                errors.append(error)
        self._programs.clear()
        self._recordings.clear()
        self.sound = self.x = self.bus = None
        if self.private_dir:
            shutil.rmtree(self.private_dir, ignore_errors=True)
            self.private_dir = None
        _open_sessions.discard(self)
        if errors:
            print(f"harness: teardown errors: {errors}", file=sys.stderr)


_open_sessions = set()
_teardown_installed = False


def _install_teardown(session):
    global _teardown_installed
    _open_sessions.add(session)
    if _teardown_installed:
        return
    _teardown_installed = True
    atexit.register(lambda: [s.close() for s in list(_open_sessions)])
    # A plain SIGTERM (ctest, a person) unwinds through the finally blocks.
    # KeyboardInterrupt rather than SystemExit: unittest would record the
    # latter as one test's error and go on with the next.
    if threading.current_thread() is threading.main_thread() and \
            signal.getsignal(signal.SIGTERM) == signal.SIG_DFL:
        signal.signal(signal.SIGTERM, _interrupt)


def _interrupt(*_):
    raise KeyboardInterrupt("terminated")
