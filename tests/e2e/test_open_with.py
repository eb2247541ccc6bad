"""A file opened with the player from outside: the desktop entry started as
a desktop starts it (GLib's `gio launch`, or its Exec line with %F put in
place), `player FILE` on its own, a second start handing its file to the
player already running on the session bus, and a start with no bus. What
plays is checked in the recorded sound."""

import os
import shlex
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import media_files  # noqa: E402
import x_window  # noqa: E402
from desktop_bus import MPRIS_NAME, PLAYER_INTERFACE, Client, wait_for_name  # noqa: E402
from harness import build_path, wait_until  # noqa: E402
from player_test import PlayerTest  # noqa: E402
from player_window import PlayerWindow  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DESKTOP_ENTRY = os.path.join(HERE, "..", "..", "packaging", "io.github.player.Player.desktop")
APPLICATION_NAME = "io.github.player.Player"
# Bounds that tell "at once" from "never".
START_BOUND_S = 10.0
HAND_OVER_BOUND_S = 3.0
TONE_SECONDS = 1.5


def exec_line():
    """The desktop entry's Exec value, split by the quoting rules of
    desktop entries (as a shell splits it)."""
    with open(DESKTOP_ENTRY) as entry:
        for line in entry:
            if line.startswith("Exec="):
                return shlex.split(line[len("Exec="):].strip())
    raise AssertionError("the desktop entry has no Exec line")


def command_for(files):
    """The Exec line as a desktop runs it for these files: %F becomes the
    files, %U their file: addresses, and the program the built player."""
    argv = []
    for word in exec_line():
        if word == "%F":
            argv.extend(files)
        elif word == "%U":
            argv.extend("file://" + path for path in files)
        elif word == "player":
            argv.append(build_path("player"))
        else:
            argv.append(word)
    return argv


class OpenWithTest(PlayerTest):
    def setUp(self):
        self.folder = self.media_folder("open-with")
        self.other = os.path.join(self.folder, "other folder")
        os.makedirs(self.other)
        for folder, name, frequency in ((self.folder, "a_440.wav", 440), (self.folder, "b_660.wav", 660),
                                        (self.folder, "c_880.wav", 880), (self.other, "x_550.wav", 550)):
            media_files.write_tone_wav(os.path.join(folder, name), [(frequency, TONE_SECONDS)])
        self.home = os.path.join(self.folder, "home")
        os.makedirs(self.home)

    def now(self):
        return self.recording.seconds_at(time.monotonic())

    def heard_tones(self, since_s, count, timeout_s=START_BOUND_S):
        """The frequencies of the next count tones heard after since_s."""
        def enough():
            tones = self.recording.tone_sequence(self.recording.segments(start_s=since_s))
            return tones if len(tones) >= count else None
        tones = wait_until(enough, timeout_s + count * TONE_SECONDS, f"{count} tones")
        return [tone.frequency_hz for tone in tones[:count]]

    def assert_tones(self, heard, expected):
        self.assertEqual(len(heard), len(expected), heard)
        for frequency, wanted in zip(heard, expected):
            self.assertAlmostEqual(frequency, wanted, delta=wanted * 0.02, msg=heard)

    def player_windows(self):
        return x_window.windows_named(self.session.env(), "Player")

    def test_a_file_manager_opens_a_file_in_a_new_player_which_plays_on_through_its_folder(self):
        self.open_session(bus=True)
        self.recording = self.session.record()
        started = self.now()
        env = {"PATH": os.path.dirname(build_path("player")) + os.pathsep + os.environ["PATH"]}
        launcher = self.session.run(["gio", "launch", DESKTOP_ENTRY, os.path.join(self.folder, "b_660.wav")],
                                    cwd=self.home, env=env, name="gio-launch")
        self.assertEqual(launcher.wait(START_BOUND_S), 0, launcher.output())
        self.session.window("Player", timeout_s=START_BOUND_S)
        # The file plays, and the run goes on with the entry after it in its
        # folder's list: the folder is listed, not the file alone.
        self.assert_tones(self.heard_tones(started, 2), [660, 880])
        self.assertEqual(len(self.player_windows()), 1)

    def test_a_second_start_hands_its_file_to_the_running_player_and_ends(self):
        self.open_session(bus=True)
        first = self.start_player(self.folder)
        wait_for_name(self.session, APPLICATION_NAME)
        client = Client(self.session)
        self.addCleanup(client.close)
        handed = self.now()
        second = self.session.run(command_for([os.path.join(self.other, "x_550.wav")]), cwd=self.home,
                                  name="second-player")
        asked = time.monotonic()
        self.assertEqual(second.wait(HAND_OVER_BOUND_S), 0, second.output())
        print(f"the second start ended {time.monotonic() - asked:.3f} s after it began", file=sys.stderr)
        self.assert_tones(self.heard_tones(handed, 1), [550])
        self.assertTrue(first.alive())
        self.assertEqual(self.player_windows(), [first.window])
        metadata = client.properties(PLAYER_INTERFACE)["Metadata"]
        self.assertEqual(metadata["xesam:url"], "file://" + os.path.join(self.other, "x_550.wav").replace(" ", "%20"))
        self.assertEqual(client.owner_pid(APPLICATION_NAME), first.program.pid)

        # Several files at once: the first plays, the others are ignored. (The
        # run of the folder before ends first: x_550.wav is alone in it.)
        self.recording.wait_for_silence(START_BOUND_S, after_s=handed)
        handed = self.now()
        third = self.session.run(command_for([os.path.join(self.folder, "c_880.wav"),
                                              os.path.join(self.folder, "a_440.wav")]),
                                 cwd=self.home, name="third-player")
        self.assertEqual(third.wait(HAND_OVER_BOUND_S), 0, third.output())
        self.assert_tones(self.heard_tones(handed, 1), [880])

        # A path that leads nowhere shows the usual box in the running player.
        missing = os.path.join(self.folder, "gone", "y.wav")
        fourth = self.session.run(command_for([missing]), cwd=self.home, name="fourth-player")
        self.assertEqual(fourth.wait(HAND_OVER_BOUND_S), 0, fourth.output())
        box = first.error_box()
        self.assertEqual(first.error_text(box), f"{missing}: No such file or directory.")
        first.close_box(box)

        # A plain start still gives a window of its own, on the bus too.
        plain = self.session.run([build_path("player")], cwd=self.folder, name="plain-player")
        self.session.window("Player", timeout_s=START_BOUND_S, exclude=[first.window])
        self.assertTrue(plain.alive())
        wait_for_name(self.session, f"{MPRIS_NAME}.instance{plain.pid}")

    def test_player_file_without_a_session_bus_plays_in_a_window_of_its_own(self):
        self.open_session()
        self.recording = self.session.record()
        started = self.now()
        program = self.session.run([build_path("player"), os.path.join(self.folder, "a_440.wav")],
                                   cwd=self.home, name="player")
        player = PlayerWindow.attach(self.session, program)
        self.assert_tones(self.heard_tones(started, 2), [440, 660])
        self.assertTrue(player.alive())

    def test_a_path_leading_nowhere_shows_the_box_and_the_window_stays(self):
        self.open_session(bus=True, sound=False)
        missing = os.path.join(self.folder, "nothing here.wav")
        program = self.session.run(command_for([missing]), cwd=self.folder, name="player")
        player = PlayerWindow.attach(self.session, program)
        box = player.error_box()
        self.assertEqual(player.error_text(box), f"{missing}: No such file or directory.")
        player.close_box(box)
        self.assertTrue(player.alive())


if __name__ == "__main__":
    unittest.main(verbosity=2)
