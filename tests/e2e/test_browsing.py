"""Moving the real player's list by typing into the folder box, by the filter
box and by the browse button's folder picker, under a private X server.

The list's rows cannot be read from outside, so what a row holds is told by
clicking it and hearing its file: every file has a tone of its own."""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import media_files  # noqa: E402
import x_window  # noqa: E402
from harness import RATE, sound_analysis, wait_until  # noqa: E402
from player_test import PlayerTest  # noqa: E402
from player_window import FOLDER_BOX, wait_seconds  # noqa: E402

START_BOUND_S = 1.0
# MIDI loads its soundfont on open.
MIDI_START_BOUND_S = 3.0
# The synthesiser is quiet (about -28 dBFS at its peak).
MIDI_THRESHOLD_DBFS = -60.0
BROWSE_BUTTON = (95, 34)

# Files in list order, with the tone each plays.
OTHER_FILES = [("a_660.wav", 660), ("b_note.mid", media_files.midi_note_frequency(81)),
               ("c_990.wav", 990)]


def write_folder(folder, files):
    os.makedirs(folder, exist_ok=True)
    for name, frequency in files:
        path = os.path.join(folder, name)
        if name.endswith(".mid"):
            media_files.write_midi(path, [(81, 0.6, 110)])
        else:
            media_files.write_tone_wav(path, [(frequency, 1.0)])
    return folder


