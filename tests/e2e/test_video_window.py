"""A video plays its picture in a window of the player's own, beside the
player's window, titled with the file's name and of the player's window
class, with its sound; closing the file closes that window. After Stop it
keeps the last frame, and closing it then starts nothing."""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import media_files  # noqa: E402
import x_window  # noqa: E402
from harness import WaitTimeout  # noqa: E402
from player_test import PlayerTest  # noqa: E402
from processes import wait_until  # noqa: E402


def visible_windows(env):
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", ""], env=env,
                            capture_output=True, text=True, timeout=10)
    return {int(line) for line in result.stdout.split()}


class VideoWindowTest(PlayerTest):
    def test_video_shows_in_its_own_window_which_closes_with_the_file(self):
        folder = self.media_folder("video")
        session = self.open_session("video_window")
        media_files.write_avi(os.path.join(folder, "a_clip.avi"), 4.0, 550)
        media_files.write_tone_wav(os.path.join(folder, "b_tone.wav"), [(880, 3.0)])
        player = self.start_player(folder, record=False)
        before = visible_windows(player.env)
        recording = session.record()

        clicked = recording.seconds_at(time.monotonic())
        player.click_row(0)
        video = wait_until(lambda: visible_windows(player.env) - before, 5,
                           "a window for the video's picture")
        self.assertNotIn(player.window, video)
        picture = next(iter(video))
        # The player's own window: the file's name, the player's class.
        self.assertEqual(x_window.title_of(player.env, picture), "a_clip.avi")
        self.assertEqual(x_window.property_of(player.env, picture, "WM_CLASS"),
                         x_window.property_of(player.env, player.window, "WM_CLASS"))
        self.assertEqual((player.session.geometry(picture).width,
                          player.session.geometry(picture).height), (64, 48))
        onset = recording.wait_for_sound_lasting(0.5, 2.0, after_s=clicked)
        session.screenshot(next(iter(video)), "video.png")

        # The next file closes the video, and its window with it.
        pressed = recording.seconds_at(time.monotonic())
        player.keys("Down")
        wait_until(lambda: not (visible_windows(player.env) & video), 5,
                   "the video's window to close")
        recording.wait_for_tone(880, 3.0, after_s=pressed)
        recording.stop()
        tones = recording.tone_sequence(recording.segments(start_s=onset - 0.01))
        frequencies = [round(tone.frequency_hz) for tone in tones if tone.duration_s > 0.1]
        self.assertTrue(frequencies and abs(frequencies[0] - 550) < 15, frequencies)
        self.assertTrue(abs(frequencies[-1] - 880) < 20, frequencies)
        self.assertTrue(player.alive())

    def test_closing_the_picture_window_ends_the_file_quietly_and_the_run_goes_on(self):
        folder = self.media_folder("video-close")
        session = self.open_session("video_window_closed")
        media_files.write_avi(os.path.join(folder, "a_clip.avi"), 4.0, 550)
        media_files.write_tone_wav(os.path.join(folder, "b_tone.wav"), [(880, 1.0)])
        player = self.start_player(folder, record=False)
        before = visible_windows(player.env)
        recording = session.record()

        clicked = recording.seconds_at(time.monotonic())
        player.click_row(0)
        video = wait_until(lambda: visible_windows(player.env) - before, 5,
                           "a window for the video's picture")
        # The clip plays a while before its window is closed.
        recording.wait_for_sound_lasting(0.5, 2.0, after_s=clicked)
        closed = recording.seconds_at(time.monotonic())
        x_window.request_close(player.env, next(iter(video)))
        # The next file follows at once, as after the file's own end.
        onset = recording.wait_for_sound(3.0, after_s=closed + 0.3)
        recording.wait_for_silence(5.0, silence_s=0.5, after_s=onset)
        self.assertEqual(player.open_boxes(), [], "a box for the closed window")
        recording.stop()
        tones = recording.tone_sequence(recording.segments(start_s=clicked))
        frequencies = [round(tone.frequency_hz) for tone in tones if tone.duration_s > 0.1]
        heard = recording.describe(recording.segments(start_s=clicked))
        self.assertTrue(frequencies and abs(frequencies[0] - 550) < 15, heard)
        self.assertTrue(abs(frequencies[-1] - 880) < 20, heard)
        self.assertLess(tones[0].end_s, closed + 0.5, f"the clip played on\n{heard}")
        self.assertTrue(player.alive())

    def test_after_stop_the_picture_stays_and_closing_it_starts_nothing(self):
        folder = self.media_folder("video-stop")
        session = self.open_session("video_window_stopped")
        media_files.write_avi(os.path.join(folder, "a_clip.avi"), 4.0, 550)
        media_files.write_tone_wav(os.path.join(folder, "b_tone.wav"), [(880, 1.0)])
        player = self.start_player(folder, record=False)
        recording = session.record()

        clicked = recording.seconds_at(time.monotonic())
        player.click_row(0)
        picture = session.window("a_clip.avi", timeout_s=5)
        onset = recording.wait_for_sound(2.0, after_s=clicked)
        player.click_button("Stop")
        stopped = recording.wait_for_silence(3.0, silence_s=0.3, after_s=onset)
        self.assertTrue(x_window.window_mapped(player.env, picture),
                        "the last frame went with Stop")
        x_window.request_close(player.env, picture)
        x_window.wait_window_gone(player.env, picture, timeout_s=5)
        # A bound telling "at once" from "never": nothing follows.
        with self.assertRaises(WaitTimeout):
            recording.wait_for_sound(1.5, after_s=stopped + 0.05)
        self.assertEqual(player.open_boxes(), [])
        self.assertTrue(player.alive())

    def test_after_the_runs_end_the_last_frame_stays_under_the_files_name(self):
        folder = self.media_folder("video-end")
        session = self.open_session("video_window_run_end")
        media_files.write_avi(os.path.join(folder, "the_end.avi"), 1.0, 550)
        player = self.start_player(folder, record=False)
        recording = session.record()
        clicked = recording.seconds_at(time.monotonic())
        player.click_row(0)
        picture = session.window("the_end.avi", timeout_s=5)
        onset = recording.wait_for_sound(2.0, after_s=clicked)
        recording.wait_for_silence(4.0, silence_s=0.5, after_s=onset)
        self.assertTrue(x_window.window_mapped(player.env, picture))
        self.assertEqual(x_window.title_of(player.env, picture), "the_end.avi")
        self.assertTrue(player.alive())

    def test_a_video_in_a_run_follows_within_a_tenth_of_a_second_its_picture_with_its_sound(self):
        # Each join into and out of the video leaves under 100 ms of silence;
        # the picture shows at the video's turn, neither while the file
        # before still sounds nor after the video's sound began, and goes
        # when the file after it starts.
        folder = self.media_folder("video-joins")
        session = self.open_session("video_joins")
        media_files.write_tone_wav(os.path.join(folder, "a_tone.wav"), [(440, 1.5)])
        media_files.write_avi(os.path.join(folder, "b_clip.avi"), 1.5, 550)
        media_files.write_tone_wav(os.path.join(folder, "c_tone.wav"), [(660, 1.0)])
        player = self.start_player(folder, record=False)
        recording = session.record()
        clicked = recording.seconds_at(time.monotonic())
        player.click_row(0)

        def seen(present):
            # Polled as fast as the X tools answer: a few milliseconds.
            deadline = time.monotonic() + 8
            while time.monotonic() < deadline:
                if bool(x_window.windows_named(player.env, "b_clip.avi")) == present:
                    return recording.seconds_at(time.monotonic())
            raise WaitTimeout(f"the picture window to {'show' if present else 'go'}")

        shown_s = seen(True)
        gone_s = seen(False)
        onset = recording.wait_for_sound(2.0, after_s=clicked)
        recording.wait_for_silence(8.0, silence_s=0.5, after_s=onset + 3.9)
        recording.stop()
        segments = recording.segments(min_silence_s=0.001, start_s=clicked)
        heard = recording.describe(segments)
        tones = recording.tone_sequence(segments)
        self.assertEqual([round(tone.frequency_hz / 10) * 10 for tone in tones], [440, 550, 660], heard)
        wav, video, after = tones
        print(f"silence into the video {1000 * (video.start_s - wav.end_s):.1f} ms, out of it "
              f"{1000 * (after.start_s - video.end_s):.1f} ms; picture shown "
              f"{1000 * (shown_s - video.start_s):+.1f} ms from its sound", file=sys.stderr)
        for before, following in ((wav, video), (video, after)):
            self.assertLess(following.start_s - before.end_s, 0.1, heard)
        # The window is looked for every few milliseconds, and the
        # recording runs a little behind the server: 50 ms either way.
        self.assertGreater(shown_s, wav.end_s - 0.05, f"shown at {shown_s:.3f} s\n{heard}")
        self.assertLess(shown_s, video.start_s + 0.05, f"shown at {shown_s:.3f} s\n{heard}")
        self.assertLess(gone_s, after.start_s + 0.2, f"gone at {gone_s:.3f} s\n{heard}")
        self.assertEqual(player.open_boxes(), [])
        self.assertTrue(player.alive())


if __name__ == "__main__":
    unittest.main(verbosity=2)
