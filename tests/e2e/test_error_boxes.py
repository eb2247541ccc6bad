"""A run that reaches thirty unplayable files shows their boxes one at a time,
never a pile; each closed with Return moves the run on by one entry, and the
program answers the user between the boxes."""

import os
import random
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import media_files  # noqa: E402

from player_test import PlayerTest  # noqa: E402
from player_window import wait_seconds  # noqa: E402

BAD_COUNT = 30
GOOD_NAME = "00_good.wav"
GOOD_HZ = 440
GOOD_S = 0.3
# Generous "at once" bounds: a tick is 100 ms.
START_BOUND_S = 1.0
NEXT_BOX_BOUND_S = 2.0
# Long enough for many ticks: a run that goes on would show a box by then.
QUIET_S = 1.5
LONG_NAME = "c_long.wav"  # after the unplayable files
LONG_HZ = 880
LONG_S = 3.0


def bad_name(number):
    return f"bad_{number:02d}.wav"


def write_unplayable(path, seed):
    # Seeded, so every run has the same bytes.
    with open(path, "wb") as out:
        out.write(random.Random(seed).randbytes(4096))


class BoxWatcher:
    """Polls the windows captioned "Player" for the whole run and keeps the
    largest number of boxes seen open at once."""

    def __init__(self, player):
        self.player = player
        self.most_open = 0
        self.boxes_seen = set()
        self.polls = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._poll, name="box-watcher", daemon=True)
        self._thread.start()

    def _poll(self):
        while not self._stop.is_set():
            boxes = self.player.open_boxes()
            self.polls += 1
            self.most_open = max(self.most_open, len(boxes))
            self.boxes_seen.update(boxes)
            time.sleep(0.02)

    def stop(self):
        self._stop.set()
        self._thread.join(timeout=10)