class BrowsingTest(PlayerTest):
    def setUp(self):
        root = self.media_folder("browsing")
        self.start = write_folder(os.path.join(root, "start"), [("a_440.wav", 440)])
        self.other = write_folder(os.path.join(root, "other folder"), OTHER_FILES)
        self.picked = write_folder(os.path.join(root, "picked"), [("p_550.wav", 550)])
        # The picker starts in the desktop folder: a home of the test's own.
        self.home = os.path.join(root, "home")
        self.desktop = write_folder(os.path.join(self.home, "Desktop"), [("d_330.wav", 330)])
        self.open_session("browsing")

    def start_with_home(self, folder):
        self.start_player(folder, session=SessionWithHome(self.session, self.home))

    def now(self):
        return self.recording.seconds_at(time.monotonic())

    def heard(self):
        return self.recording.describe(self.recording.segments(MIDI_THRESHOLD_DBFS))

    def first_tone(self, action, bound_s=START_BOUND_S, threshold_dbfs=-50.0):
        """Runs action, and returns the frequency first heard after it and how
        long after it that was. The player goes on to the next file by itself,
        so only the start of the sound is measured; then Stop ends it."""
        recording = self.recording
        before = self.now()
        action()
        onset = recording.wait_for_sound(bound_s, after_s=before, threshold_dbfs=threshold_dbfs)
        wait_until(lambda: recording.duration_s() > onset + 0.3, 5, "the sound's start")
        frequency = sound_analysis.dominant_frequency(recording.mono(onset + 0.02, onset + 0.25),
                                                      RATE)
        self.player.click_button("Stop")
        recording.wait_for_silence(2.0, silence_s=0.2, after_s=onset,
                                   threshold_dbfs=threshold_dbfs)
        return frequency, onset - before

    def assertPlays(self, expected_hz, action, bound_s=START_BOUND_S, threshold_dbfs=-50.0):
        frequency, _ = self.first_tone(action, bound_s, threshold_dbfs)
        self.assertAlmostEqual(frequency, expected_hz, delta=expected_hz * 0.02,
                               msg=f"heard {frequency:.1f} Hz\n{self.heard()}")

    def assertSilentAfter(self, action, seconds=1.0):
        before = self.now()
        action()
        wait_seconds(seconds)
        found = self.recording.segments(MIDI_THRESHOLD_DBFS, start_s=before, end_s=self.now())
        self.assertEqual(found, [], self.heard())

    def type_into_folder_box(self, text):
        x_window.click(self.player.env, self.player.window, *FOLDER_BOX)
        self.player.keys("ctrl+a")
        self.player.type_text(text)

    def assertFolderBoxShows(self, expected):
        """Reads the folder box's text as its own Ctrl+C copies it; the focus
        stays in the box."""
        x_window.click(self.player.env, self.player.window, *FOLDER_BOX)
        self.player.keys("ctrl+a", "ctrl+c")
        self.assertEqual(clipboard(self.player.env, expected), expected)

    def test_typed_folder_moves_the_list_and_a_path_to_nothing_changes_nothing(self):
        self.start_with_home(self.start)
        self.assertPlays(440, lambda: self.player.click_row(0))

        self.type_into_folder_box(self.other)
        self.player.keys("Tab")
        self.assertPlays(660, lambda: self.player.click_row(0))

        missing = os.path.join(self.other, "missing.wav")
        self.type_into_folder_box(missing)
        self.player.keys("Tab")
        box = self.player.error_box()
        self.assertEqual(x_window.title_of(self.player.env, box), "Player")
        self.assertEqual(self.player.error_text(box),
                         f'{missing}: No such file or directory.')
        self.player.close_box(box)
        self.assertTrue(self.player.alive())
        # Still the other folder's list under "All sound ": its third row, then its first.
        self.assertPlays(990, lambda: self.player.click_row(2))
        self.assertPlays(660, lambda: self.player.click_row(0))

    def test_midi_entry_shows_only_midi_files_and_a_typed_wav_plays_at_once(self):
        self.start_with_home(self.other)
        self.assertPlays(660, lambda: self.player.click_row(0))

        # From the list, Tab reaches the filter box; Down steps WAV, then MIDI.
        self.player.keys("Tab", "Down", "Down")
        self.assertPlays(OTHER_FILES[1][1], lambda: self.player.click_row(0),
                         MIDI_START_BOUND_S, MIDI_THRESHOLD_DBFS)
        # The MIDI file is the only row: the next one holds nothing to play.
        self.assertSilentAfter(lambda: self.player.click_row(1))

        wav = os.path.join(self.start, "a_440.wav")
        self.type_into_folder_box(wav)
        frequency, after_s = self.first_tone(lambda: self.player.keys("Tab"))
        self.assertAlmostEqual(frequency, 440, delta=440 * 0.02, msg=self.heard())
        self.assertLess(after_s, START_BOUND_S, self.heard())

    def test_browse_button_puts_the_picked_folder_into_the_box(self):
        self.start_with_home(self.start)
        # Cancelled: the typed text stays, and leaving the box applies it.
        self.type_into_folder_box(self.other)
        picker = self.open_picker()
        self.session.screenshot(picker, "picker.png")
        x_window.keys(self.player.env, picker, "Escape")
        x_window.wait_window_gone(self.player.env, picker, timeout_s=5)
        self.assertFolderBoxShows(self.other)
        self.player.keys("Tab")
        self.assertPlays(660, lambda: self.player.click_row(0))

        # Confirmed as it opened: the desktop folder, where it starts.
        x_window.click(self.player.env, self.player.window, *FOLDER_BOX)
        picker = self.open_picker()
        x_window.keys(self.player.env, picker, "Return")
        x_window.wait_window_gone(self.player.env, picker, timeout_s=5)
        self.assertFolderBoxShows(self.desktop)

        # A folder typed into the picker's own line and confirmed.
        picker = self.open_picker()
        x_window.type_text(self.player.env, picker, self.picked)
        x_window.keys(self.player.env, picker, "Return")
        x_window.wait_window_gone(self.player.env, picker, timeout_s=5)
        self.assertFolderBoxShows(self.picked)
        self.player.keys("Tab")
        self.assertPlays(550, lambda: self.player.click_row(0))

    def open_picker(self):
        x_window.click(self.player.env, self.player.window, *BROWSE_BUTTON)
        return self.player.picker()


class SessionWithHome:
    """The session, with every program it starts given a home folder of the
    test's own, so the picker's start is known and nothing of the user's shows."""

    def __init__(self, session, home):
        self._session = session
        self._home = {"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config")}

    def env(self, extra=None):
        return self._session.env({**self._home, **(extra or {})})

    def run(self, argv, cwd=None, env=None, name=None):
        return self._session.run(argv, cwd=cwd, env={**self._home, **(env or {})}, name=name)

    def __getattr__(self, name):
        return getattr(self._session, name)


def clipboard(env, expected, timeout_s=3.0):
    """The clipboard's text once it equals expected, else as it last was
    (a copy lands a moment after its key)."""
    deadline = time.monotonic() + timeout_s
    while True:
        result = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=env,
                                capture_output=True, text=True, timeout=5)
        text = result.stdout if result.returncode == 0 else None
        if text == expected or time.monotonic() > deadline:
            return text
        time.sleep(0.05)


if __name__ == "__main__":
    unittest.main(verbosity=2)
