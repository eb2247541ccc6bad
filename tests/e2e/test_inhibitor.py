"""No sleep while playing: on a private session bus with a fake inhibit
service of the test's own, the player holds one inhibitor while a run plays
and gives it back soon after Pause, Stop or the run's end. What it plays, and
when, is read from the recorded sound."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import media_files  # noqa: E402
from desktop_bus import MPRIS_NAME, fake_inhibit_service, wait_for_name  # noqa: E402
from harness import wait_until  # noqa: E402
from player_test import PlayerTest  # noqa: E402
from player_window import wait_seconds  # noqa: E402

SUSPEND = 4
IDLE = 8
START_BOUND_S = 1.0
# How soon after playing stops the inhibitor must be given back.
RELEASE_BOUND_S = 2.0
# How soon after the sound starts it must be held.
HOLD_BOUND_S = 1.0


class InhibitorTest(PlayerTest):
    def start(self, files, portal=True, screensaver=False):
        """The player in a folder of the given files, on a bus with the fake service."""
        folder = self.media_folder("inhibit")
        for name, write in files:
            write(os.path.join(folder, name))
        self.open_session(bus=True)
        self.calls = fake_inhibit_service(self.session, portal=portal, screensaver=screensaver)
        self.start_player(folder, record=False)
        wait_for_name(self.session, MPRIS_NAME)
        self.recording = self.session.record()

    def now(self):
        return self.recording.seconds_at(time.monotonic())

    def at(self, call):
        """Where in the recording a call of the fake service came."""
        return self.recording.seconds_at(call["t"])

    def log(self):
        return "\n".join(str(entry) for entry in self.calls.entries())

    def wait_calls(self, name, count, timeout_s):
        return wait_until(lambda: calls if len(calls := self.calls.calls(name)) >= count else None,
                          timeout_s, f"{count} call(s) of {name}")

    def test_one_inhibitor_across_a_run_of_three_files_given_back_at_its_end(self):
        tones = [("a.wav", 440), ("b.wav", 660), ("c.wav", 880)]
        self.start([(name, lambda path, f=f: media_files.write_tone_wav(path, [(f, 1.0)]))
                    for name, f in tones])
        clicked = self.now()
        self.player.click_row(0)
        onset = self.recording.wait_for_sound(START_BOUND_S, after_s=clicked)
        end = self.recording.wait_for_silence(6.0, silence_s=0.5, after_s=onset + 2.5)
        closes = self.wait_calls("portal.Close", 1, RELEASE_BOUND_S + 1.0)
        wait_seconds(0.3)

        heard = self.recording.tone_sequence(self.recording.segments(start_s=onset - 0.01))
        self.assertEqual([round(tone.frequency_hz / 20) * 20 for tone in heard], [440, 660, 880],
                         self.recording.describe(self.recording.segments()))
        inhibits = self.calls.calls("portal.Inhibit")
        self.assertEqual(len(inhibits), 1, self.log())
        self.assertEqual(inhibits[0]["flags"] & (SUSPEND | IDLE), SUSPEND, self.log())
        self.assertLess(self.at(inhibits[0]) - onset, HOLD_BOUND_S, self.log())
        self.assertEqual([c["handle"] for c in self.calls.calls("portal.Close")],
                         [inhibits[0]["handle"]], self.log())
        # Held until the run's end, and given back soon after.
        self.assertGreater(self.at(closes[0]), end, self.log())
        self.assertLess(self.at(closes[0]) - end, RELEASE_BOUND_S, self.log())

    def test_pause_gives_it_back_and_play_takes_it_again(self):
        self.start([("a.wav", lambda path: media_files.write_tone_wav(path, [(440, 6.0)]))])
        clicked = self.now()
        self.player.click_row(0)
        self.recording.wait_for_sound(START_BOUND_S, after_s=clicked)
        self.wait_calls("portal.Inhibit", 1, HOLD_BOUND_S)
        wait_seconds(0.5)
        paused = self.now()
        self.player.click_button("Pause")
        closes = self.wait_calls("portal.Close", 1, RELEASE_BOUND_S + 1.0)
        self.assertLess(self.at(closes[0]) - paused, RELEASE_BOUND_S, self.log())
        self.assertEqual(len(self.calls.calls("portal.Inhibit")), 1, self.log())

        resumed = self.now()
        self.player.click_button("Play")
        self.recording.wait_for_sound(START_BOUND_S, after_s=resumed)
        inhibits = self.wait_calls("portal.Inhibit", 2, HOLD_BOUND_S)
        wait_seconds(0.3)
        stopped = self.now()
        self.player.click_button("Stop")
        closes = self.wait_calls("portal.Close", 2, RELEASE_BOUND_S + 1.0)
        self.assertLess(self.at(closes[1]) - stopped, RELEASE_BOUND_S, self.log())
        self.assertEqual(closes[1]["handle"], inhibits[1]["handle"], self.log())
        self.assertNotEqual(inhibits[0]["handle"], inhibits[1]["handle"], self.log())

    def test_a_video_holds_off_the_screen_saver_too(self):
        self.start([("clip.avi", lambda path: media_files.write_avi(path, 2.0, 550))])
        clicked = self.now()
        self.player.click_row(0)
        onset = self.recording.wait_for_sound(START_BOUND_S + 1.0, after_s=clicked)
        inhibits = self.wait_calls("portal.Inhibit", 1, HOLD_BOUND_S + 1.0)
        self.assertEqual(inhibits[0]["flags"] & (SUSPEND | IDLE), SUSPEND | IDLE, self.log())
        end = self.recording.wait_for_silence(4.0, silence_s=0.5, after_s=onset + 1.0)
        closes = self.wait_calls("portal.Close", 1, RELEASE_BOUND_S + 1.0)
        self.assertLess(self.at(closes[0]) - end, RELEASE_BOUND_S, self.log())

    def test_without_a_portal_the_screen_saver_is_asked(self):
        self.start([("a.wav", lambda path: media_files.write_tone_wav(path, [(440, 1.0)]))],
                   portal=False, screensaver=True)
        clicked = self.now()
        self.player.click_row(0)
        onset = self.recording.wait_for_sound(START_BOUND_S, after_s=clicked)
        inhibits = self.wait_calls("screensaver.Inhibit", 1, HOLD_BOUND_S)
        self.assertEqual(inhibits[0]["application"], "Player", self.log())
        end = self.recording.wait_for_silence(3.0, silence_s=0.3, after_s=onset + 0.5)
        releases = self.wait_calls("screensaver.UnInhibit", 1, RELEASE_BOUND_S + 1.0)
        self.assertEqual(releases[0]["cookie"], inhibits[0]["cookie"], self.log())
        self.assertGreater(self.at(releases[0]), end, self.log())
        self.assertLess(self.at(releases[0]) - end, RELEASE_BOUND_S, self.log())


if __name__ == "__main__":
    unittest.main(verbosity=2)
