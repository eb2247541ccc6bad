"""Once the run has ended it stays ended: moving the list elsewhere plays
nothing, Play replays the selected file, and Next on the last file plays it
once more and then stops, all heard through the recorded sound server."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import media_files  # noqa: E402

from player_test import PlayerTest  # noqa: E402
from player_window import wait_seconds  # noqa: E402

START_BOUND_S = 1.0
# Many ticks: a run that starts again by itself is heard by then.
QUIET_S = 2.0
TONE_S = 0.4
FILES = [("a_440.wav", 440), ("b_550.wav", 550), ("c_660.wav", 660)]
OTHER_FILES = [("x_880.wav", 880), ("y_990.wav", 990)]


def write_folder(folder, files):
    os.makedirs(folder, exist_ok=True)
    for name, frequency in files:
        media_files.write_tone_wav(os.path.join(folder, name), [(frequency, TONE_S)])
    return folder


class RunEndsTest(PlayerTest):
    def setUp(self):
        media = self.media_folder("run-ends")
        self.folder = write_folder(os.path.join(media, "music"), FILES)
        self.other = write_folder(os.path.join(media, "other"), OTHER_FILES)
        self.open_session("run_ends")
        self.start_player(self.folder)

    def now(self):
        return self.recording.seconds_at(time.monotonic())

    def heard_since(self, since):
        """The frequencies of the tones heard since a moment, rounded."""
        segments = self.recording.segments(min_silence_s=0.002, start_s=since)
        tones = self.recording.tone_sequence(segments)
        return [round(tone.frequency_hz / 10) * 10 for tone in tones], \
            self.recording.describe(segments)

    def play_until_quiet(self, action):
        """Runs action and returns the tones heard until the sound has stopped."""
        before = self.now()
        action()
        onset = self.recording.wait_for_sound(START_BOUND_S, after_s=before)
        self.recording.wait_for_silence(10, silence_s=QUIET_S, after_s=onset)
        return self.heard_since(before)

    def test_after_the_end_nothing_plays_until_the_user_asks(self):
        tones, heard = self.play_until_quiet(lambda: self.player.click_row(1))
        self.assertEqual(tones, [550, 660], heard)

        # Play replays the selected file, the last, from its start, and only it.
        tones, heard = self.play_until_quiet(lambda: self.player.click_button("Play"))
        self.assertEqual(tones, [660], heard)

        # Another folder, typed and applied: its list shows, and stays silent.
        moved = self.now()
        self.player.enter_in_folder_box(self.other)
        wait_seconds(QUIET_S)
        tones, heard = self.heard_since(moved)
        self.assertEqual(tones, [], f"the run started again by itself\n{heard}")

    def test_next_on_the_last_file_plays_it_once_more_and_the_run_ends(self):
        tones, heard = self.play_until_quiet(lambda: self.player.click_row(2))
        self.assertEqual(tones, [660], heard)
        tones, heard = self.play_until_quiet(lambda: self.player.click_button("Next"))
        self.assertEqual(tones, [660], f"Next on the last file\n{heard}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
