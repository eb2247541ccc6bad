"""Finding, reading and driving X windows of the private display.

No window manager runs under Xvfb: windows are not framed, sit where the
program puts them (or at 0,0), and a box's caption is only its WM_NAME."""

import os
import re
import subprocess
import sys
from dataclasses import dataclass

from processes import wait_until

TOOL_TIMEOUT_S = 10


@dataclass
class Geometry:
    x: int  # absolute, on the root window
    y: int
    width: int
    height: int


def _tool(env, argv, check=True):
    result = subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                            text=True, timeout=TOOL_TIMEOUT_S)
    if check and result.returncode != 0:
        raise RuntimeError(f"{' '.join(argv)} failed ({result.returncode}): {result.stderr.strip()}")
    return result


def windows_named(env, title):
    """Ids of mapped windows whose WM_NAME is exactly title."""
    pattern = "^" + re.escape(title) + "$"
    result = _tool(env, ["xdotool", "search", "--onlyvisible", "--name", pattern], check=False)
    return [int(line) for line in result.stdout.split()]


def find_window(env, title, timeout_s=10.0, exclude=()):
    """Waits for a mapped window titled exactly title and returns its id.

    exclude lists windows already known, so that a box captioned like the
    main window is told from it."""
    found = wait_until(lambda: [w for w in windows_named(env, title) if w not in exclude],
                       timeout_s, f"a window titled {title!r}", interval_s=0.05)
    return found[0]


def wait_window_gone(env, window_id, timeout_s=10.0):
    wait_until(lambda: not window_mapped(env, window_id), timeout_s,
               f"window {window_id:#x} to close", interval_s=0.05)


def window_mapped(env, window_id):
    result = _tool(env, ["xwininfo", "-id", str(window_id)], check=False)
    return result.returncode == 0 and "IsViewable" in result.stdout


def title_of(env, window_id):
    """The WM_NAME of a window (what a caption shows), or None."""
    result = _tool(env, ["xprop", "-id", str(window_id), "WM_NAME"], check=False)
    match = re.search(r'WM_NAME\([^)]*\) = "(.*)"', result.stdout)
    return match.group(1) if match else None


def property_of(env, window_id, name):
    """One property of a window as xprop prints it, or None when not set."""
    result = _tool(env, ["xprop", "-id", str(window_id), name], check=False)
    text = result.stdout.strip()
    return None if result.returncode != 0 or "not found" in text or "no such" in text else text


def geometry(env, window_id):
    """Absolute position and inner size of a window."""
    text = _tool(env, ["xwininfo", "-id", str(window_id)]).stdout
    value = lambda label: int(re.search(label + r":\s+(-?\d+)", text).group(1))
    return Geometry(value("Absolute upper-left X"), value("Absolute upper-left Y"),
                    value("Width"), value("Height"))


def click(env, window_id, x, y, button=1):
    """A real press and release at x, y relative to the window's top left."""
    # No --sync: it waits for the pointer to move, for ever when it is there
    # already. The server handles the move before the click either way.
    _tool(env, ["xdotool", "mousemove", "--window", str(window_id), str(x), str(y),
                "click", str(button)])


def drag(env, window_id, points, button=1):
    """A real press at the first of points (x, y relative to the window's top
    left), moves through the rest with the button held, and the release at
    the last."""
    (x, y), rest = points[0], points[1:]
    steps = ["mousemove", "--window", str(window_id), str(x), str(y), "mousedown", str(button)]
    for x, y in rest:
        steps += ["mousemove", "--window", str(window_id), str(x), str(y)]
    _tool(env, ["xdotool", *steps, "mouseup", str(button)])


def double_click(env, window_id, x, y):
    _tool(env, ["xdotool", "mousemove", "--window", str(window_id), str(x), str(y),
                "click", "--repeat", "2", "--delay", "50", "1"])


def focus(env, window_id):
    # With no window manager, _NET_ACTIVE_WINDOW is not honoured; set the
    # input focus directly.
    _tool(env, ["xdotool", "windowfocus", "--sync", str(window_id)])


def keys(env, window_id, *names):
    """Key strokes by X keysym name ("Down", "Return", "Tab", "ctrl+a") to a window."""
    focus(env, window_id)
    _tool(env, ["xdotool", "key", "--clearmodifiers", "--delay", "20", *names])


def type_text(env, window_id, text):
    focus(env, window_id)
    _tool(env, ["xdotool", "type", "--clearmodifiers", "--delay", "10", text])


def request_close(env, window_id):
    """Closes a window as the user does with its close button."""
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wm_close.py")
    _tool(env, [sys.executable, script, str(window_id)])


def screenshot(env, window_id, path):
    """Saves a picture of the window (an artifact of the run) and returns path."""
    _tool(env, ["import", "-window", str(window_id), path])
    return path
