"""The real player's window, driven as a person drives it: real clicks on its
buttons and rows, real keys, and its error boxes read back through their
Ctrl+C copy of the message."""

import os
import sys
import subprocess
import threading
import time

import x_window
from harness import build_path
from processes import wait_until

# Where the stored layout puts things, in the window's client pixels.
BUTTON_CENTRES = {"Pause": (12, 12), "Play": (36, 12), "Stop": (60, 12),
                  "Back": (84, 12), "Next": (108, 12)}
FOLDER_BOX = (40, 34)
FILTER_BOX = (156, 34)
LIST_TOP = 44
ROW_HEIGHT = 16
CLIENT_SIZE = (208, 209)



def hold_clipboard(session, env, text):
    """Puts text on the clipboard, held by an xclip of the session until
    another program takes the clipboard; returns once it is there."""
    path = os.path.join(session.private_dir, f"clipboard-{time.monotonic_ns()}")
    wanted = text.encode("utf-8", "surrogateescape")
    with open(path, "wb") as out:
        out.write(wanted)
    holder = session.run(["xclip", "-quiet", "-selection", "clipboard", "-i", path], name="xclip")

    def held():
        if not holder.alive():
            raise RuntimeError("xclip exited:\n" + holder.log_tail())
        result = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=env,
                                capture_output=True, timeout=5)
        return result.returncode == 0 and result.stdout == wanted
    wait_until(held, 5, "the clipboard to hold our text", interval_s=0.02)

class PlayerWindow:
    """The player started in a folder of a session, and its window."""

    def __init__(self, session, folder):
        self.session = session
        self.env = session.env()
        self.program = session.run([build_path("player")], cwd=folder, name="player")
        self.window = session.window("Player", timeout_s=10)

    @classmethod
    def attach(cls, session, program):
        """The window of a player the test started itself (with its own
        environment, say)."""
        player = cls.__new__(cls)
        player.session = session
        player.env = session.env()
        player.program = program
        player.window = session.window("Player", timeout_s=10)
        return player

    def alive(self):
        return self.program.alive()

    def click_button(self, name):
        x, y = BUTTON_CENTRES[name]
        x_window.click(self.env, self.window, x, y)

    def click_row(self, row):
        # The list's frame takes a pixel or two; the middle of a row is safe.
        x_window.click(self.env, self.window, 60, LIST_TOP + 2 + ROW_HEIGHT * row + ROW_HEIGHT // 2)

    def keys(self, *names):
        x_window.keys(self.env, self.window, *names)

    def type_text(self, text):
        x_window.type_text(self.env, self.window, text)

    def geometry(self):
        return x_window.geometry(self.env, self.window)

    def normal_hints(self):
        return x_window.property_of(self.env, self.window, "WM_NORMAL_HINTS") or ""

    def screenshot(self, name):
        return self.session.screenshot(self.window, name)

    def keep_screenshot(self, name):
        """A screenshot as an artifact of the run: a failure only says so."""
        try:
            self.screenshot(name)
        except Exception as error:
            print(f"no screenshot: {error}", file=sys.stderr)

    def error_box(self, timeout_s=5.0):
        """The id of an open box captioned "Player" other than the window."""
        return x_window.find_window(self.env, "Player", timeout_s, exclude=(self.window,))

    def error_text(self, box):
        """The message of an open box, as its Ctrl+C copies it."""
        # The clipboard first holds a marker, so a copy left by an earlier box
        # (or a paste) is never read as this box's message.
        marker = f"no copy yet {time.monotonic_ns()}"
        self.own_clipboard(marker)
        x_window.keys(self.env, box, "ctrl+c")

        def copied():
            result = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.env,
                                    capture_output=True, text=True, timeout=5,
                                    errors="surrogateescape")
            text = result.stdout
            return text if result.returncode == 0 and text.strip() and text != marker else None
        return wait_until(copied, 5, "the box's text on the clipboard", interval_s=0.05).strip()

    def picker(self, timeout_s=5.0):
        """The id of the player's folder picker: its other visible window of a
        dialog's size (the picker has no title to look it up by)."""
        def others():
            result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                     str(self.program.pid)], env=self.env,
                                    capture_output=True, text=True, timeout=10)
            found = [int(line) for line in result.stdout.split()]
            return [w for w in found if w != self.window
                    and x_window.geometry(self.env, w).width > 200]
        return wait_until(others, timeout_s, "the folder picker", interval_s=0.05)[0]

    def open_boxes(self):
        """Ids of every mapped window captioned "Player" other than the window."""
        return [w for w in x_window.windows_named(self.env, "Player") if w != self.window]

    def close_box(self, box):
        x_window.keys(self.env, box, "Return")
        x_window.wait_window_gone(self.env, box, timeout_s=5)

    def take_error_box(self):
        """Waits for an error box, reads its message and closes it with Return."""
        box = self.error_box()
        text = self.error_text(box)
        self.close_box(box)
        return text


    def close_box_then_click(self, box, button):
        """Return on the box and at once a click on a button, in one burst of
        events: the user acts before the program's next timer tick."""
        x, y = BUTTON_CENTRES[button]
        x_window.focus(self.env, box)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "Return",
                        "mousemove", "--window", str(self.window), str(x), str(y), "click", "1"],
                       env=self.env, check=True, timeout=10, capture_output=True)
        x_window.wait_window_gone(self.env, box, timeout_s=5)

    def own_clipboard(self, text):
        """Puts text on the clipboard, held by an xclip of the session (it
        exits once another program takes the clipboard)."""
        hold_clipboard(self.session, self.env, text)

    def enter_in_folder_box(self, text):
        """Clicks the folder box, replaces its text by pasting (typing a long
        path key by key takes seconds) and leaves it with Tab, which applies it."""
        self.own_clipboard(text)
        x, y = FOLDER_BOX
        x_window.click(self.env, self.window, x, y)
        self.keys("ctrl+a", "ctrl+v", "Tab")


class BoxCounter:
    """Polls the windows captioned "Player" and keeps every box seen."""

    def __init__(self, player):
        self.player = player
        self.seen = set()
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._poll, daemon=True)
        self._thread.start()

    def _poll(self):
        while not self._stop.is_set():
            self.seen.update(self.player.open_boxes())
            time.sleep(0.02)

    def stop(self):
        self._stop.set()
        self._thread.join(timeout=10)


def wait_seconds(seconds):
    """A pause in the user's actions (the user waits; the test needs no event)."""
    time.sleep(seconds)
