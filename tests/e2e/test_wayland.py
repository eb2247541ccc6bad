"""On a Wayland desktop the player runs natively (Qt's wayland platform, no
XWayland): its windows carry its app id and titles, the fixed main window
declares the size it is, both windows are drawn at the output's scale, and
the picture window is the player's own, which the desktop closes like any
other. Playback is driven over MPRIS, as the desktop's media keys do, and
the sound is recorded."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import media_files  # noqa: E402
from desktop_bus import MPRIS_NAME, playerctl, wait_for_name  # noqa: E402
from harness import Session, build_path  # noqa: E402
from player_test import PlayerTest  # noqa: E402
from player_window import CLIENT_SIZE  # noqa: E402
from processes import wait_until  # noqa: E402
from wayland_session import Sway, Weston, WaylandTrace  # noqa: E402

APP_ID = "io.github.player.Player"
VIDEO_SIZE = (64, 48)  # media_files.write_avi's picture


def traced(program, title):
    """What the player told the compositor of its window titled title (None
    before it is made)."""
    found = [t for t in WaylandTrace(program.log_path).toplevels() if t.title == title]
    return found[-1] if found else None


def drawn(program, title, buffer_size=None, timeout_s=10.0):
    """The window titled title once a frame of it (of that size) is attached."""
    def ready():
        window = traced(program, title)
        if window and window.buffer_sizes and buffer_size in (None, window.buffer_sizes[-1]):
            return window
        return None
    return wait_until(ready, timeout_s, f"a frame of the window {title!r}")


def scaled(size, scale):
    return tuple(int(v * scale) for v in size)


class WaylandMainWindowTest(PlayerTest):
    def test_the_fixed_main_window_declares_its_size_at_each_scale(self):
        folder = self.media_folder("wayland")
        for scale in (1, 2):
            with self.subTest(scale=scale), \
                    Session(f"wayland_main_{scale}", display=False, sound=False) as session, \
                    Sway(session, scale=scale) as desktop:
                program = session.run([build_path("player")], cwd=folder,
                                      env=desktop.client_env(trace=True), name="player")
                view = desktop.wait_for_view(lambda v: v.get("app_id") == APP_ID,
                                             what="the main window")
                self.assertEqual(view["name"], "Player")
                # A fixed window: the desktop shows it at its size, floating.
                self.assertEqual((view["geometry"]["width"], view["geometry"]["height"]),
                                 CLIENT_SIZE)
                self.assertEqual(view["type"], "floating_con")
                # Its first whole frame at the output's scale, crisp.
                main = drawn(program, "Player")
                self.assertEqual(main.app_id, APP_ID)
                self.assertEqual(main.min_size, CLIENT_SIZE)
                self.assertEqual(main.max_size, CLIENT_SIZE)
                self.assertEqual(main.window_geometry, (0, 0) + CLIENT_SIZE)
                self.assertEqual(main.buffer_scale, scale)
                self.assertEqual(main.buffer_sizes[-1], scaled(CLIENT_SIZE, scale))
                program.stop()
                with open(program.log_path, errors="replace") as log:
                    text = log.read()
                self.assertNotIn("Could not find the Qt platform plugin", text)
                self.assertNotIn("qt.qpa", text)


class WaylandDrawnFrameTest(PlayerTest):
    def test_where_qt_draws_the_frame_the_framed_size_is_declared_fixed(self):
        folder = self.media_folder("weston")
        for scale in (1, 2):
            with self.subTest(scale=scale), \
                    Session(f"wayland_drawn_frame_{scale}", display=False, sound=False) as session, \
                    Weston(session, scale=scale) as desktop:
                program = session.run([build_path("player")], cwd=folder,
                                      env=desktop.client_env(trace=True), name="player")
                main = drawn(program, "Player")
                self.assertEqual(main.app_id, APP_ID)
                x, y, width, height = main.window_geometry
                # The frame Qt draws is part of the window the compositor
                # is told of, and that window is fixed at that size.
                self.assertGreater(width, CLIENT_SIZE[0])
                self.assertGreater(height, CLIENT_SIZE[1])
                self.assertEqual(main.min_size, (width, height))
                self.assertEqual(main.max_size, (width, height))
                self.assertEqual(main.buffer_scale, scale)
                self.assertEqual(main.buffer_sizes[-1], scaled((width, height), scale))


class WaylandPictureWindowTest(PlayerTest):
    def test_the_picture_window_is_the_players_own_and_the_desktop_closes_it(self):
        folder = self.media_folder("wayland-video")
        session = self.open_session("wayland_picture", display=False, bus=True)
        with Sway(session, scale=2) as desktop:
            # The list plays the clip, then the tone after it.
            clip = media_files.write_avi(os.path.join(folder, "Megamind.avi"), 4.0, 550)
            media_files.write_tone_wav(os.path.join(folder, "tone.wav"), [(880, 1.0)])
            program = session.run([build_path("player")], cwd=folder,
                                  env=desktop.client_env(trace=True), name="player")
            wait_for_name(session, MPRIS_NAME)
            desktop.wait_for_view(lambda v: v.get("name") == "Player", what="the main window")
            recording = session.record()

            opened = recording.seconds_at(time.monotonic())
            playerctl(session, "open", f"file://{clip}")
            picture = desktop.wait_for_view(lambda v: v.get("name") == "Megamind.avi",
                                            what="the picture window")
            onset = recording.wait_for_sound(3.0, after_s=opened)
            self.assertEqual(picture["app_id"], APP_ID)
            # The video's own size, drawn at the output's scale of 2.
            self.assertEqual((picture["geometry"]["width"], picture["geometry"]["height"]),
                             VIDEO_SIZE)
            window = drawn(program, "Megamind.avi", scaled(VIDEO_SIZE, 2), timeout_s=5)
            self.assertEqual(window.app_id, APP_ID)
            self.assertEqual(window.buffer_scale, 2)

            # Closed by the desktop, after a while of the clip: it ends quietly
            # and the run goes on.
            recording.wait_for_sound_lasting(0.5, 3.0, after_s=opened)
            closed = recording.seconds_at(time.monotonic())
            desktop.close(picture)
            next_onset = recording.wait_for_sound(3.0, after_s=closed + 0.3)
            recording.wait_for_silence(5.0, silence_s=0.5, after_s=next_onset)
            recording.stop()
            self.assertFalse(any(v.get("name") == "Megamind.avi" for v in desktop.views()))
            # No box: the main window is the only window titled "Player".
            self.assertEqual(sum(v.get("name") == "Player" for v in desktop.views()), 1)
            tones = recording.tone_sequence(recording.segments(start_s=onset - 0.01))
            heard = recording.describe(recording.segments(start_s=opened))
            frequencies = [round(t.frequency_hz) for t in tones if t.duration_s > 0.1]
            self.assertTrue(frequencies and abs(frequencies[0] - 550) < 15, heard)
            self.assertTrue(abs(frequencies[-1] - 880) < 20, heard)
            self.assertLess(tones[0].end_s, closed + 0.5, f"the clip played on\n{heard}")
            self.assertTrue(program.alive())


if __name__ == "__main__":
    unittest.main(verbosity=2)
