"""MIDI on each General MIDI soundfont a Debian machine may have as its own
(TimGM6mb, FluidR3_GM, MuseScore General Lite): the player plays with the
font the system names, heard at the reference loudness from its first second
whatever the font, and a click on a MIDI row sounds at once."""

import os
import re
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import loudness  # noqa: E402
import media_files  # noqa: E402
from harness import SOUNDFONTS, Session, build_path, wait_until  # noqa: E402
from player_window import PlayerWindow  # noqa: E402

FONTS = ["TimGM6mb", "FluidR3_GM", "MuseScore_General_Lite"]
# A generous bound that tells "at once" from "never" (the benchmark measures
# the click).
START_BOUND_S = 2.0
LOADED_BOUND_S = 10.0
LOG_RULES = {"QT_LOGGING_RULES": "player.media.soundfont.info=true"}

PROGRAMS = {channel: program for channel, program in
            enumerate((0, 24, 48, 56, 73, 40, 19, 33, 0, 0, 61, 16, 29, 30, 62, 81))}
# Sixteen parts of full-velocity chords on every beat, for 7 s.
DENSE = [(0.25 * beat, 0.25, channel, 40 + 3 * channel + beat % 5, 127)
         for beat in range(28) for channel in range(16)]
# One soft flute note at a time, with rests.
SPARSE = [(1.0 * step, 0.4, 0, 72 + (step * 5) % 12, 40) for step in range(7)]


def font_loaded(program, font):
    """Waits until the program's log says it loaded the font named."""
    path = os.path.realpath(SOUNDFONTS[font][0])

    def said():
        with open(program.log_path, errors="replace") as log:
            found = re.search(r"MIDI plays with (\S+) ", log.read())
        if found and found.group(1) != path:
            raise AssertionError(f"plays with {found.group(1)}, not {path}")
        return found is not None
    wait_until(said, LOADED_BOUND_S, f"the player to load {path}")


class AnySoundFontTest(unittest.TestCase):
    def test_dense_and_sparse_files_at_the_reference_loudness_from_the_first_second(self):
        table = []
        for font in FONTS:
            with self.subTest(font), tempfile.TemporaryDirectory(prefix="player-e2e-fonts-") as folder, \
                    Session(f"loudness_{font}", soundfont=font) as session:
                for file_name, notes, programs in (("dense.mid", DENSE, PROGRAMS),
                                                   ("sparse.mid", SPARSE, {0: 73})):
                    media_files.write_midi_events(os.path.join(folder, file_name), notes, programs)
                    recording = session.record()
                    launched = recording.seconds_at(time.monotonic())
                    driver = session.run([build_path("tests", "tools", "device_driver"), file_name],
                                         cwd=folder, env=LOG_RULES)
                    onset = recording.wait_for_sound(LOADED_BOUND_S, after_s=launched,
                                                     threshold_dbfs=-60.0)
                    driver.wait(timeout_s=30)
                    recording.wait_for_silence(5, 0.5, after_s=onset, threshold_dbfs=-60.0)
                    recording.stop()
                    font_loaded(driver, font)
                    self.assertEqual(driver.returncode, 0, driver.output())
                    segments = recording.segments(-60.0, 1.5, start_s=launched)
                    heard = recording.samples(segments[0].start_s, segments[-1].end_s)
                    whole = loudness.integrated_lufs(heard, 44100)
                    first = loudness.integrated_lufs(heard[:3 * 44100], 44100)
                    table.append(f"{font} {file_name}: {whole:.1f} LUFS whole, {first:.1f} LUFS "
                                 f"in the first 3 s")
                    self.assertAlmostEqual(whole, -18.0, delta=2.0, msg=table[-1])
                    # The same chords all through: heard at the file's
                    # loudness from the start, not ramped to it.
                    if file_name == "dense.mid":
                        self.assertAlmostEqual(first, whole, delta=1.5, msg=table[-1])
        print("\n".join(table))

    def test_a_click_on_a_midi_row_sounds_at_once(self):
        table = []
        for font in FONTS:
            with self.subTest(font), tempfile.TemporaryDirectory(prefix="player-e2e-fonts-") as folder, \
                    Session(f"click_{font}", soundfont=font) as session:
                media_files.write_midi(os.path.join(folder, "tune.mid"), [(69, 1.0, 110)])
                program = session.run([build_path("player")], cwd=folder, name="player", env=LOG_RULES)
                player = PlayerWindow.attach(session, program)
                # The font loads on its own as the player starts.
                font_loaded(program, font)
                recording = session.record()
                clicked = recording.seconds_at(time.monotonic())
                player.click_row(0)
                onset = recording.wait_for_sound(START_BOUND_S, after_s=clicked, threshold_dbfs=-60.0)
                recording.stop()
                table.append(f"{font}: sound {1000 * (onset - clicked):.0f} ms after the click")
                self.assertTrue(player.alive())
        print("\n".join(table))


if __name__ == "__main__":
    unittest.main(verbosity=2)
