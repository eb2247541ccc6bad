"""The output a run plays on is unplugged mid-file (a USB headset, say): the
sound goes on through the server's other output, no box comes, and the run
goes on with every later file heard whole.

CTest runs it on PulseAudio and on PipeWire."""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import media_files  # noqa: E402
from harness import build_path, wait_until  # noqa: E402
from player_test import PlayerTest  # noqa: E402
from player_window import BoxCounter, PlayerWindow, wait_seconds  # noqa: E402

FILES = [("a_tone.wav", 440, 2.0), ("b_tone.wav", 660, 1.5), ("c_tone.wav", 880, 1.5)]
START_BOUND_S = 2.0
LENGTH_TOLERANCE_S = 0.05
FREQUENCY_TOLERANCE_HZ = 12


class SinkChangesTest(PlayerTest):
    def pactl(self, *args):
        return subprocess.run(["pactl", *args], env=self.session.sound._env_with_client(),
                              capture_output=True, text=True, timeout=10, check=True).stdout

    def players_streams(self):
        """{stream index: sink index} of the player's streams."""
        listing = self.pactl("list", "sink-inputs")
        streams = {}
        for block in listing.split("Sink Input #")[1:]:
            if 'application.name = "Player"' in block:
                sink = [line.split(":", 1)[1].strip() for line in block.splitlines()
                        if line.strip().startswith("Sink:")]
                streams[block.split("\n", 1)[0].strip()] = sink[0] if sink else None
        return streams

    def sink_index(self, name):
        for line in self.pactl("list", "short", "sinks").splitlines():
            fields = line.split("\t")
            if fields[1] == name:
                return fields[0]
        return None

    def test_the_output_unplugged_mid_file_moves_the_sound_and_the_run_goes_on(self):
        folder = self.media_folder("sink-changes")
        for name, frequency, seconds in FILES:
            media_files.write_tone_wav(os.path.join(folder, name), [(frequency, seconds)])
        session = self.open_session()
        module = self.pactl("load-module", "module-null-sink", "sink_name=headset").strip()
        self.pactl("set-default-sink", "headset")
        headset = wait_until(lambda: self.sink_index("headset"), 5.0, "the headset's sink")
        # Started with no sink named for it, as on a desktop: it plays on the
        # default output, the headset; the test records the other one.
        program = session.run([build_path("player")], cwd=folder, name="player",
                              env={"PULSE_SINK": None})
        player = self.player = PlayerWindow.attach(session, program)
        counter = BoxCounter(player)
        self.addCleanup(counter.stop)
        recording = session.record()

        player.click_row(0)
        wait_until(lambda: headset in self.players_streams().values(), START_BOUND_S,
                   "the player's stream on the headset")
        wait_seconds(0.5)  # the file plays on for a while before the user unplugs
        unplugged = recording.seconds_at(time.monotonic())
        self.pactl("unload-module", module)
        recording.wait_for_sound(START_BOUND_S, after_s=unplugged)

        # The run goes on: the later files are heard in order, each whole.
        last_s = FILES[-1][2]
        wait_until(lambda: len([t for t in recording.tone_sequence(
            recording.segments(start_s=unplugged)) if abs(t.frequency_hz - FILES[-1][1]) <
            FREQUENCY_TOLERANCE_HZ and t.duration_s > last_s - LENGTH_TOLERANCE_S]) == 1,
            sum(seconds for _, _, seconds in FILES) + 3.0, "the last file heard whole",
            interval_s=0.1)
        heard = recording.segments(start_s=unplugged)
        tones = recording.tone_sequence(heard)
        described = recording.describe(heard)
        self.assertEqual([round(t.frequency_hz / 10) * 10 for t in tones], [440, 660, 880],
                         described)
        for tone, (_, _, seconds) in zip(tones[1:], FILES[1:]):
            self.assertAlmostEqual(tone.duration_s, seconds, delta=LENGTH_TOLERANCE_S,
                                   msg=described)
        self.assertEqual(counter.seen, set(), "a box came")
        self.assertTrue(player.alive())


if __name__ == "__main__":
    unittest.main(verbosity=2)
