"""A failure that every file would share ends the run: with the sound server
gone part-way through a folder, however it went (killed, stopped, killed and
started again at once), one box in the player's words tells of it and stays
until the user closes it, the gauge keeps where the file was, and the run
stops; while the server is down each click gives one box, which stays; once
the server is back the next click plays, with no restart of the player.

CTest runs it on PulseAudio and on PipeWire (pipewire-pulse is the server
that goes)."""

import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import media_files  # noqa: E402
from harness import wait_until  # noqa: E402
from player_test import PlayerTest  # noqa: E402
from player_window import BoxCounter, wait_seconds  # noqa: E402

FILE_S = 2.0
FILES = [f"{n}_tone.wav" for n in range(4)]
START_BOUND_S = 1.0
FIRST_BOX_BOUND_S = 5.0
PLAYED_BEFORE_LOSS_S = 0.5
# How long a box is watched to stay, and the run to stay stopped: had the
# run gone on, the next file would have started at the next tick.
QUIET_S = 1.2
# The gauge's inside, in the window's pixels: a row above its percentage.
GAUGE_ROW = (123, 6, 82)

# How the server goes: the signal, whether it is started again at once, and
# the rows clicked while it is down.
WAYS = [("killed", signal.SIGKILL, False, (2, 3)),
        ("stopped", signal.SIGTERM, False, (2,)),
        ("killed and started again at once", signal.SIGKILL, True, ())]


class SoundOutputLostTest(PlayerTest):
    def setUp(self):
        self.folder = self.media_folder("output-lost")
        for number, name in enumerate(FILES):
            media_files.write_tone_wav(os.path.join(self.folder, name),
                                       [(440 + 110 * number, FILE_S)])
        self.open_session()
        self.start_player(self.folder)
        self.counter = BoxCounter(self.player)
        self.addCleanup(self.counter.stop)

    def gauge_filled(self):
        """The share of the gauge drawn filled, from a picture of the window."""
        shot = self.player.screenshot("gauge.png")
        x, y, width = GAUGE_ROW
        raw = subprocess.run(["convert", shot, "-crop", f"{width}x1+{x}+{y}", "+repage",
                              "-depth", "8", "rgb:-"], capture_output=True, check=True,
                             timeout=10).stdout
        dark = sum(1 for at in range(0, len(raw), 3) if sum(raw[at:at + 3]) < 150)
        return dark / width

    def expect_one_box_that_stays(self, what):
        """The one box that came, still open after a while, and its text; it
        is then closed, and no other box follows."""
        box = self.player.error_box(timeout_s=FIRST_BOX_BOUND_S)
        text = self.player.error_text(box)
        wait_seconds(QUIET_S)  # the user reads it
        self.assertEqual(self.player.open_boxes(), [box], f"{what}: the box did not stay: {text}")
        self.assertEqual(self.counter.seen, {box}, f"{what}: boxes seen; the first said {text!r}")
        self.player.close_box(box)
        wait_seconds(QUIET_S)
        self.assertEqual(self.player.open_boxes(), [], f"{what}: a box after the first: {text}")
        self.assertEqual(self.counter.seen, {box}, f"{what}: a box came and went")
        self.counter.seen.clear()
        return text

    def test_the_sound_server_gone_mid_run_gives_one_box_that_stays_and_the_run_stops(self):
        server = self.session.sound
        for way, sig, at_once, rows_while_down in WAYS:
            with self.subTest(way):
                recording = self.recording
                clicked = recording.seconds_at(time.monotonic())
                self.player.click_row(0)
                recording.wait_for_sound(START_BOUND_S, after_s=clicked)
                wait_seconds(PLAYED_BEFORE_LOSS_S)
                recording.stop()
                os.kill(server.process.pid, sig)
                after_loss = None
                if at_once:
                    server.restart()
                    after_loss = self.session.record()
                else:
                    wait_until(lambda: not server.process.alive(), 5.0, "the server to go")

                text = self.expect_one_box_that_stays(way)
                self.assertTrue(text.startswith("The sound output was lost ("), text)
                self.assertNotIn(self.folder, text)
                # The file did not play to its end: the gauge keeps its place.
                filled = self.gauge_filled()
                self.assertGreater(filled, 0.05, f"{way}: the gauge emptied")
                self.assertLess(filled, 0.9, f"{way}: the gauge shows the file ended")
                if after_loss:
                    # The run ended: with the server back at once, nothing
                    # played on by itself while the box was open, or after.
                    heard = after_loss.stop().segments()
                    self.assertEqual(heard, [], f"{way}: played after the loss: "
                                                f"{after_loss.describe(heard)}")

                if not at_once:
                    # While the server is down, each click costs one box.
                    # (A click on the row already selected changes nothing.)
                    for attempt, row in enumerate(rows_while_down):
                        self.player.click_row(row)
                        again = self.expect_one_box_that_stays(f"{way}, click {attempt}")
                        self.assertIn("No sound output", again)
                    server.restart()

                # The server is back: the next click plays, and no box comes.
                self.recording = recording = self.session.record()
                clicked = recording.seconds_at(time.monotonic())
                self.player.click_row(1)
                recording.wait_for_sound(START_BOUND_S, after_s=clicked)
                self.assertEqual(self.player.open_boxes(), [])
                self.assertEqual(self.counter.seen, set())
                self.player.click_button("Stop")
                self.assertTrue(self.player.alive())


if __name__ == "__main__":
    unittest.main(verbosity=2)
