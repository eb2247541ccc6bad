"""The media device alone, end to end: files written here are played by the
device driver through the private sound server, and the recording of the
sink's monitor must hold the right tones, in order, for their whole length,
with silence afterwards."""

import os
import re
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import media_files  # noqa: E402
from harness import Session, build_path  # noqa: E402

# A generous bound that tells "at once" from "never".
START_BOUND_S = 1.0
# MIDI loads its soundfont on open.
MIDI_START_BOUND_S = 3.0
# The sound server loses a few milliseconds at the very end of every file.
DURATION_TOLERANCE_S = 0.025
SILENCE_AFTER_S = 0.5


class DeviceToneTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.media = tempfile.TemporaryDirectory(prefix="player-e2e-media-")
        # A desktop program always has a display; without one the device's
        # choice of video sink alone costs about a second at each open.
        cls.session = Session("device_tone").__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.session.close()
        cls.media.cleanup()

    def play(self, file_name, start_bound_s=START_BOUND_S, threshold_dbfs=-50.0,
             min_silence_s=0.02):
        """Plays a file with the driver while recording; returns the driver's
        report, the segments of sound and when the driver was started."""
        recording = self.session.record()
        launched = recording.seconds_at(time.monotonic())
        driver = self.session.run([build_path("tests", "tools", "device_driver"), file_name],
                                  cwd=self.media.name)
        try:
            recording.wait_for_sound(start_bound_s, after_s=launched, threshold_dbfs=threshold_dbfs)
            driver.wait(timeout_s=30)
            exited = recording.seconds_at(time.monotonic())
            recording.wait_for_silence(5, SILENCE_AFTER_S, after_s=launched,
                                       threshold_dbfs=threshold_dbfs)
        finally:
            driver.stop()
            recording.stop()
        segments = recording.segments(threshold_dbfs, min_silence_s, start_s=launched)
        recording.save_wav(os.path.join(self.session.artifacts, file_name + ".recorded.wav"))
        self.assertEqual(driver.returncode, 0, driver.output())
        report = re.search(r"ended position=(-?\d+) length=(-?\d+)", driver.output())
        self.assertIsNotNone(report, driver.output())
        ended = {"position_ms": int(report.group(1)), "length_ms": int(report.group(2)),
                 "exited_s": exited}
        return ended, segments, recording

    def test_wav_tones_in_order_for_their_length(self):
        # Each row: file, channels, and the tones it holds as (frequency Hz, seconds).
        cases = [
            ("tone_440.wav", 1, [(440, 1.5)]),
            ("tone_440_then_880.wav", 1, [(440, 0.75), (880, 0.75)]),
            ("tone_1000_stereo.wav", 2, [(1000, 0.4)]),
        ]
        for file_name, channels, tones in cases:
            with self.subTest(file_name):
                media_files.write_tone_wav(os.path.join(self.media.name, file_name), tones,
                                           channels=channels)
                length_s = sum(seconds for _, seconds in tones)
                ended, segments, recording = self.play(file_name)
                heard = recording.describe(segments)

                self.assertEqual(ended["length_ms"], round(length_s * 1000), heard)
                self.assertEqual(ended["position_ms"], ended["length_ms"], heard)
                self.assertEqual(len(segments), 1, heard)
                sound = segments[0]
                self.assertAlmostEqual(sound.duration_s, length_s, delta=DURATION_TOLERANCE_S,
                                       msg=heard)
                found = recording.tones(sound)
                self.assertEqual(len(found), len(tones), heard)
                for tone, (frequency, seconds) in zip(found, tones):
                    self.assertAlmostEqual(tone.frequency_hz, frequency, delta=frequency * 0.01,
                                           msg=heard)
                    self.assertAlmostEqual(tone.duration_s, seconds,
                                           delta=DURATION_TOLERANCE_S, msg=heard)
                # The end is reported once the sound is out, not a second later.
                self.assertGreater(ended["exited_s"], sound.end_s - 0.05, heard)
                self.assertLess(ended["exited_s"], sound.end_s + START_BOUND_S, heard)

    def test_midi_notes_are_heard_in_order(self):
        # A4, a rest, then A5 on the default piano.
        file_name = "a4_rest_a5.mid"
        media_files.write_midi(os.path.join(self.media.name, file_name),
                               [(69, 0.5, 110), (None, 0.5, 0), (81, 0.5, 110)])
        # The synthesiser is quiet (about -28 dBFS at its peak) and rings on
        # after each note.
        ended, segments, recording = self.play(file_name, MIDI_START_BOUND_S,
                                               threshold_dbfs=-60.0, min_silence_s=0.1)
        heard = recording.describe(segments)
        self.assertEqual(ended["length_ms"], 1500, heard)
        self.assertEqual(len(segments), 2, heard)
        for segment, note in zip(segments, (69, 81)):
            expected_hz = media_files.midi_note_frequency(note)
            self.assertAlmostEqual(segment.frequency_hz, expected_hz, delta=expected_hz * 0.02,
                                   msg=heard)
            self.assertGreater(segment.peak_dbfs, -45.0, heard)
        self.assertAlmostEqual(segments[1].start_s - segments[0].start_s, 1.0, delta=0.05,
                               msg=heard)


if __name__ == "__main__":
    unittest.main(verbosity=2)
