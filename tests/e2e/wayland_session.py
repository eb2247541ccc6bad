"""A private headless Wayland desktop for the player as a native Wayland
client (Qt's "wayland" platform): sway 1.7 on wlroots' headless back end,
asked over its IPC what it shows, and the player's own protocol trace
(WAYLAND_DEBUG=1) read back for what the player told it.

    with Session("wayland_main", display=False) as session, Sway(session) as desktop:
        program = session.run([player], cwd=folder, env=desktop.client_env(trace=True))
        view = desktop.wait_for_view(lambda v: v["app_id"] == APP_ID)
        toplevels = WaylandTrace(program.log_path).toplevels()

sway refuses to run as root, so as root (CI) it runs as the unprivileged
user nobody, in a folder of its own; clients reach it by its socket's path.
weston 10 runs as root too, but offers no way to close a client's window
from outside (no IPC, and its headless back end has no input devices): the
tests use it for the one thing sway does not show, a frame Qt draws itself.
"""

import json
import os
import re
import shutil
import subprocess
import tempfile
from dataclasses import dataclass, field

from harness import START_TIMEOUT_S, _start
from processes import wait_until

NOBODY = 65534
OUTPUT = "HEADLESS-1"


class Sway:
    """sway on a headless output of 1280x800 at the given scale, its windows
    floating."""

    def __init__(self, session, scale=1):
        self.session = session
        self.scale = scale
        self.folder = None
        self.process = None

    def __enter__(self):
        self.folder = tempfile.mkdtemp(prefix="player-e2e-sway-")
        try:
            self._start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def _start(self):
        config = os.path.join(self.folder, "config")
        with open(config, "w") as out:
            out.write(f"output {OUTPUT} resolution 1280x800 scale {self.scale}\n")
            # Windows float as on GNOME's or KDE's desktop, at the size
            # they ask for, rather than tiled to the compositor's.
            out.write("for_window [title=\".*\"] floating enable\n")
            # sway's own least floating size (75 x 50) is larger than a small video.
            out.write("floating_minimum_size 16 x 16\n")
        argv = ["sway", "--config", config]
        if os.geteuid() == 0:
            os.chown(self.folder, NOBODY, NOBODY)
            argv = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", "--"] + argv
        os.chmod(self.folder, 0o700)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.folder,
               "XDG_RUNTIME_DIR": self.folder, "WLR_BACKENDS": "headless",
               "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"}
        self.process = _start("sway", argv, self.session.artifacts, env=env)

        def ready():
            if not self.process.alive():
                raise RuntimeError("sway exited at start:\n" + self.process.log_tail())
            names = os.listdir(self.folder)
            sockets = sorted(n for n in names if re.fullmatch(r"wayland-\d+", n))
            ipc = [n for n in names if n.startswith("sway-ipc.")]
            return (sockets[0], ipc[0]) if sockets and ipc else None
        socket, ipc = wait_until(ready, START_TIMEOUT_S, "sway's sockets")
        self.socket = os.path.join(self.folder, socket)
        self.ipc = os.path.join(self.folder, ipc)
        wait_until(lambda: self._answers(), START_TIMEOUT_S, "sway to answer")

    def _answers(self):
        try:
            return any(o["name"] == OUTPUT for o in self.msg("-t", "get_outputs"))
        except RuntimeError:
            return False

    def stop(self):
        if self.process:
            self.process.stop()
        if self.folder:
            shutil.rmtree(self.folder, ignore_errors=True)

    def client_env(self, trace=False):
        """What the player needs to run natively on this desktop (and, with
        trace, to log every request and event to its stderr)."""
        env = {"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": self.socket,
               "DISPLAY": None, "XAUTHORITY": None}
        if trace:
            env["WAYLAND_DEBUG"] = "1"
        return env

    def msg(self, *args):
        result = subprocess.run(["swaymsg", "--socket", self.ipc, "--raw", *args],
                                capture_output=True, text=True, timeout=10)
        if result.returncode != 0:
            raise RuntimeError(f"swaymsg {' '.join(args)}: {result.stdout} {result.stderr}")
        return json.loads(result.stdout) if result.stdout.strip() else None

    def views(self):
        """Every window shown, as sway's tree gives it (app_id, name, rect,
        geometry, id, ...)."""
        found = []

        def walk(node):
            if node.get("type") in ("con", "floating_con") and node.get("pid"):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(self.msg("-t", "get_tree"))
        return found

    def wait_for_view(self, matches, timeout_s=10.0, what="a window"):
        return wait_until(lambda: next((v for v in self.views() if matches(v)), None),
                          timeout_s, what, interval_s=0.05)

    def close(self, view):
        """Closes a window as the user does with the desktop's close button:
        the compositor sends it xdg_toplevel.close."""
        self.msg(f"[con_id={view['id']}]", "kill")


