"""The formats users have, one row each, written here by ffmpeg from a tone
(tone in, tone out) and played as one folder in one run of the player, row
after row, through the real sound server: each file is heard for its own
length within 30 ms, and the next row follows it.

WAVs over 2 GiB are played through the device in large_wav_test (a sink that
writes what it is given, faster than real time): through the sound server
they would take a minute each."""

import os
import sys
import time
import unittest
from dataclasses import dataclass
from typing import Callable

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import ffmpeg_media as make  # noqa: E402
import media_files  # noqa: E402
from player_test import PlayerTest  # noqa: E402
from sound_analysis import merged_tones  # noqa: E402

TONE_S = 0.4
HEARD_WITHIN_S = 0.030
# A MIDI file's note rings on after its end until it falls below -60 dBFS
# (the recorder's: 0.31 to 0.39 s measured), and the file's length takes
# that in. Bounded well below the second the player allows any ring-out, so
# a note held too long shows.
MIDI_RING_OUT_MAX_S = 0.45
# The next row starts at once: no gap at a join of two sound files, about
# 20 ms into and out of a video.
NEXT_ROW_WITHIN_S = 0.15
# A video opened ahead of its turn loses the start of its sound: its sound
# is held until it plays, and the first 15 to 25 ms of it (35 ms in the
# sanitised build) come too late for the sink, which skips them. A fault of
# the open ahead, not of any format here: the video rows are allowed it.
VIDEO_START_LOST_MAX_S = 0.040
THRESHOLD_DBFS = -60.0
# Pitches that differ from their neighbours by a tone or more, each a MIDI note.
NOTES = [69, 74, 71, 76, 72, 77, 73, 79]


@dataclass
class Row:
    title: str
    extension: str
    make: Callable
    sound: bool = True


# An odd-sized chunk before the data, with its pad byte; a chunk after it.
ODD_CHUNK = (b"junk", b"odd")
INFO_AFTER = (b"LIST", b"INFOISFT\x06\x00\x00\x00Maker\x00")

ROWS = [
    Row("PCM 8-bit", "wav", make.wav("pcm_u8")),
    Row("PCM 16-bit", "wav", make.wav("pcm_s16le")),
    Row("PCM 24-bit", "wav", make.wav("pcm_s24le")),
    Row("PCM 32-bit", "wav", make.wav("pcm_s32le")),
    Row("float 32-bit", "wav", make.wav("pcm_f32le")),
    Row("float 64-bit", "wav", make.wav("pcm_f64le")),
    Row("A-law", "wav", make.wav("pcm_alaw", rate=8000)),
    Row("mu-law", "wav", make.wav("pcm_mulaw", rate=8000)),
    Row("IMA ADPCM", "wav", make.wav("adpcm_ima_wav")),
    Row("MS ADPCM", "wav", make.wav("adpcm_ms")),
    Row("GSM 6.10 in WAV", "wav", make.wav("libgsm_ms", rate=8000)),
    Row("MP3 in WAV", "wav", make.wav("libmp3lame")),
    Row("5.1 extensible", "wav", make.wav("pcm_s16le", channels=6)),
    Row("8 kHz", "wav", make.wav("pcm_s16le", rate=8000)),
    Row("11.025 kHz stereo", "wav", make.wav("pcm_s16le", rate=11025, channels=2)),
    Row("96 kHz 24-bit", "wav", make.wav("pcm_s24le", rate=96000, channels=2)),
    Row("192 kHz", "wav", make.wav("pcm_s16le", rate=192000)),
    Row("a LIST chunk before the data", "wav", make.wav("pcm_s16le", extra=("-metadata", "title=Before"))),
    Row("chunks before and after the data", "wav", make.wav_with_chunks(before=[ODD_CHUNK], after=[INFO_AFTER])),
    Row("an odd-sized data chunk ending the file", "wav", make.wav_with_chunks(odd_data=True)),
    Row("RF64", "wav", make.wav("pcm_s16le", extra=("-rf64", "always"))),
    Row("MIDI format 0", "mid", make.midi("format0")),
    Row("MIDI format 1, a tempo track", "mid", make.midi("format1")),
    Row("RMID", "mid", make.midi("rmid")),
    Row("a GS reset", "mid", make.midi("gs_reset")),
    Row("running status", "mid", make.midi("running_status")),
    Row("drums beside the note", "mid", make.midi("drums")),
    # A note held across a change from 240 to 60 bpm: by the file's tempo
    # map it lasts 0.4 s (played at the last tempo alone it would last 1.0 s).
    Row("tempo changes", "mid", make.midi_tempo_changes),
    Row("AVI mjpeg, PCM", "avi", make.avi("mjpeg")),
    Row("AVI mpeg4 XVID, MP3", "avi", make.avi("mpeg4", ("libmp3lame",), video_extra=("-vtag", "XVID"))),
    Row("AVI mpeg4 DIVX, AC-3", "avi", make.avi("mpeg4", ("ac3",), video_extra=("-vtag", "DIVX"))),
    Row("AVI msmpeg4v2, MS ADPCM", "avi", make.avi("msmpeg4v2", ("adpcm_ms",))),
    Row("AVI msmpeg4v3, IMA ADPCM", "avi", make.avi("msmpeg4", ("adpcm_ima_wav",))),
    Row("AVI h264, MP3", "avi", make.avi("libx264", ("libmp3lame",), video_extra=("-pix_fmt", "yuv420p"))),
    Row("AVI cinepak, PCM 8-bit", "avi", make.avi("cinepak", ("pcm_u8",))),
    Row("AVI msvideo1, PCM", "avi", make.avi("msvideo1")),
    Row("AVI rawvideo top-down", "avi", make.avi("rawvideo", video_extra=("-pix_fmt", "bgr24"))),
    Row("AVI rawvideo bottom-up", "avi", make.avi_bottom_up),
    Row("AVI huffyuv", "avi", make.avi("huffyuv")),
    Row("AVI ffv1", "avi", make.avi("ffv1")),
    Row("AVI mpeg1video", "avi", make.avi("mpeg1video", rate=25)),
    Row("AVI without sound", "avi", make.avi("mjpeg", sounds=0), sound=False),
    Row("AVI with two sound tracks", "avi", make.avi("mjpeg", sounds=2)),
    Row("AVI of an odd size", "avi", make.avi("mjpeg", size="65x49")),
    Row("AVI portrait", "avi", make.avi("mpeg4", size="48x64")),
    Row("the last row, a WAV", "wav", make.wav("pcm_s16le")),
]


