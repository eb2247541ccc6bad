"""A sound server that stops answering (stopped, not gone) part-way through a
run: the window answers at once all the same, one box tells of it after the
device's five seconds, and the run ends; once the server answers again the
user's next click plays."""

import os
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import media_files  # noqa: E402
from desktop_bus import MPRIS_NAME, PLAYER_INTERFACE, Client, wait_for_name  # noqa: E402
from harness import wait_until  # noqa: E402
from player_test import PlayerTest  # noqa: E402
from player_window import BoxCounter, wait_seconds  # noqa: E402

FILE_S = 3.0
FILES = [f"{n}_tone.wav" for n in range(4)]
START_BOUND_S = 1.0
AT_ONCE_S = 1.0
ANSWER_S = 5.0          # how long the device waits for a command
BOX_SLACK_S = 2.0
STOPPED_S = 7.0         # how long the server stays stopped
# Long enough for a file to start and be heard had the run gone on.
QUIET_S = 2.5


class SoundServerStallsTest(PlayerTest):
    def setUp(self):
        self.folder = self.media_folder("server-stalls")
        for number, name in enumerate(FILES):
            media_files.write_tone_wav(os.path.join(self.folder, name),
                                       [(440 + 110 * number, FILE_S)])
        self.open_session(bus=True)
        self.start_player(self.folder, record=False)
        wait_for_name(self.session, MPRIS_NAME)
        self.client = Client(self.session)
        self.addCleanup(self.client.close)
        self.recording = self.session.record()
        self.counter = BoxCounter(self.player)
        self.addCleanup(self.counter.stop)

    def status(self):
        """What the window shows, asked of the window's own thread over the bus."""
        return self.client.properties(PLAYER_INTERFACE)["PlaybackStatus"]

    def test_a_stopped_sound_server_gives_one_box_and_the_run_ends(self):
        player, recording = self.player, self.recording
        server = self.session.sound.process  # this test's own server, nobody else's

        clicked = recording.seconds_at(time.monotonic())
        player.click_row(0)
        recording.wait_for_sound(START_BOUND_S, after_s=clicked)
        wait_until(lambda: self.status() == "Playing", AT_ONCE_S, "the window to show Playing")
        wait_seconds(0.5)

        os.kill(server.pid, signal.SIGSTOP)
        try:
            paused = time.monotonic()
            player.click_button("Pause")
            # The window shows what was asked while the engine waits on the server.
            wait_until(lambda: self.status() == "Paused", AT_ONCE_S,
                       "the window to show Paused at once", interval_s=0.02)

            box = player.error_box(timeout_s=ANSWER_S + BOX_SLACK_S)
            waited = time.monotonic() - paused
            self.assertGreaterEqual(waited, ANSWER_S - 0.5, "the box came before the device's wait")
            text = player.error_text(box)
            self.assertEqual(text.rstrip("."), "The sound output does not answer")
            wait_seconds(max(0.0, STOPPED_S - (time.monotonic() - paused)))
            self.assertEqual(len(self.counter.seen), 1, f"boxes while stopped: {self.counter.seen}")
        finally:
            os.kill(server.pid, signal.SIGCONT)

        player.close_box(box)
        # Whatever the server still held plays out; then the run has ended.
        resumed = recording.duration_s()
        quiet_from = recording.wait_for_silence(5.0, silence_s=0.3, after_s=resumed)
        wait_seconds(QUIET_S)
        heard = recording.segments(start_s=quiet_from)
        self.assertEqual(heard, [], f"played after the run ended: {recording.describe(heard)}")
        self.assertEqual(player.open_boxes(), [])
        self.assertEqual(len(self.counter.seen), 1, f"boxes seen: {self.counter.seen}")

        # The user's next click plays again, with no box.
        again = recording.duration_s()
        player.click_row(2)
        recording.wait_for_sound(START_BOUND_S, after_s=again)
        self.assertEqual(player.open_boxes(), [])
        self.assertTrue(player.alive())


if __name__ == "__main__":
    unittest.main(verbosity=2)
