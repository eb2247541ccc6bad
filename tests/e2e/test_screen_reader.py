"""What the Orca screen reader says while a keyboard user drives the player:
Orca itself on the session's accessibility bus, its speech read from its
debug log (each "SPEECH OUTPUT" line is what it would say; no synthesiser
is needed). Orca speaks where the focus truly is, the entry chosen in the
filter, and nothing of the list while the run moves on elsewhere."""

import fcntl
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import media_files  # noqa: E402
import x_window  # noqa: E402
from accessibility_bus import AccessibilityBus  # noqa: E402
from harness import build_path, wait_until  # noqa: E402
from player_test import PlayerTest  # noqa: E402
from player_window import wait_seconds  # noqa: E402

# Orca takes a few seconds to start and lags a moment behind each key (much
# more on a loaded machine).
SPEAK_TIMEOUT_S = 30


class Orca:
    def __init__(self, session):
        home = os.path.join(session.private_dir, "orca-home")
        os.makedirs(home)
        self.log_path = os.path.join(session.artifacts, "orca-debug.log")
        if os.path.exists(self.log_path):
            os.remove(self.log_path)
        # Settings in memory only, and no braille display or speech server:
        # the debug log still records every utterance.
        self.process = session.run(["orca", "--debug-file", self.log_path],
                                   env={"NO_AT_BRIDGE": None, "HOME": home,
                                        "GSETTINGS_BACKEND": "memory",
                                        "XDG_RUNTIME_DIR": session.private_dir},
                                   name="orca")

    def log(self):
        if not os.path.exists(self.log_path):
            return ""
        with open(self.log_path, errors="replace") as log:
            return log.read()

    def mark(self):
        return len(self.log())

    def spoken(self, since=0):
        return re.findall(r"SPEECH OUTPUT: '([^']*)'", self.log()[since:])

    def wait_for_speech(self, text, since=0):
        def heard():
            if not self.process.alive():
                raise RuntimeError("orca exited:\n" + self.process.log_tail())
            return any(text in line for line in self.spoken(since))
        wait_until(heard, SPEAK_TIMEOUT_S, f"Orca to say {text!r} (said {self.spoken(since)})",
                   interval_s=0.1)

    def wait_for_event(self, pattern, since=0):
        wait_until(lambda: re.search(pattern, self.log()[since:]), SPEAK_TIMEOUT_S,
                   f"Orca to receive {pattern!r}", interval_s=0.1)


def one_orca_at_a_time(test):
    """Orca refuses to start while another Orca of the same user runs, in any
    session: a test waits until no other test's Orca runs, and keeps the turn
    until its own session (and Orca with it) has gone."""
    turn = open(os.path.join(tempfile.gettempdir(), f"player-e2e-orca-{os.getuid()}.lock"), "w")
    fcntl.flock(turn, fcntl.LOCK_EX)
    test.addCleanup(turn.close)
    # An Orca started by something that does not take turns (a checkout
    # without this lock) is waited out too.
    wait_until(lambda: subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"],
                                      stdout=subprocess.DEVNULL).returncode != 0,
               240, "no other Orca of this user to run", interval_s=0.2)


class ScreenReaderTest(PlayerTest):
    def setUp(self):
        # Taken first, so it is given back last.
        one_orca_at_a_time(self)
        folder = self.media_folder("orca")
        # c.wav plays on to the end of the test: Orca writes its log in
        # blocks, and the gauge's changes keep it writing.
        for name, hz, seconds in (("a.wav", 440, 1.2), ("b.wav", 550, 1.2), ("c.wav", 660, 20)):
            media_files.write_tone_wav(os.path.join(folder, name), [(hz, seconds)])
        self.open_session("screen_reader", bus=True)
        bus = AccessibilityBus(self.session)
        program = self.session.run([build_path("player")], cwd=folder,
                                   env=bus.player_env(), name="player")
        self.attach_player(program)

    def test_orca_says_where_the_focus_is_and_what_was_chosen(self):
        player = self.player
        x_window.focus(player.env, player.window)
        orca = Orca(self.session)
        # The window is a window to Orca: it says so when it starts, and
        # nothing of the filter box's closed popup.
        orca.wait_for_speech("Player frame")
        self.assertFalse([line for line in orca.spoken() if "combo" in line or "All sound" in line],
                         orca.spoken())

        at = orca.mark()
        player.keys("Down")
        orca.wait_for_speech("a.wav", since=at)

        at = orca.mark()
        player.keys("shift+Tab")
        orca.wait_for_speech("Folder text", since=at)
        # The run moves on to b.wav and c.wav; the focus stays in the folder
        # box, and Orca says nothing of the list.
        moved = orca.mark()
        orca.wait_for_event(r"state-changed:selected for \[list item \| c\.wav\] .*\(1, ", since=moved)
        wait_seconds(1.0)  # Orca's lag behind an event
        said = orca.spoken(moved)
        self.assertFalse([line for line in said if "wav" in line or "Files" in line], said)

        # The filter box, and the entry Down chooses there.
        at = orca.mark()
        player.keys("shift+Tab")
        orca.wait_for_speech("combo box", since=at)
        at = orca.mark()
        player.keys("Down")
        orca.wait_for_speech("WAV", since=at)
        self.assertTrue(player.alive())


if __name__ == "__main__":
    unittest.main(verbosity=2)
