"""A failure that every file would share ends the run: with the sound server
gone part-way through a folder, one box tells of it and the run stops; the
user's next click tries again, with one box again."""

import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import media_files  # noqa: E402
from harness import Session  # noqa: E402
from player_window import BoxCounter, PlayerWindow, wait_seconds  # noqa: E402

FILE_S = 1.0
FILES = [f"{n}_tone.wav" for n in range(5)]
START_BOUND_S = 1.0
FIRST_BOX_BOUND_S = 5.0
# Long enough for every file of the folder: a run that goes on shows a box by then.
QUIET_S = FILE_S * len(FILES) + 1.0


class SoundOutputLostTest(unittest.TestCase):
    def test_the_sound_server_gone_mid_run_gives_one_box_and_the_run_stops(self):
        with tempfile.TemporaryDirectory(prefix="player-e2e-output-lost-") as folder, \
                Session("sound_output_lost") as session:
            for number, name in enumerate(FILES):
                media_files.write_tone_wav(os.path.join(folder, name), [(440 + 110 * number, FILE_S)])
            player = PlayerWindow(session, folder)
            recording = session.record()
            counter = BoxCounter(player)
            self.addCleanup(counter.stop)

            clicked = recording.seconds_at(time.monotonic())
            player.click_row(0)
            recording.wait_for_sound(START_BOUND_S, after_s=clicked)
            wait_seconds(0.3)
            recording.stop()
            session.sound.stop()  # the sound server goes away mid-file

            first = player.error_box(timeout_s=FIRST_BOX_BOUND_S)
            text = player.error_text(first)
            player.close_box(first)
            wait_seconds(QUIET_S)
            self.assertEqual(player.open_boxes(), [], f"a box after the first: {text}")
            self.assertEqual(len(counter.seen), 1, f"boxes seen: {len(counter.seen)}; "
                                                   f"the first said {text!r}")

            # The user's next click tries again: one box, and the run stays stopped.
            counter.seen.clear()
            player.click_row(2)
            again = player.error_box(timeout_s=FIRST_BOX_BOUND_S)
            again_text = player.error_text(again)
            self.assertIn("No sound output", again_text)
            player.close_box(again)
            wait_seconds(QUIET_S)
            self.assertEqual(player.open_boxes(), [])
            self.assertEqual(len(counter.seen), 1, f"boxes seen after the click: {len(counter.seen)}")
            self.assertTrue(player.alive())


if __name__ == "__main__":
    unittest.main(verbosity=2)
