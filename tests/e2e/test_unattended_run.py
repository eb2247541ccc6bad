"""A whole folder plays unattended after one click: every file in list order,
each for its whole length, then silence; the run does not start again."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import media_files  # noqa: E402
from player_test import PlayerTest  # noqa: E402

# The sound server loses a few milliseconds at the very end of every file.
SHORTENED_AT_MOST_S = 0.020


class UnattendedRunTest(PlayerTest):
    def play_folder(self, name, files):
        """Writes files [(name, frequency Hz, seconds)], clicks the first row
        and returns the tones recorded until the run has ended."""
        folder = self.media_folder(name)
        for file_name, frequency, seconds in files:
            media_files.write_tone_wav(os.path.join(folder, file_name), [(frequency, seconds)])
        self.open_session(name)
        player = self.start_player(folder)
        recording = self.recording
        clicked = recording.seconds_at(time.monotonic())
        player.click_row(0)
        onset = recording.wait_for_sound(1.0, after_s=clicked)
        total_s = sum(seconds for _, _, seconds in files)
        # Two seconds of silence past the end show the run is over for good.
        recording.wait_for_silence(total_s + 10, silence_s=2.0, after_s=onset + total_s - 0.1)
        recording.stop()
        self.assertTrue(player.alive())
        segments = recording.segments(min_silence_s=0.002, start_s=clicked)
        return recording.tone_sequence(segments), recording.describe(segments), segments

    def check_run(self, files, tones, heard):
        self.assertEqual(len(tones), len(files), heard)
        for tone, (file_name, frequency, seconds) in zip(tones, files):
            self.assertAlmostEqual(tone.frequency_hz, frequency, delta=frequency * 0.02,
                                   msg=f"{file_name}\n{heard}")
            self.assertGreaterEqual(tone.duration_s, seconds - SHORTENED_AT_MOST_S,
                                    f"{file_name} was cut short\n{heard}")
            self.assertLess(tone.duration_s, seconds + 0.05, f"{file_name}\n{heard}")

    def test_a_folder_plays_through_in_order_with_nothing_cut_off(self):
        files = [("1_440.wav", 440, 1.5), ("2_550.wav", 550, 1.5), ("3_660.wav", 660, 1.5),
                 ("4_880.wav", 880, 0.3)]
        tones, heard, _ = self.play_folder("unattended_run", files)
        self.check_run(files, tones, heard)

    def test_forty_short_files_play_in_order(self):
        frequencies = [400, 500, 600, 700, 800, 900, 1000, 1100]
        files = [(f"{i:02d}.wav", frequencies[i % len(frequencies)], 0.25) for i in range(40)]
        tones, heard, _ = self.play_folder("forty_short_files", files)
        self.check_run(files, tones, heard)


if __name__ == "__main__":
    unittest.main(verbosity=2)
