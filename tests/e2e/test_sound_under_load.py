"""Music plays whole on a busy machine: 20 s of a tone, played while a busy
loop runs on every core, is recorded with no hole over 5 ms inside it.

CTest runs it on PulseAudio and on PipeWire."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import media_files  # noqa: E402
from harness import RATE  # noqa: E402
from player_test import PlayerTest  # noqa: E402
from sound_load import BusyLoops, dropouts  # noqa: E402

TONE_S = 20.0
START_BOUND_S = 1.0
END_BOUND_S = TONE_S + 5.0


class SoundUnderLoadTest(PlayerTest):
    def test_twenty_seconds_under_a_busy_loop_on_every_core_play_without_a_hole(self):
        folder = self.media_folder("under-load")
        media_files.write_tone_wav(os.path.join(folder, "a_tone.wav"), [(440, TONE_S)], channels=2)
        self.open_session()
        player = self.start_player(folder)
        recording = self.recording
        with BusyLoops() as load:
            clicked = recording.seconds_at(time.monotonic())
            player.click_row(0)
            started = recording.wait_for_sound(START_BOUND_S + 2.0, after_s=clicked)
            ended = recording.wait_for_silence(END_BOUND_S, silence_s=0.3, after_s=started)
        heard = recording.segments(start_s=clicked)
        holes = dropouts(recording.mono(started, ended), RATE)
        self.assertEqual(holes, [], f"holes (start s, length s) under {load.count} busy loops; "
                                    f"heard {recording.describe(heard)}")
        self.assertAlmostEqual(ended - started, TONE_S, delta=0.1, msg=recording.describe(heard))


if __name__ == "__main__":
    unittest.main(verbosity=2)
