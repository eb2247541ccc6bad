"""A folder that never answers (a network share that died): typed into the
folder box, it leaves a thread of the player stuck in it, and nothing else.
The file that plays goes on until Stop, another path typed meanwhile plays,
and closing the window ends the player at once. The folder is made to hang
with strace, which holds every file-system call on it far longer than the
test lasts."""

import os
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "bench"))

import media_files  # noqa: E402
import x_window  # noqa: E402
from harness import wait_until  # noqa: E402
from player_test import PlayerTest  # noqa: E402
from slow_path import SlowPath  # noqa: E402

START_BOUND_S = 1.0
STOP_BOUND_S = 0.8
# Longer than the test: the folder never answers while it runs.
HANG_S = 600
QUIT_BOUND_S = 1.0


class FolderNeverAnswersTest(PlayerTest):
    def test_the_window_goes_on_and_closes_at_once(self):
        media = self.media_folder("never-answers")
        paths = {}
        for folder, name, frequency in (("start", "a_440.wav", 440), ("dead", "d_770.wav", 770),
                                        ("other", "x_880.wav", 880)):
            os.makedirs(os.path.join(media, folder))
            paths[folder] = media_files.write_tone_wav(os.path.join(media, folder, name),
                                                       [(frequency, 20.0)])
        dead = os.path.join(media, "dead")
        self.open_session("folder_never_answers")
        player = self.start_player(os.path.dirname(paths["start"]))
        now = lambda: self.recording.seconds_at(time.monotonic())

        clicked = now()
        player.click_row(0)
        self.recording.wait_for_sound(START_BOUND_S, after_s=clicked)
        with SlowPath(self.session, player.program.pid, dead, delay_s=HANG_S) as slow:
            player.enter_in_folder_box(dead)
            wait_until(slow.holding, 5, "a thread of the player held in the folder")
            # The file plays on, and Stop still stops it.
            stopped = now()
            player.click_button("Stop")
            quiet = self.recording.wait_for_silence(STOP_BOUND_S + 0.5, silence_s=0.3,
                                                    after_s=stopped)
            self.assertLess(quiet - stopped, STOP_BOUND_S)
            # Another path typed meanwhile is checked, listed and played.
            typed = now()
            player.enter_in_folder_box(paths["other"])
            onset = self.recording.wait_for_sound(START_BOUND_S + 1, after_s=typed)
            tones = self.recording.tone_sequence(self.recording.segments(start_s=onset,
                                                                         end_s=onset + 0.3))
            self.assertTrue(tones and abs(tones[0].frequency_hz - 880) < 15,
                            self.recording.describe(self.recording.segments(start_s=typed)))
            self.assertTrue(slow.holding(), "the folder answered after all")
            # Closing the window ends the player at once: its main thread has
            # returned, while the thread the tracer holds cannot go before the
            # tracer lets it (as a call in a share the kernel still waits on).
            closing = time.monotonic()
            x_window.request_close(player.env, player.window)
            wait_until(lambda: main_thread_done(player.program.pid), QUIT_BOUND_S + 2,
                       "the player's main thread to end")
            self.assertLess(time.monotonic() - closing, QUIT_BOUND_S)
        # Let go, the held thread ends with the process, which exits cleanly.
        player.program.wait(5)
        self.assertEqual(player.program.returncode, 0, player.program.log_tail())


def main_thread_done(pid):
    """True once the process's main thread has exited (or the process has)."""
    try:
        with open(f"/proc/{pid}/task/{pid}/stat") as stat:
            return stat.read().rsplit(") ", 1)[1].split()[0] in ("Z", "X")
    except (FileNotFoundError, ProcessLookupError):
        return True


if __name__ == "__main__":
    unittest.main(verbosity=2)