class Weston:
    """weston 10's desktop on its headless back end, at the given scale: a
    compositor that draws no frames, so Qt draws its own, as under GNOME.
    It has no IPC: what the player told it is read from the player's trace."""

    SOCKET = "wayland-player-e2e"

    def __init__(self, session, scale=1):
        self.session = session
        self.scale = scale
        self.folder = None
        self.process = None

    def __enter__(self):
        self.folder = tempfile.mkdtemp(prefix="player-e2e-weston-")
        os.chmod(self.folder, 0o700)
        self.socket = os.path.join(self.folder, self.SOCKET)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.folder,
               "XDG_RUNTIME_DIR": self.folder}
        try:
            self.process = _start("weston", [
                "weston", "--backend=headless-backend.so", f"--socket={self.SOCKET}",
                "--idle-time=0", f"--scale={self.scale}", "--width=1280", "--height=800",
                "--no-config"], self.session.artifacts, env=env)

            def ready():
                if not self.process.alive():
                    raise RuntimeError("weston exited at start:\n" + self.process.log_tail())
                return os.path.exists(self.socket)
            wait_until(ready, START_TIMEOUT_S, "weston's socket")
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def stop(self):
        if self.process:
            self.process.stop()
        if self.folder:
            shutil.rmtree(self.folder, ignore_errors=True)

    client_env = Sway.client_env


@dataclass
class Toplevel:
    """What the player told the compositor of one of its windows."""
    toplevel: int
    xdg_surface: int
    surface: int
    title: str = None
    app_id: str = None
    min_size: tuple = None
    max_size: tuple = None
    window_geometry: tuple = None
    buffer_scale: int = 1
    # The size of each buffer attached to the surface, in order.
    buffer_sizes: list = field(default_factory=list)
    destroyed: bool = False


_LINE = re.compile(r"^\[\s*[\d.]+\]\s+(->\s+)?(\w+)@(\d+)\.(\w+)\((.*)\)\s*$")


def _ids(arguments, interface):
    return [int(n) for n in re.findall(interface + r"@(\d+)", arguments)]


def _numbers(arguments):
    return [int(n) for n in re.findall(r"-?\d+", re.sub(r"\w+@\d+", "", arguments))]


class WaylandTrace:
    """The requests a client made, from its WAYLAND_DEBUG=1 log."""

    def __init__(self, log_path):
        self.log_path = log_path

    def toplevels(self):
        surfaces_of = {}     # xdg_surface id -> wl_surface id
        live = {}            # xdg_toplevel id -> Toplevel
        by_surface = {}      # wl_surface id -> Toplevel
        buffers = {}         # wl_buffer id -> (width, height)
        seen = []
        with open(self.log_path, errors="replace") as log:
            for line in log:
                match = _LINE.match(line)
                if not match or not match.group(1):
                    continue
                interface, number, request, arguments = match.group(2, 3, 4, 5)
                number = int(number)
                if interface == "xdg_wm_base" and request == "get_xdg_surface":
                    xdg, = _ids(arguments, "xdg_surface")
                    surfaces_of[xdg], = _ids(arguments, "wl_surface")
                elif interface == "xdg_surface" and request == "get_toplevel":
                    toplevel, = _ids(arguments, "xdg_toplevel")
                    entry = Toplevel(toplevel, number, surfaces_of.get(number))
                    live[toplevel] = entry
                    by_surface[entry.surface] = entry
                    seen.append(entry)
                elif interface == "xdg_surface" and request == "set_window_geometry":
                    for entry in live.values():
                        if entry.xdg_surface == number:
                            entry.window_geometry = tuple(_numbers(arguments))
                elif interface == "xdg_toplevel" and number in live:
                    entry = live[number]
                    if request == "set_title":
                        entry.title = json.loads(arguments)
                    elif request == "set_app_id":
                        entry.app_id = json.loads(arguments)
                    elif request == "set_min_size":
                        entry.min_size = tuple(_numbers(arguments))
                    elif request == "set_max_size":
                        entry.max_size = tuple(_numbers(arguments))
                    elif request == "destroy":
                        entry.destroyed = True
                        del live[number]
                        by_surface.pop(entry.surface, None)
                elif interface == "wl_shm_pool" and request == "create_buffer":
                    buffer, = _ids(arguments, "wl_buffer")
                    _offset, width, height = _numbers(arguments)[:3]
                    buffers[buffer] = (width, height)
                elif interface == "wl_surface" and number in by_surface:
                    entry = by_surface[number]
                    if request == "set_buffer_scale":
                        entry.buffer_scale = _numbers(arguments)[0]
                    elif request == "attach":
                        attached = _ids(arguments, "wl_buffer")
                        if attached and attached[0] in buffers:
                            entry.buffer_sizes.append(buffers[attached[0]])
        return seen
