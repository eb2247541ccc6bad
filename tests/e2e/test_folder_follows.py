"""The real window's list following its folder on disk: a file renamed in
from a temporary name, one written in place, and a playing file deleted,
under a private X server, sound server and session bus. The rows are read
through the accessibility bus, as a screen reader reads them; what plays is
read back from the recorded sound."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import media_files  # noqa: E402
from accessibility_bus import walk  # noqa: E402
from harness import wait_until  # noqa: E402
from player_test import PlayerTest  # noqa: E402
from test_accessibility import AccessibleSession  # noqa: E402

# Bounds that tell "at once" from "never"; the list takes a change in about
# a tenth of a second.
FOLLOW_BOUND_S = 5.0
START_BOUND_S = 2.0
TONE_SECONDS = 1.5


class FolderFollowsTest(PlayerTest):
    def setUp(self):
        self.folder = self.media_folder("follow")
        for name, frequency in (("a_440.wav", 440), ("c_880.wav", 880), ("e_330.wav", 330)):
            self.write(name, frequency)
        self.a11y = AccessibleSession(self, "folder_follows", self.folder)

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, frequency):
        media_files.write_tone_wav(self.path(name), [(frequency, TONE_SECONDS)])

    def rows(self):
        tree = self.a11y.agent.tree()
        files = next(node for node in walk(tree) if node["role"] == "list" and node["name"] == "Files")
        return [row["name"] for row in files["children"]]

    def wait_rows(self, expected, what):
        since = time.monotonic()
        wait_until(lambda: self.rows() == expected, FOLLOW_BOUND_S, what, interval_s=0.02)
        print(f"{what}: listed after {time.monotonic() - since:.3f} s", file=sys.stderr)

    def test_files_come_and_go_in_their_places_and_a_deleted_playing_file_plays_on(self):
        self.wait_rows(["a_440.wav", "c_880.wav", "e_330.wav"], "the folder")
        # Downloaded under a temporary name, then renamed into place.
        self.write(".b_660.wav.part", 660)
        os.rename(self.path(".b_660.wav.part"), self.path("b_660.wav"))
        self.wait_rows(["a_440.wav", "b_660.wav", "c_880.wav", "e_330.wav"], "a file renamed in")
        # Written in place, then closed.
        self.write("d_550.wav", 550)
        self.wait_rows(["a_440.wav", "b_660.wav", "c_880.wav", "d_550.wav", "e_330.wav"], "a file written in place")

        recording = self.a11y.session.record()
        clicked = recording.seconds_at(time.monotonic())
        self.a11y.select_row(2)
        onset = recording.wait_for_sound(START_BOUND_S, after_s=clicked)
        os.remove(self.path("c_880.wav"))
        self.wait_rows(["a_440.wav", "b_660.wav", "d_550.wav", "e_330.wav"], "a playing file deleted")
        # It plays on to its end, and the run goes on from its place: the
        # entry that follows it in the list as it now stands.
        def heard():
            tones = recording.tone_sequence(recording.segments(start_s=onset - 0.05))
            return tones if len(tones) >= 3 else None
        tones = wait_until(heard, 4 * TONE_SECONDS + FOLLOW_BOUND_S, "three files heard")
        for tone, wanted in zip(tones, (880, 550, 330)):
            self.assertAlmostEqual(tone.frequency_hz, wanted, delta=wanted * 0.02,
                                   msg=recording.describe(recording.segments(start_s=onset - 0.05)))
        self.assertGreater(tones[0].end_s - tones[0].start_s, TONE_SECONDS - 0.1,
                           recording.describe(recording.segments(start_s=onset - 0.05)))
        self.assertEqual(self.a11y.player.open_boxes(), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
