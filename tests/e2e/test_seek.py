"""Moving within a file, end to end: the running player on a private session
bus and sound server, moved by the real playerctl (MPRIS SetPosition and
Seek), by a real click on its gauge and by its keys; each second of the file
is a tone of its own, so the recorded sound after each move tells where the
file plays from."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import media_files  # noqa: E402
import sound_analysis  # noqa: E402
import x_window  # noqa: E402
from desktop_bus import MPRIS_NAME, PLAYER_INTERFACE, Client, playerctl, wait_for_name  # noqa: E402
from harness import RATE, wait_until  # noqa: E402
from player_test import PlayerTest  # noqa: E402
from player_window import wait_seconds  # noqa: E402

START_BOUND_S = 1.0
# "At once" against "never": the device's figure is the benchmark's.
MOVE_BOUND_S = 0.5
SECOND_TONES = [300, 420, 540, 660, 780, 900, 1020, 1140]
# A MIDI file of one held piano note a second, far apart.
SECOND_NOTES = [48, 55, 62, 69, 76, 83, 60, 72]
NEXT_TONE = 1500
US = 1_000_000
# A fade lasts about 10 ms: the envelope takes 5 to 15 ms between 95 % and
# 5 % of the tone's level and never jumps (a cut moves it by 80 % or more
# within a millisecond, a 10 ms ramp by about 20 %).
FADE_RANGE_S = (0.005, 0.015)
LARGEST_STEP = 0.4
LOW_TONE_HZ = 100
# The gauge's bar, inside its one-pixel border, in the window's pixels.
GAUGE_LEFT, GAUGE_WIDTH, GAUGE_Y = 123, 82, 12


def tone_of_second(seconds, tones=SECOND_TONES):
    return tones[min(max(int(seconds), 0), len(tones) - 1)]


class SeekTest(PlayerTest):
    def setUp(self):
        self.folder = self.media_folder("seek")
        media_files.write_tone_wav(os.path.join(self.folder, "a_steps.wav"),
                                   [(frequency, 1.0) for frequency in SECOND_TONES])
        media_files.write_tone_wav(os.path.join(self.folder, "b_next.wav"), [(NEXT_TONE, 3.0)])
        # Full scale, low: the tone that clicks worst when cut.
        media_files.write_tone_wav(os.path.join(self.folder, "c_low.wav"), [(LOW_TONE_HZ, 8.0)],
                                   amplitude=0.95)
        media_files.write_midi(os.path.join(self.folder, "d_notes.mid"),
                               [(note, 1.0, 110) for note in SECOND_NOTES])
        self.open_session(bus=True)
        self.start_player(self.folder, record=False)
        wait_for_name(self.session, MPRIS_NAME)
        self.client = Client(self.session)
        self.addCleanup(self.client.close)
        self.recording = self.session.record()

    def now(self):
        return self.recording.seconds_at(time.monotonic())

    def heard(self):
        return self.recording.describe(self.recording.segments(start_s=0))

    def tone_after(self, since_s, settle_s=0.2, span_s=0.25):
        """The last tone heard in span_s from settle_s after a moment; None for silence."""
        wait_seconds(max(0.0, since_s + settle_s + span_s - self.now()))
        segments = self.recording.segments(start_s=since_s + settle_s,
                                           end_s=since_s + settle_s + span_s)
        tones = self.recording.tone_sequence(segments)
        return tones[-1].frequency_hz if tones else None

    def position_s(self):
        return self.client.properties(PLAYER_INTERFACE)["Position"] / US

    def wait_status(self, status):
        return wait_until(lambda: playerctl(self.session, "status") == status, 2.0,
                          f"playerctl status {status}", interval_s=0.05)

    def play_steps(self):
        clicked = self.now()
        self.player.click_row(0)
        self.recording.wait_for_sound(START_BOUND_S, after_s=clicked)
        self.wait_status("Playing")
        wait_until(lambda: self.position_s() > 0.3, 2.0, "the file to play on")

    def assert_plays_from(self, asked_s, target_s, what, settle_s=0.2, span_s=0.25, tones=SECOND_TONES):
        """The sound from settle_s after a move to target_s holds only the
        tones of the place it should have reached by then, and the position
        reads from the target on."""
        wait_seconds(max(0.0, asked_s + settle_s + span_s - self.now()))
        segments = self.recording.segments(start_s=asked_s + settle_s,
                                           end_s=asked_s + settle_s + span_s)
        heard = self.recording.tone_sequence(segments)
        self.assertTrue(heard, f"{what}: silence; {self.heard()}")
        # A move takes a few tens of milliseconds either way.
        allowed = {tone_of_second(target_s + settle_s - 0.1, tones),
                   tone_of_second(target_s + settle_s + span_s, tones)}
        for tone in heard:
            self.assertTrue(any(abs(tone.frequency_hz - f) < f * 0.02 for f in allowed),
                            f"{what}: {tone} is not of {sorted(allowed)} Hz; {self.heard()}")
        position = self.position_s()
        elapsed = self.now() - asked_s
        self.assertGreaterEqual(position, target_s - 0.05, what)
        self.assertLess(position, target_s + elapsed + 0.2, what)

    def test_playerctl_moves_the_file_and_the_sound_follows(self):
        self.play_steps()
        self.assertTrue(self.client.properties(PLAYER_INTERFACE)["CanSeek"])
        # playerctl position N: SetPosition with the track's id.
        asked = self.now()
        playerctl(self.session, "position", "5.3")
        self.assert_plays_from(asked, 5.3, "to 5.3 s")
        # playerctl position -N: Seek back by N.
        here = self.position_s()
        asked = self.now()
        playerctl(self.session, "position", "3-")
        self.assert_plays_from(asked, here - 3, "3 s back")
        # The move is heard promptly: the tone changes within the bound.
        heard_tones = self.recording.tone_sequence(self.recording.segments(start_s=asked - 0.3))
        changed = [tone for tone in heard_tones if tone.start_s > asked]
        self.assertTrue(changed, self.heard())
        self.assertLess(changed[0].start_s - asked, MOVE_BOUND_S, self.heard())
        self.assertEqual(playerctl(self.session, "status"), "Playing")

    def test_a_click_on_the_gauge_moves_to_that_point(self):
        self.play_steps()
        x = GAUGE_LEFT + round(0.6 * GAUGE_WIDTH)
        target_s = 8.0 * (x - GAUGE_LEFT) / GAUGE_WIDTH
        asked = self.now()
        x_window.click(self.player.env, self.player.window, x, GAUGE_Y)
        self.assert_plays_from(asked, target_s - 0.05, "a click at 60 %")
        # A click takes no focus and changes no selection: the run goes on.
        self.assertEqual(playerctl(self.session, "metadata", "xesam:title"), "a_steps.wav")
        # A drag follows the pointer; the file plays from where it is let go.
        start, end = GAUGE_LEFT + round(0.2 * GAUGE_WIDTH), GAUGE_LEFT + round(0.85 * GAUGE_WIDTH)
        target_s = 8.0 * (end - GAUGE_LEFT) / GAUGE_WIDTH
        asked = self.now()
        x_window.drag(self.player.env, self.player.window,
                      [(start, GAUGE_Y), ((start + end) // 2, GAUGE_Y), (end, GAUGE_Y)])
        self.assert_plays_from(asked, target_s - 0.05, "a drag to 85 %")

    def test_the_keys_move_and_a_paused_file_stays_paused(self):
        self.play_steps()
        here = self.position_s()
        asked = self.now()
        self.player.keys("alt+shift+Right")
        self.assert_plays_from(asked, here + 5.0, "Alt+Shift+Right")
        playerctl(self.session, "pause")
        self.wait_status("Paused")
        paused = self.recording.wait_for_silence(1.0, silence_s=0.3, after_s=self.now() - 0.2)
        asked = self.now()
        playerctl(self.session, "position", "2.2")
        wait_until(lambda: abs(self.position_s() - 2.2) < 0.05, 2.0, "the paused file to move")
        wait_seconds(0.5)
        self.assertEqual(playerctl(self.session, "status"), "Paused")
        self.assertEqual(self.recording.segments(start_s=max(asked, paused)), [], self.heard())
        resumed_at = self.now()
        playerctl(self.session, "play")
        resumed = self.recording.wait_for_sound(START_BOUND_S, after_s=resumed_at)
        heard = self.tone_after(resumed, settle_s=0.05, span_s=0.2)
        self.assertAlmostEqual(heard, tone_of_second(2.2), delta=10, msg=self.heard())

    def test_a_seek_fades_out_and_back_in_with_no_click(self):
        clicked = self.now()
        self.player.click_row(2)
        self.recording.wait_for_sound(START_BOUND_S, after_s=clicked)
        wait_until(lambda: self.position_s() > 0.5, 2.0, "the file to play on")
        asked = self.now()
        playerctl(self.session, "position", "5.5")
        wait_until(lambda: self.position_s() > 5.8, 2.0, "the file to play on from the target")
        mono = self.recording.mono()
        fall = sound_analysis.find_transition(mono, RATE, LOW_TONE_HZ, asked - 0.01, True, search_s=0.6)
        self.assertIsNotNone(fall, "the tone never fell at the seek")
        # Searched from the silence after the fall on (the search looks 50 ms back).
        rise = sound_analysis.find_transition(mono, RATE, LOW_TONE_HZ, fall.at_s + fall.duration_s + 0.05,
                                              False, search_s=0.6)
        self.assertIsNotNone(rise, "the tone never came back after the seek")
        for name, found in (("out", fall), ("in", rise)):
            self.assertGreaterEqual(found.duration_s, FADE_RANGE_S[0], f"fade {name}: {found}")
            self.assertLessEqual(found.duration_s, FADE_RANGE_S[1], f"fade {name}: {found}")
            self.assertLess(found.largest_step, LARGEST_STEP, f"fade {name}: {found}")

    def test_a_midi_file_sounds_the_note_held_at_the_target(self):
        clicked = self.now()
        self.player.click_row(3)
        self.recording.wait_for_sound(3.0, after_s=clicked, threshold_dbfs=-60.0)
        wait_until(lambda: self.position_s() > 0.3, 3.0, "the file to play on")
        notes = [media_files.midi_note_frequency(note) for note in SECOND_NOTES]
        asked = self.now()
        playerctl(self.session, "position", "4.3")
        self.assert_plays_from(asked, 4.3, "a MIDI file to 4.3 s", tones=notes)

    def test_past_the_end_the_run_moves_on(self):
        self.play_steps()
        asked = self.now()
        playerctl(self.session, "position", "30+")
        self.assertAlmostEqual(self.tone_after(asked, settle_s=0.4), NEXT_TONE,
                               delta=NEXT_TONE * 0.02, msg=self.heard())
        self.assertEqual(playerctl(self.session, "metadata", "xesam:title"), "b_next.wav")


if __name__ == "__main__":
    unittest.main()
