"""A screen-reader user's session with the keyboard alone, as Orca (at its
default settings) speaks it: every change told once, in words, and nothing
spoken of its own accord while a file plays; Orca's own keys (keypad Enter's
Where Am I, its status bar command) stay Orca's."""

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
from harness import Session, build_path, wait_until  # noqa: E402
from orca_speech import Orca, one_orca_at_a_time  # noqa: E402
from player_window import PlayerWindow, wait_seconds  # noqa: E402


def start_window_manager(session):
    """Openbox on the session's display, once it manages the screen."""
    home = os.path.join(session.private_dir, "openbox-home")
    os.makedirs(home)
    wm = session.run(["openbox"], env={"HOME": home, "XDG_CONFIG_HOME": home,
                                       "XDG_CACHE_HOME": home}, name="openbox")

    def managing():
        if not wm.alive():
            raise RuntimeError("openbox exited:\n" + wm.log_tail())
        result = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=session.env(),
                                capture_output=True, text=True, timeout=10)
        return "window id" in result.stdout
    wait_until(managing, 10, "openbox to manage the screen", interval_s=0.05)
    return wm


def press(env, *keys):
    """Keys to whichever window has the focus (a dialog of the player's too)."""
    subprocess.run(["xdotool", "key", "--clearmodifiers", "--delay", "40", *keys], env=env,
                   check=True, timeout=20, capture_output=True)


class SessionTest(unittest.TestCase):
    def setUp(self):
        # Taken first, so it is given back last.
        one_orca_at_a_time(self)
        self.root = tempfile.TemporaryDirectory(prefix="player-e2e-orca-session-")
        self.music = os.path.join(self.root.name, "Music")
        self.waves = os.path.join(self.music, "waves")
        os.makedirs(self.waves)
        # c.wav, typed last, is the last entry: the run ends after it, while
        # the test listens to what Orca says of its own accord.
        for name, hz, seconds in (("a.wav", 440, 30), ("b.wav", 550, 30), ("c.wav", 660, 12)):
            media_files.write_tone_wav(os.path.join(self.music, name), [(hz, seconds)])
        for name, hz in (("d.wav", 770), ("e.wav", 880)):
            media_files.write_tone_wav(os.path.join(self.waves, name), [(hz, 30)])
        self.session = Session("screen_reader_session", bus=True).__enter__()
        bus = AccessibilityBus(self.session)
        start_window_manager(self.session)
        program = self.session.run([build_path("player")], cwd=self.music,
                                   env=bus.player_env(), name="player")
        self.player = PlayerWindow.attach(self.session, program)
        x_window.focus(self.player.env, self.player.window)
        self.orca = Orca(self.session)

    def tearDown(self):
        self.session.close()
        self.root.cleanup()

    def step(self, keys, expected, typed=None):
        """Keys (and text typed) to the focused window; waits until Orca says
        expected. Returns where the step began in Orca's log."""
        at = self.orca.mark()
        self.marks.append(at)
        if typed is not None:
            subprocess.run(["xdotool", "type", "--delay", "30", typed], env=self.player.env,
                           check=True, timeout=60, capture_output=True)
        if keys:
            press(self.player.env, *keys)
        self.orca.wait_for_speech(expected, since=at)
        return at

    def said_in_steps(self):
        """What Orca said in each step, up to the next step's start: Orca
        speaks in the order things happen, so a step's last word came
        before the next step's first."""
        marks = self.marks + [self.orca.mark()]
        log = self.orca.log()
        return [re.findall(r"SPEECH OUTPUT: '([^']*)'", log[begin:end])
                for begin, end in zip(marks, marks[1:])]

    def test_a_keyboard_session_as_orca_speaks_it(self):
        orca = self.orca
        self.marks = []
        # At start: the window, the list and where it stands.
        orca.wait_for_speech("Player frame")
        orca.wait_for_speech("Folder " + self.music)

        steps = [
            # (keys, typed, expected, what else must not be said)
            (["Down"], None, "a.wav", ["Playing"]),
            (["space"], None, "Paused", []),
            (["space"], None, "Playing a.wav", []),
            (["ctrl+period"], None, "Stopped", []),
            (["ctrl+p"], None, "Playing a.wav", []),
            # Next moves the row, which says the name: once.
            (["alt+Right"], None, "b.wav", ["Playing"]),
            # Keypad Enter is Orca's Where Am I, not the player's Return.
            (["KP_Enter"], None, "2 of 3", ["Playing", "Stopped"]),
            # Orca's status bar command (Insert+keypad Enter twice): the
            # transport's state, asked for.
            (["KP_Insert+KP_Enter", "KP_Insert+KP_Enter"], None, "Playing b.wav, ", []),
            (["shift+Tab"], None, "Folder text", []),
            # A folder typed and applied: its count.
            (["Return"], self.waves, "2 files", ["Playing"]),
            # Leaving the box says where the focus went, nothing of the box.
            (["Tab"], None, "Folder " + self.waves, ["unselected"]),
            # Back in the box: its text read whole.
            (["shift+Tab"], None, self.waves + " selected", []),
            # A file typed over the text and applied: its name, and only that.
            (["ctrl+a"], None, "selected", []),
            (["Return"], os.path.join(self.music, "c.wav"), "Playing c.wav", ["files"]),
            # The keys, in a window of their own.
            (["ctrl+question"], None, "Ctrl+P, or Space in the list: Pause", []),
            (["Down"], None, "Ctrl+.: Stop", []),
            (["Escape"], None, "Folder text", []),
            # The folder picker, by Ctrl+O; cancelled, the focus is back
            # where it was. (Typing a path into Qt's picker is left out: its
            # completer's popup takes keys typed fast, now here, now there.)
            (["ctrl+o"], None, "Choose a folder", []),
            (["Escape"], None, "Folder text", []),
        ]
        for keys, typed, expected, _ in steps:
            self.step(keys, expected, typed)
        # c.wav plays to its end and the run ends (Stop turns off), the
        # focus in the folder box: Orca says nothing of its own accord.
        quiet = orca.mark()
        orca.wait_for_event(r"state-changed:sensitive for \[push button \| Stop\][^\n]*\(0, ",
                            since=quiet)
        self.assertEqual(orca.spoken(quiet), [])

        said = self.said_in_steps()
        self.assertEqual(len(said), len(steps), said)
        for (keys, typed, expected, unsaid), words in zip(steps, said):
            with self.subTest(keys=keys, typed=typed):
                self.assertTrue(any(expected in word for word in words), words)
                for word in unsaid:
                    self.assertFalse([w for w in words if word in w], words)
                # A change is told once: one announcement at most a step.
                told = [w for w in words if re.match(r"(Playing|Paused|Stopped|No files|\d+ files?)", w)
                        and "statusbar" not in w]
                self.assertLessEqual(len(told), 1, words)
        # The gauge is never spoken unasked (Orca speaks a progress bar's
        # changes every 10 s while it plays).
        everything = orca.spoken()
        self.assertFalse([w for w in everything if re.search(r"\d+ percent", w)], everything)


if __name__ == "__main__":
    unittest.main(verbosity=2)
