"""A folder of one format plays as one stream: each file follows the last
sample of the one before with no silence and is heard whole. Whatever the
user does just before or just after a join does what it does at any other
moment, and a file that goes bad before its turn leaves the one before whole,
then shows its box."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import media_files  # noqa: E402
import sound_analysis  # noqa: E402
from harness import RATE, wait_until  # noqa: E402
from player_test import PlayerTest  # noqa: E402


FREQUENCIES = [440, 550, 660, 770, 880]
SILENCE_AT_A_JOIN_S = 0.002
HEARD_WITHIN_S = 0.005
# A file cut by the user, or the sound server's trim at the very end.
CUT_S = 0.05
# A file paused and resumed, its two parts measured between the middles of
# the fades, as the sound tests measure a pause anywhere else.
PAUSED_WITHIN_S = 0.015


class Run:
    """The player in a folder of tone WAVs [(Hz, seconds)], recorded."""

    def __init__(self, test, name, tones, channels=2):
        self.test = test
        folder = test.media_folder(name)
        self.paths = []
        for index, (frequency, seconds) in enumerate(tones):
            path = os.path.join(folder, f"{index + 1}_{frequency}.wav")
            media_files.write_tone_wav(path, [(frequency, seconds)], channels=channels)
            self.paths.append(path)
        test.open_session(name)
        self.player = test.start_player(folder)
        self.recording = test.recording

    def now(self):
        return self.recording.seconds_at(time.monotonic())

    def start(self, row=0):
        """Clicks a row; returns when its sound is heard, in recording seconds."""
        clicked = self.now()
        self.player.click_row(row)
        self.clicked = clicked
        return self.recording.wait_for_sound(2.0, after_s=clicked)

    def at(self, recording_s):
        """Returns once the sink plays recording_s (the recording itself
        comes a little later, by its latency)."""
        time.sleep(max(0.0, recording_s - self.now()))

    def tone_heard(self, frequency, after_s, timeout_s=5):
        """Waits until the tone has been heard for 50 ms after after_s; where
        it starts, in recording seconds."""
        def start():
            segments = self.recording.segments(min_silence_s=SILENCE_AT_A_JOIN_S, start_s=after_s,
                                               end_s=self.recording.duration_s())
            for tone in self.recording.tone_sequence(segments):
                if abs(tone.frequency_hz - frequency) < 15 and tone.duration_s >= 0.05:
                    return tone.start_s
            return None
        return wait_until(start, timeout_s, f"{frequency} Hz after {after_s:.3f} s", interval_s=0.02)

    def heard(self, until_silence_s=1.5, timeout_s=15):
        """The tones and segments from the click until a long silence."""
        self.recording.wait_for_silence(timeout_s, silence_s=until_silence_s, after_s=self.clicked + 0.2)
        self.recording.stop()
        self.test.assertTrue(self.player.alive())
        segments = self.recording.segments(min_silence_s=SILENCE_AT_A_JOIN_S, start_s=self.clicked)
        return self.recording.tone_sequence(segments), segments, self.recording.describe(segments)


class GaplessRunTest(PlayerTest):
    def assert_tones(self, tones, expected, described):
        """expected: [(Hz, seconds or None for "cut short")] in order."""
        self.assertEqual([round(t.frequency_hz / 10) * 10 for t in tones],
                         [round(f / 10) * 10 for f, _ in expected], described)
        for tone, (frequency, seconds) in zip(tones, expected):
            if seconds is None:
                continue
            self.assertAlmostEqual(tone.duration_s, seconds, delta=HEARD_WITHIN_S,
                                   msg=f"{frequency} Hz\n{described}")

    def test_five_files_of_one_format_play_as_one_stream(self):
        run = Run(self, "gapless_five", [(f, 1.0) for f in FREQUENCIES])
        run.start()
        tones, segments, described = run.heard()
        self.assertEqual(len(segments), 1, f"silence of 2 ms or more somewhere\n{described}")
        self.assert_tones(tones, [(f, 1.0) for f in FREQUENCIES], described)

    def test_user_actions_around_a_join_do_what_they_do_at_any_moment(self):
        # (name, when: seconds from the join, buttons/rows, what is heard)
        cases = [
            ("stop before the join", -0.2, [("button", "Stop")], [(440, None)]),
            ("stop after the join", 0.2, [("button", "Stop")], [(440, 1.5), (550, None)]),
            ("next before the join", -0.2, [("button", "Next")],
             [(440, None), (550, 1.5), (660, 1.5)]),
            ("next after the join", 0.2, [("button", "Next")],
             [(440, 1.5), (550, None), (660, 1.5)]),
            ("another row before the join", -0.2, [("row", 2)], [(440, None), (660, 1.5)]),
            ("another row after the join", 0.2, [("row", 0)],
             [(440, 1.5), (550, None), (440, 1.5), (550, 1.5), (660, 1.5)]),
            ("pause after the join", 0.2, [("button", "Pause"), ("silence", 0.5), ("button", "Play")],
             [(440, 1.5), (550, None), (550, None), (660, 1.5)]),
        ]
        for case in cases:
            with self.subTest(case[0]):
                self.around_a_join(*case)

    def test_pause_just_before_a_join_resumes_the_rest_of_the_file(self):
        # Paused after the next file is handed over, with the last of the
        # file already given to the sound server at silence: the resume
        # plays all of the rest, then the next files whole.
        run, tones, described = self.around_a_join(
            "pause before the join", -0.2, [("button", "Pause"), ("silence", 0.5), ("button", "Play")],
            [(440, None), (440, None), (550, 1.5), (660, 1.5)])
        # How long 440 Hz is heard before the pause and after the resume
        # (from the middle of each fade) until 550 Hz starts.
        join_s = tones[2].start_s
        edges = sound_analysis.half_level_edges(run.recording.mono(0, join_s), RATE, 440.0,
                                                tones[0].start_s + 0.1, tones[0].start_s + 0.4)
        # The envelope may fall at the join a moment before 550 Hz is found.
        if len(edges) == 3:
            edges.append(join_s)
        self.assertEqual(len(edges), 4, f"{edges}\n{described}")
        heard_s = (edges[1] - edges[0]) + (edges[3] - edges[2])
        self.assertAlmostEqual(heard_s, 1.5, delta=PAUSED_WITHIN_S,
                               msg=f"440 Hz heard for {heard_s:.4f} s\n{described}")

    def around_a_join(self, name, when_s, actions, expected):
        run = Run(self, "gapless_" + name.replace(" ", "_"), [(f, 1.5) for f in FREQUENCIES[:3]])
        onset = run.start()
        # Aimed from what was heard: before the join from the first file's
        # onset, after it from the second file's, once that is heard.
        if when_s < 0:
            run.at(onset + 1.5 + when_s)
        else:
            run.at(run.tone_heard(FREQUENCIES[1], onset + 1.0) + when_s)
        for kind, what in actions:
            if kind == "button":
                run.player.click_button(what)
            elif kind == "row":
                run.player.click_row(what)
            else:  # the pause heard as silence this long
                run.recording.wait_for_silence(what + 2, silence_s=what, after_s=run.now())
        tones, _, described = run.heard(until_silence_s=1.0 if "stop" in name else 1.5)
        self.assert_tones(tones, expected, f"{name}\n{described}")
        return run, tones, described

    def test_a_prepared_file_that_goes_bad_leaves_the_one_before_whole_then_shows_its_box(self):
        run = Run(self, "gapless_corrupt", [(440, 1.5), (550, 1.0), (660, 1.0)])
        onset = run.start()
        run.at(onset + 0.5)
        # Written again in place: it stays listed, and fails at its turn.
        os.remove(run.paths[1])
        with open(run.paths[1], "wb") as out:
            out.write(bytes(range(256)) * 16)
        box = run.player.error_box(timeout_s=5)
        text = run.player.error_text(box)
        self.assertIn(run.paths[1], text)
        run.player.close_box(box)
        tones, _, described = run.heard()
        self.assert_tones(tones, [(440, 1.5), (660, 1.0)], described)

    def test_a_prepared_file_deleted_leaves_the_list_and_the_run_joins_the_one_after(self):
        run = Run(self, "gapless_deleted", [(440, 1.5), (550, 1.0), (660, 1.0)])
        onset = run.start()
        run.at(onset + 0.5)
        os.remove(run.paths[1])
        tones, _, described = run.heard()
        self.assert_tones(tones, [(440, 1.5), (660, 1.0)], described)
        self.assertEqual(run.player.open_boxes(), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
