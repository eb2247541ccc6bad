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

import loudness  # noqa: E402
import media_files  # noqa: E402
import numpy as np  # noqa: E402
import sound_analysis  # noqa: E402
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
        # The synthesiser rings on after each note.
        ended, segments, recording = self.play(file_name, MIDI_START_BOUND_S,
                                               threshold_dbfs=-60.0, min_silence_s=0.1)
        heard = recording.describe(segments)
        # The length takes in the longest ring-out after the last note.
        self.assertEqual(ended["length_ms"], 2500, heard)
        self.assertEqual(len(segments), 2, heard)
        for segment, note in zip(segments, (69, 81)):
            expected_hz = media_files.midi_note_frequency(note)
            self.assertAlmostEqual(segment.frequency_hz, expected_hz, delta=expected_hz * 0.02,
                                   msg=heard)
            self.assertGreater(segment.peak_dbfs, -45.0, heard)
        self.assertAlmostEqual(segments[1].start_s - segments[0].start_s, 1.0, delta=0.05,
                               msg=heard)

    def test_midi_sits_with_wav_never_clips_and_rings_out(self):
        # Each row: file, its notes as (start s, seconds, channel, note,
        # velocity), programs, and the RMS (dBFS) it must reach within 4 dB,
        # or None; every file peaks at most at -0.5 dBFS.
        piano = [(0.5 * i, 0.5, 0, note, 127) for i, note in enumerate((60, 64, 67, 72))]
        chord = [(0.0, 1.0, channel if channel != 9 else 10, 48 + 3 * channel, 127)
                 for channel in range(16)]
        cases = [
            ("four_piano_notes.mid", piano, {}, -20.0),
            ("full_chord.mid", chord, {channel: program for channel, program in
                                       enumerate((0, 24, 48, 56, 73, 40, 19, 33, 0, 0, 61))}, None),
        ]
        media_files.write_tone_wav(os.path.join(self.media.name, "half_scale.wav"), [(440, 1.0)])
        _, segments, recording = self.play("half_scale.wav")
        wav = sound_analysis.rms_dbfs(recording.mono(segments[0].start_s, segments[0].end_s))
        self.assertAlmostEqual(wav, -9.0, delta=0.5)
        table = [f"half_scale.wav: RMS {wav:.1f} dBFS"]
        for file_name, notes, programs, rms_goal in cases:
            with self.subTest(file_name):
                media_files.write_midi_events(os.path.join(self.media.name, file_name), notes, programs)
                ended, segments, recording = self.play(file_name, MIDI_START_BOUND_S,
                                                       threshold_dbfs=-60.0, min_silence_s=0.2)
                self.assertEqual(len(segments), 1, recording.describe(segments))
                sound = segments[0]
                mono = recording.mono(sound.start_s, sound.end_s)
                rms = sound_analysis.rms_dbfs(mono[np.abs(mono) > sound_analysis.amplitude_of(-50)])
                last_event_s = max(start + seconds for start, seconds, *_ in notes)
                table.append(f"{file_name}: RMS {rms:.1f} dBFS, peak {sound.peak_dbfs:.1f} dBFS, "
                             f"heard {sound.duration_s:.3f} s for {last_event_s:.3f} s of notes")
                self.assertLessEqual(sound.peak_dbfs, -0.5, table[-1])
                if rms_goal is not None:
                    self.assertAlmostEqual(rms, rms_goal, delta=4.0, msg=table[-1])
                # The last notes ring on past the last event, for at most 1 s
                # and the file ends after that tail.
                self.assertGreater(sound.duration_s, last_event_s + 0.1, table[-1])
                self.assertLess(sound.duration_s, last_event_s + 1.05, table[-1])
                self.assertEqual(ended["position_ms"], ended["length_ms"], table[-1])
                self.assertGreater(ended["exited_s"], sound.end_s - 0.05, table[-1])
        print("\n".join(table))

    def test_midi_files_of_any_density_play_at_the_reference_loudness(self):
        # A dense file (sixteen parts of full-velocity chords, every beat) and
        # a sparse one (one soft flute note at a time, with rests); played at
        # the synthesiser's own gain they lie about 25 LU apart. Each must be
        # heard at -18 LUFS (ReplayGain 2.0's reference) within 2 LU, and
        # the limiter at -1 dBFS reached in few of its frames.
        programs = {channel: program for channel, program in
                    enumerate((0, 24, 48, 56, 73, 40, 19, 33, 0, 0, 61, 16, 29, 30, 62, 81))}
        dense = [(0.25 * beat, 0.25, channel, 40 + 3 * channel + beat % 5, 127)
                 for beat in range(28) for channel in range(16)]
        sparse = [(1.0 * step, 0.4, 0, 72 + (step * 5) % 12, 40) for step in range(7)]
        cases = [("dense.mid", dense, programs), ("sparse.mid", sparse, {0: 73})]
        table = []
        for file_name, notes, file_programs in cases:
            with self.subTest(file_name):
                media_files.write_midi_events(os.path.join(self.media.name, file_name), notes,
                                              file_programs)
                _, segments, recording = self.play(file_name, MIDI_START_BOUND_S,
                                                   threshold_dbfs=-60.0, min_silence_s=1.5)
                self.assertGreaterEqual(len(segments), 1, recording.describe(segments))
                heard = recording.samples(segments[0].start_s, segments[-1].end_s)
                lufs = loudness.integrated_lufs(heard, 44100)
                at_ceiling = loudness.share_at_ceiling(heard, 44100)
                table.append(f"{file_name}: {lufs:.1f} LUFS, {100 * at_ceiling:.1f} % of 50 ms "
                             f"frames at the limiter's ceiling")
                self.assertAlmostEqual(lufs, -18.0, delta=2.0, msg=table[-1])
                self.assertLess(at_ceiling, 0.05, table[-1])
        print("\n".join(table))


if __name__ == "__main__":
    unittest.main(verbosity=2)
