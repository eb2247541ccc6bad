"""Files of different formats (rate, channels, WAV and MIDI) follow each other
with at most 10 ms of silence, and each is heard whole; MIDI files follow
each other with no gap either."""

import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import media_files  # noqa: E402
from sound_analysis import merged_tones  # noqa: E402
from harness import Session  # noqa: E402
from player_window import PlayerWindow  # noqa: E402

SILENCE_AT_A_JOIN_S = 0.010
HEARD_WITHIN_S = 0.005
# Silence the player makes is digital silence. A MIDI file's last notes ring
# out until they fall below -60 dBFS, so the end of that ring-out is quiet
# sound of the file, not a gap: silence is read well below it.
THRESHOLD_DBFS = -75.0
# What a MIDI file's last notes may ring on past its last event.
MIDI_TAIL_MAX_S = 1.0


# Each run starts on its first file, whose kind sets the one format the sound
# server is sent (16-bit from a WAV, float from a MIDI file): (file, Hz,
# rate, channels), a rate of None for MIDI. Each run ends on a WAV: a MIDI
# file's ring-out fading into silence passes through its overtones, which the
# analysis would hear as tones of their own.
RUNS = {
    "from a WAV": [("1_cd.wav", 440, 44100, 2), ("2_low_rate_mono.wav", 660, 22050, 1),
                   ("3_square.mid", 81, None, None), ("4_square.mid", 76, None, None),
                   ("5_dat.wav", 550, 48000, 2)],
    "from a MIDI file": [("1_square.mid", 81, None, None), ("2_dat.wav", 550, 48000, 2),
                         ("3_low_rate_mono.wav", 392, 22050, 1), ("4_square.mid", 76, None, None),
                         ("5_cd.wav", 440, 44100, 2)],
}


class GaplessFormatsTest(unittest.TestCase):
    def test_a_change_of_format_or_kind_costs_at_most_10_ms_and_nothing_of_either_file(self):
        for run, written in RUNS.items():
            with self.subTest(run):
                self.check_run(run, written)

    def check_run(self, run, written):
        folder = tempfile.TemporaryDirectory(prefix="player-e2e-gapless-formats-")
        self.addCleanup(folder.cleanup)
        # (file, Hz heard, seconds written, ring-out allowed)
        files = []
        for name, pitch, rate, channels in written:
            path = os.path.join(folder.name, name)
            if rate is None:
                media_files.write_midi(path, [(pitch, 1.0, 120)], program=80)
                files.append((name, media_files.midi_note_frequency(pitch), 1.0, MIDI_TAIL_MAX_S))
            else:
                media_files.write_tone_wav(path, [(pitch, 1.0)], rate=rate, channels=channels)
                files.append((name, pitch, 1.0, 0.0))
        with Session("gapless_formats_" + run.replace(" ", "_")) as session:
            self.listen(session, folder.name, files)

    def listen(self, session, folder, files):
        player = PlayerWindow(session, folder)
        recording = session.record()
        clicked = recording.seconds_at(time.monotonic())
        player.click_row(0)
        recording.wait_for_sound(2.0, after_s=clicked)
        recording.wait_for_silence(15, silence_s=1.5, after_s=clicked + 0.2, threshold_dbfs=THRESHOLD_DBFS)
        recording.stop()
        segments = recording.segments(threshold_dbfs=THRESHOLD_DBFS, min_silence_s=0.001, start_s=clicked)
        tones = merged_tones(recording.tone_sequence(recording.segments(threshold_dbfs=THRESHOLD_DBFS,
                                                           min_silence_s=0.5, start_s=clicked)))
        heard = recording.describe(segments) + "\n" + "\n".join(str(t) for t in tones)
        gaps = [after.start_s - before.end_s for before, after in zip(segments, segments[1:])]
        self.assertTrue(all(gap <= SILENCE_AT_A_JOIN_S for gap in gaps), heard)
        self.assertEqual(len(tones), len(files), heard)
        for tone, (name, frequency, seconds, tail_max_s) in zip(tones, files):
            self.assertAlmostEqual(tone.frequency_hz, frequency, delta=frequency * 0.03, msg=f"{name}\n{heard}")
            # Whole, and for a MIDI file its ring-out at most as long as allowed.
            self.assertGreaterEqual(tone.duration_s, seconds - HEARD_WITHIN_S, msg=f"{name}\n{heard}")
            self.assertLessEqual(tone.duration_s, seconds + tail_max_s + HEARD_WITHIN_S, msg=f"{name}\n{heard}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
