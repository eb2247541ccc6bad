"""The user never loses the place by accident, heard through the recorded
sound server: clicks and keys that used to clear the list's selection leave
it, so the run goes on from the file playing; the click that leaves the
folder box plays nothing; a wheel notch over the filter box without the focus
changes nothing."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import media_files  # noqa: E402
import x_window  # noqa: E402
from harness import RATE, sound_analysis, wait_until  # noqa: E402
from player_test import PlayerTest  # noqa: E402
from player_window import FILTER_BOX, LIST_TOP, ROW_HEIGHT, wait_seconds  # noqa: E402

START_BOUND_S = 1.0
MIDI_START_BOUND_S = 3.0
MIDI_THRESHOLD_DBFS = -60.0
QUIET_S = 1.5
TONE_S = 0.6
FILES = [("a_440.wav", 440), ("b_550.wav", 550), ("c_660.wav", 660)]
BELOW_THE_ROWS = (60, LIST_TOP + ROW_HEIGHT * len(FILES) + 40)


def write_folder(folder, files):
    os.makedirs(folder, exist_ok=True)
    for name, frequency in files:
        path = os.path.join(folder, name)
        if name.endswith(".mid"):
            media_files.write_midi(path, [(81, 0.6, 110)])
        else:
            media_files.write_tone_wav(path, [(frequency, TONE_S)])
    return folder


class KeepingThePlaceTest(PlayerTest):
    def setUp(self):
        self.media = self.media_folder("place")
        self.folder = write_folder(os.path.join(self.media, "music"), FILES)
        self.open_session("keeping_the_place")

    def start(self, folder):
        self.start_player(folder)

    def now(self):
        return self.recording.seconds_at(time.monotonic())

    def heard_since(self, since, threshold_dbfs=-50.0):
        segments = self.recording.segments(threshold_dbfs, min_silence_s=0.002, start_s=since)
        tones = self.recording.tone_sequence(segments)
        return [round(tone.frequency_hz / 10) * 10 for tone in tones], \
            self.recording.describe(segments)

    def test_what_used_to_clear_the_selection_leaves_it_and_the_run_goes_on(self):
        self.start(self.folder)
        env, window = self.player.env, self.player.window
        rows = [
            ("a click below the last row", lambda: x_window.click(env, window, *BELOW_THE_ROWS)),
            ("Ctrl+Space", lambda: self.player.keys("ctrl+space")),
            ("a right click on another row",
             lambda: x_window.click(env, window, 60, LIST_TOP + 2 + ROW_HEIGHT * 2 + 8, button=3)),
        ]
        for what, act in rows:
            with self.subTest(what):
                before = self.now()
                self.player.click_row(0)
                onset = self.recording.wait_for_sound(START_BOUND_S, after_s=before)
                act()
                self.recording.wait_for_silence(10, silence_s=QUIET_S, after_s=onset)
                tones, heard = self.heard_since(before)
                self.assertEqual(tones, [440, 550, 660], f"after {what}\n{heard}")

    def test_the_click_that_leaves_the_folder_box_plays_nothing(self):
        other = write_folder(os.path.join(self.media, "other"),
                             [("x_880.wav", 880), ("y_990.wav", 990)])
        self.start(self.folder)
        for folder in (other, self.folder):
            with self.subTest(folder):
                self.player.own_clipboard(folder)
                x_window.click(self.player.env, self.player.window, 40, 34)
                self.player.keys("ctrl+a", "ctrl+v")
                before = self.now()
                self.player.click_row(0)
                wait_seconds(QUIET_S)
                tones, heard = self.heard_since(before)
                self.assertEqual(tones, [], f"the click into the list played\n{heard}")
                # The list shows the typed folder: the next click plays its first file.
                before = self.now()
                self.player.click_row(0)
                onset = self.recording.wait_for_sound(START_BOUND_S, after_s=before)
                wait_until(lambda: self.recording.duration_s() > onset + 0.3, 5, "the sound")
                frequency = sound_analysis.dominant_frequency(
                    self.recording.mono(onset + 0.02, onset + 0.25), RATE)
                expected = 880 if folder == other else 440
                self.assertAlmostEqual(frequency, expected, delta=expected * 0.02)
                self.player.click_button("Stop")
                self.recording.wait_for_silence(2.0, silence_s=0.2, after_s=onset)

    def test_a_wheel_notch_over_the_filter_box_without_the_focus_changes_nothing(self):
        mixed = write_folder(os.path.join(self.media, "mixed"),
                             [("a_440.wav", 440), ("b_note.mid", 0), ("c_660.wav", 660)])
        self.start(mixed)
        # The list has the focus; the pointer passes over the filter box.
        x_window.click(self.player.env, self.player.window, *FILTER_BOX, button=5)
        wait_seconds(0.3)
        before = self.now()
        self.player.click_row(1)  # still the MIDI file under "All sound "
        onset = self.recording.wait_for_sound(MIDI_START_BOUND_S, after_s=before,
                                              threshold_dbfs=MIDI_THRESHOLD_DBFS)
        wait_until(lambda: self.recording.duration_s() > onset + 0.3, 5, "the sound")
        frequency = sound_analysis.dominant_frequency(
            self.recording.mono(onset + 0.02, onset + 0.25), RATE)
        expected = media_files.midi_note_frequency(81)
        self.assertAlmostEqual(frequency, expected, delta=expected * 0.02,
                               msg=self.heard_since(before, MIDI_THRESHOLD_DBFS)[1])


if __name__ == "__main__":
    unittest.main(verbosity=2)