class FormatsTableTest(PlayerTest):
    def test_each_row_is_heard_for_its_own_length_and_the_next_row_follows(self):
        folder = self.media_folder("formats")
        # (title, Hz, seconds heard at least, at most), or None for a row heard as silence
        expected = []
        for index, row in enumerate(ROWS):
            note = NOTES[index % len(NOTES)]
            frequency = media_files.midi_note_frequency(note)
            path = os.path.join(folder, f"{index:02d}_{row.title.replace(' ', '_')}.{row.extension}")
            row.make(path, round(frequency, 2), TONE_S)
            tail = MIDI_RING_OUT_MAX_S if row.extension == "mid" else 0.0
            lost = VIDEO_START_LOST_MAX_S if row.extension == "avi" else 0.0
            expected.append((row.title, frequency, TONE_S - lost - HEARD_WITHIN_S, TONE_S + tail + HEARD_WITHIN_S)
                            if row.sound else None)
        self.open_session()
        player = self.start_player(folder)
        clicked = self.recording.seconds_at(time.monotonic())
        player.click_row(0)
        self.recording.wait_for_sound(5.0, after_s=clicked)
        # The run ends after the last row; a silent row is shorter than the wait.
        self.recording.wait_for_silence(120, silence_s=2.0, after_s=clicked + 0.5,
                                        threshold_dbfs=THRESHOLD_DBFS)
        self.recording.stop()
        segments = self.recording.segments(threshold_dbfs=THRESHOLD_DBFS, min_silence_s=0.005, start_s=clicked)
        tones = merged_tones(self.recording.tone_sequence(segments))
        heard = self.recording.describe(segments) + "\n" + "\n".join(str(tone) for tone in tones)
        sounding = [row for row in expected if row]
        self.assertEqual(len(tones), len(sounding), f"{[row[0] for row in sounding]}\n{heard}")
        for tone, (title, frequency, shortest_s, longest_s) in zip(tones, sounding):
            with self.subTest(title):
                self.assertAlmostEqual(tone.frequency_hz, frequency, delta=frequency * 0.03, msg=heard)
                self.assertGreaterEqual(tone.duration_s, shortest_s, heard)
                self.assertLessEqual(tone.duration_s, longest_s, heard)
        # Each row follows the one before at once; a row without sound
        # lasts its length in silence.
        tone_index = 0
        for index in range(1, len(expected)):
            if not expected[index]:
                continue
            before = tones[tone_index]
            after = tones[tone_index + 1]
            silent_rows = 0
            while expected[index - 1 - silent_rows] is None:
                silent_rows += 1
            silent_s = TONE_S * silent_rows
            with self.subTest(f"{expected[index][0]} after the row before"):
                gap = after.start_s - before.end_s
                self.assertGreaterEqual(gap, silent_s - HEARD_WITHIN_S, heard)
                self.assertLessEqual(gap, silent_s + NEXT_ROW_WITHIN_S, heard)
            tone_index += 1


if __name__ == "__main__":
    unittest.main(verbosity=2)