class ErrorBoxesTest(PlayerTest):
    def start(self, name, bad_names, tone_files=()):
        """The player in a folder of the good file, unplayable files and
        further tone files [(name, Hz, seconds)]."""
        self.folder = self.media_folder(name)
        self.good_path = media_files.write_tone_wav(os.path.join(self.folder, GOOD_NAME),
                                                    [(GOOD_HZ, GOOD_S)])
        for seed, bad in enumerate(bad_names):
            write_unplayable(os.path.join(self.folder, bad), seed)
        for file_name, frequency, seconds in tone_files:
            media_files.write_tone_wav(os.path.join(self.folder, file_name),
                                       [(frequency, seconds)])
        self.open_session(name)
        self.start_player(self.folder)

    def now(self):
        return self.recording.seconds_at(time.monotonic())

    def expect_good_tone(self, since, what):
        onset = self.recording.wait_for_sound(START_BOUND_S, after_s=since)
        end = self.recording.wait_for_silence(GOOD_S + 3, silence_s=0.2, after_s=onset)
        segments = self.recording.segments(start_s=since, end_s=end + 0.05)
        tones = self.recording.tone_sequence(segments)
        heard = self.recording.describe(segments)
        self.assertEqual(len(tones), 1, f"{what}\n{heard}")
        self.assertAlmostEqual(tones[0].frequency_hz, GOOD_HZ, delta=10, msg=f"{what}\n{heard}")

    def next_box(self, timeout_s):
        """The box that opens next, its text, and that it is the only one."""
        box = self.player.error_box(timeout_s=timeout_s)
        self.assertEqual(self.player.open_boxes(), [box], "two boxes at once")
        text = self.player.error_text(box)
        self.assertTrue(text.endswith("."), text)
        return box, text

    def assert_names(self, text, number):
        self.assertIn(os.path.join(self.folder, bad_name(number)), text,
                      f"expected the box of {bad_name(number)}")

    def test_thirty_unplayable_files_show_one_box_at_a_time(self):
        self.start("error_boxes", [bad_name(n) for n in range(1, BAD_COUNT + 1)])
        watcher = BoxWatcher(self.player)
        self.addCleanup(watcher.stop)
        clicked = self.now()
        self.player.click_row(0)
        self.expect_good_tone(clicked, "the good first file")

        timeout_s = GOOD_S + 3  # the first box waits for the good file's end
        for expected in range(1, BAD_COUNT + 1):
            box, text = self.next_box(timeout_s)
            timeout_s = NEXT_BOX_BOUND_S
            self.assert_names(text, expected)
            self.player.close_box(box)

        # The run stops after the last entry: no box comes any more.
        wait_seconds(QUIET_S)
        self.assertEqual(self.player.open_boxes(), [], "a box after the last entry")
        self.assertTrue(self.player.alive(), self.player.program.log_tail())
        # And the good file still plays when the user asks for it.
        asked = self.now()
        self.player.enter_in_folder_box(self.good_path)
        self.expect_good_tone(asked, "the good file, typed after the run")

        watcher.stop()
        self.assertGreater(watcher.polls, 100, "the watcher hardly looked")
        self.assertGreaterEqual(len(watcher.boxes_seen), BAD_COUNT // 2,
                                "the watcher missed most boxes")
        self.assertEqual(watcher.most_open, 1, "more than one box was open at once")

    def test_back_once_the_run_has_moved_past_a_box_names_that_file(self):
        # The box closes, the run moves on to a long file; heard playing, the
        # user clicks Back, which selects the unplayable file again: its box.
        self.start("back_after_box", [bad_name(1)], [(LONG_NAME, LONG_HZ, LONG_S)])
        self.player.click_row(0)
        box, text = self.next_box(GOOD_S + 3)
        self.assert_names(text, 1)
        closed = self.now()
        self.player.close_box(box)
        self.recording.wait_for_sound(START_BOUND_S, after_s=closed)
        self.player.click_button("Back")
        box, text = self.next_box(NEXT_BOX_BOUND_S)
        self.assert_names(text, 1)
        self.player.close_box(box)
        self.assertTrue(self.player.alive(), self.player.program.log_tail())

    def test_up_after_the_run_moved_on_plays_the_file_before(self):
        # The hand run's case, and the same move with no box, which tells
        # whether the box has anything to do with it.
        rows = [("the run reached an unplayable file; its box closed with Return", False),
                ("the run reached a playable file", True)]
        for title, second_plays in rows:
            with self.subTest(title):
                if second_plays:
                    self.start("up_after_run", [], [("01_long.wav", 880, 3.0)])
                else:
                    self.start("up_after_box", [bad_name(1)])
                clicked = self.now()
                self.player.click_row(0)
                if second_plays:
                    self.recording.wait_for_sound(START_BOUND_S, after_s=clicked)
                    wait_seconds(GOOD_S + 0.5)
                    segments = self.recording.segments(start_s=clicked)
                    heard = [t.frequency_hz for t in self.recording.tone_sequence(segments)]
                    self.assertTrue(len(heard) == 2 and abs(heard[0] - GOOD_HZ) < 10
                                    and abs(heard[1] - 880) < 15, "the run did not move on\n"
                                    + self.recording.describe(segments))
                else:
                    self.expect_good_tone(clicked, "the good first file")
                    box, text = self.next_box(GOOD_S + 3)
                    self.assert_names(text, 1)
                    self.player.close_box(box)
                pressed = self.now()
                self.player.keys("Up")
                wait_seconds(START_BOUND_S + 0.3)
                tones = self.recording.tone_sequence(self.recording.segments(start_s=pressed))
                started = [t for t in tones if abs(t.frequency_hz - GOOD_HZ) < 10
                           and t.start_s < pressed + START_BOUND_S]
                # Going back to the entry the user chose before the run moved
                # on plays it again.
                self.assertTrue(started, f"Up did not play {GOOD_NAME}\n"
                                + self.recording.describe(self.recording.segments(
                                    start_s=pressed)))
                self.session.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
