"""The real player in a folder of generated WAVs, driven with real clicks and
keys under a private X server; what it plays is read back from the private
sound server's recording."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import media_files  # noqa: E402
import x_window  # noqa: E402
from harness import wait_until  # noqa: E402
from player_test import PlayerTest  # noqa: E402
from player_window import CLIENT_SIZE, wait_seconds  # noqa: E402

START_BOUND_S = 1.0
STOP_BOUND_S = 0.5


class WindowTransportTest(PlayerTest):
    def setUp(self):
        self.folder = self.media_folder("window")
        path = lambda name: os.path.join(self.folder, name)
        # A tone that changes part-way tells a resume from a restart.
        media_files.write_tone_wav(path("a_change.wav"), [(440, 1.5), (880, 1.5)])
        media_files.write_tone_wav(path("b_660.wav"), [(660, 3.0)])
        with open(path("c_broken.wav"), "wb") as broken:
            broken.write(os.urandom(4096))
        self.open_session("window_transport")
        self.start_player(self.folder)

    def now(self):
        return self.recording.seconds_at(time.monotonic())

    def test_window_is_fixed_sized_as_stored_and_carries_its_icon(self):
        geometry = self.player.geometry()
        self.assertEqual((geometry.width, geometry.height), CLIENT_SIZE)
        hints = self.player.normal_hints()
        self.assertIn("minimum size: 208 by 209", hints)
        self.assertIn("maximum size: 208 by 209", hints)
        # A task bar matches the window to the desktop entry by its class.
        env, window = self.player.env, self.player.window
        self.assertIn('"Player"', x_window.property_of(env, window, "WM_CLASS") or "")
        # The icon is set just after the first paint.
        icon = wait_until(lambda: text if "Icon (128 x 128)" in (
            text := x_window.property_of(env, window, "_NET_WM_ICON") or "") else None,
            2.0, "the window's icon")
        self.assertIn("Icon (128 x 128)", icon)

    def test_click_pause_resume_stop_replay_next_and_a_broken_file(self):
        player, recording = self.player, self.recording
        heard = lambda: recording.describe(recording.segments(start_s=0))

        clicked = self.now()
        player.click_row(0)
        onset = recording.wait_for_sound(START_BOUND_S, after_s=clicked)
        wait_seconds(0.6)

        player.click_button("Pause")
        paused = recording.wait_for_silence(STOP_BOUND_S + 0.3, silence_s=0.3, after_s=onset)
        played_before_pause = paused - onset
        wait_seconds(0.3)

        resumed_at = self.now()
        player.click_button("Play")
        resumed = recording.wait_for_sound(START_BOUND_S, after_s=resumed_at)
        wait_seconds(1.5)
        player.click_button("Stop")
        stopped = recording.wait_for_silence(STOP_BOUND_S + 0.3, silence_s=0.3, after_s=resumed)

        # Resumed where it paused: the rest of the 440 Hz part, then 880 Hz.
        resumed_part = [s for s in recording.segments(start_s=resumed - 0.01, end_s=stopped + 0.01)]
        tones = recording.tone_sequence(resumed_part)
        self.assertGreaterEqual(len(tones), 2, heard())
        self.assertAlmostEqual(tones[0].frequency_hz, 440, delta=10, msg=heard())
        self.assertAlmostEqual(tones[0].duration_s, 1.5 - played_before_pause, delta=0.15,
                               msg=heard())
        self.assertAlmostEqual(tones[1].frequency_hz, 880, delta=15, msg=heard())

        # Play after Stop starts the file again from its beginning.
        replay_at = self.now()
        player.click_button("Play")
        replayed = recording.wait_for_sound(START_BOUND_S, after_s=replay_at)
        wait_seconds(0.4)
        # The Down key moves to the next file and plays it.
        player.keys("Down")
        next_onset = recording.wait_for_sound(2.0, after_s=replayed + 0.45, threshold_dbfs=-50)
        wait_seconds(0.5)
        replay_tones = recording.tone_sequence(recording.segments(start_s=replayed - 0.01,
                                                                  end_s=self.now()))
        self.assertAlmostEqual(replay_tones[0].frequency_hz, 440, delta=10, msg=heard())
        self.assertGreater(replay_tones[0].duration_s, 0.3, heard())
        self.assertAlmostEqual(replay_tones[-1].frequency_hz, 660, delta=12, msg=heard())
        self.assertGreater(next_onset, replayed + 0.3, heard())

        # The broken file: a box captioned "Player" with the service's text.
        player.keys("Down")
        text = player.take_error_box()
        self.assertIn("c_broken.wav", text)
        self.assertTrue(text.endswith("."), text)
        self.assertTrue(player.alive())
        # And the program goes on: Up plays the file before it again.
        went_back = self.now()
        player.keys("Up")
        recording.wait_for_sound(START_BOUND_S, after_s=went_back)
        self.assertTrue(player.alive())


if __name__ == "__main__":
    unittest.main(verbosity=2)
