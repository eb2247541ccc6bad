"""The desktop's media controls: the running player on a private session bus
as an MPRIS2 media player, driven by the real playerctl and read back through
its properties and signals; what it plays is checked in the recorded sound."""

import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import media_files  # noqa: E402
import x_window  # noqa: E402
from desktop_bus import (MPRIS_NAME, PLAYER_INTERFACE, ROOT_INTERFACE, Client,  # noqa: E402
                         listen_to_properties, playerctl, wait_for_name)
from harness import Session, build_path, wait_until  # noqa: E402
from player_test import PlayerTest  # noqa: E402
from player_window import PlayerWindow, wait_seconds  # noqa: E402

START_BOUND_S = 1.0
STOP_BOUND_S = 0.8
TONE_SECONDS = 8.0
US = 1_000_000


class PlayerOnTheBus(PlayerTest):
    """One player in a folder of long tones, on a session with a bus."""

    def setUp(self):
        self.folder = self.media_folder("mpris")
        for name, frequency in (("a_440.wav", 440), ("b_660.wav", 660), ("c_880.wav", 880)):
            media_files.write_tone_wav(self.path(name), [(frequency, TONE_SECONDS)])
        with open(self.path("d_broken.wav"), "wb") as broken:
            broken.write(os.urandom(4096))
        self.open_session(bus=True)
        self.signals = listen_to_properties(self.session)
        self.start_player(self.folder, record=False)
        wait_for_name(self.session, MPRIS_NAME)
        self.client = Client(self.session)
        self.addCleanup(self.client.close)
        self.recording = self.session.record()

    def path(self, name):
        return os.path.join(self.folder, name)

    def now(self):
        return self.recording.seconds_at(time.monotonic())

    def heard(self):
        return self.recording.describe(self.recording.segments(start_s=0))

    def tone_after(self, since_s, settle_s=0.5, span_s=0.4):
        """The frequency heard settle_s after a moment, or None for silence."""
        wait_seconds(max(0.0, since_s + settle_s + span_s - self.now()))
        segments = self.recording.segments(start_s=since_s + settle_s,
                                           end_s=since_s + settle_s + span_s)
        tones = self.recording.tone_sequence(segments)
        return tones[-1].frequency_hz if tones else None

    def player_properties(self):
        return self.client.properties(PLAYER_INTERFACE)

    def assert_buttons(self, properties, play, pause, next_, previous):
        self.assertEqual((properties["CanPlay"], properties["CanPause"],
                          properties["CanGoNext"], properties["CanGoPrevious"]),
                         (play, pause, next_, previous), properties)

    def wait_status(self, status):
        return wait_until(lambda: playerctl(self.session, "status") == status, 2.0,
                          f"playerctl status {status}", interval_s=0.05)


class MprisTest(PlayerOnTheBus):
    def test_identity_and_what_it_shows_before_anything_plays(self):
        root = self.client.properties(ROOT_INTERFACE)
        self.assertEqual(root["Identity"], "Player")
        self.assertEqual(root["DesktopEntry"], "io.github.player.Player")
        self.assertTrue(os.path.exists(os.path.join(
            os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging",
            root["DesktopEntry"] + ".desktop")))
        self.assertTrue(root["CanRaise"])
        self.assertTrue(root["CanQuit"])
        self.assertFalse(root["HasTrackList"])
        self.assertEqual(root["SupportedUriSchemes"], ["file"])
        for mime_type in ("audio/x-wav", "audio/midi", "video/x-msvideo"):
            self.assertIn(mime_type, root["SupportedMimeTypes"])
        self.assertIn("player", playerctl(self.session, "--list-all").split())

        before = self.player_properties()
        self.assertEqual(before["PlaybackStatus"], "Stopped")
        self.assertEqual(before["Metadata"], {})
        self.assertEqual(before["Position"], 0)
        self.assert_buttons(before, play=False, pause=False, next_=False, previous=False)
        self.assertFalse(before["CanSeek"])
        self.assertTrue(before["CanControl"])
        self.assertEqual(before["Rate"], 1.0)

        # Every button is disabled: each method does nothing, and no box opens.
        # (playerctl, seeing CanPlay and the rest false, does not even ask.)
        asked = self.now()
        for method in ("Play", "PlayPause", "Next", "Previous", "Stop", "Pause"):
            self.client.call(PLAYER_INTERFACE, method)
        for command in ("play", "play-pause", "next", "previous", "stop"):
            playerctl(self.session, command, check=False)
        wait_seconds(1.0)
        self.assertEqual(self.recording.segments(start_s=asked), [], self.heard())
        self.assertEqual(self.player.open_boxes(), [])
        self.assertEqual(playerctl(self.session, "status"), "Stopped")

    def test_playerctl_pauses_resumes_steps_and_stops_what_it_hears(self):
        clicked = self.now()
        self.player.click_row(0)
        onset = self.recording.wait_for_sound(START_BOUND_S, after_s=clicked)
        self.wait_status("Playing")
        self.assertEqual(playerctl(self.session, "metadata", "--format",
                                   "{{xesam:title}}|{{xesam:url}}|{{mpris:length}}"),
                         f"a_440.wav|file://{self.path('a_440.wav')}|{int(TONE_SECONDS * US)}")
        playing = self.player_properties()
        # CanPlay holds while playing (MPRIS2: there is a file to play).
        self.assert_buttons(playing, play=True, pause=True, next_=True, previous=True)
        self.assertTrue(playing["Metadata"]["mpris:trackid"].startswith("/"), playing)
        wait_seconds(0.5)
        position = self.player_properties()["Position"]
        self.assertGreater(position, 0.3 * US)
        self.assertLess(position, TONE_SECONDS * US)

        # play-pause while playing pauses: the sound stops, the status follows.
        asked = self.now()
        playerctl(self.session, "play-pause")
        paused_at = self.recording.wait_for_silence(STOP_BOUND_S + 0.3, silence_s=0.3,
                                                    after_s=max(asked, onset))
        self.assertLess(paused_at - asked, STOP_BOUND_S, self.heard())
        self.wait_status("Paused")
        # CanPause holds while paused (MPRIS2: the file can be paused).
        self.assert_buttons(self.player_properties(), play=True, pause=True, next_=True,
                            previous=True)

        # play-pause while paused resumes the same file.
        asked = self.now()
        playerctl(self.session, "play-pause")
        resumed = self.recording.wait_for_sound(START_BOUND_S, after_s=asked)
        self.assertAlmostEqual(self.tone_after(resumed, settle_s=0.1), 440, delta=10,
                               msg=self.heard())
        self.wait_status("Playing")

        asked = self.now()
        playerctl(self.session, "next")
        self.assertAlmostEqual(self.tone_after(asked), 660, delta=12, msg=self.heard())
        self.assertEqual(playerctl(self.session, "metadata", "xesam:title"), "b_660.wav")

        asked = self.now()
        playerctl(self.session, "previous")
        self.assertAlmostEqual(self.tone_after(asked), 440, delta=10, msg=self.heard())
        self.assertEqual(playerctl(self.session, "metadata", "xesam:title"), "a_440.wav")

        asked = self.now()
        playerctl(self.session, "stop")
        stopped = self.recording.wait_for_silence(STOP_BOUND_S + 0.3, silence_s=0.3,
                                                  after_s=asked)
        self.assertLess(stopped - asked, STOP_BOUND_S, self.heard())
        self.wait_status("Stopped")
        self.assert_buttons(self.player_properties(), play=True, pause=False, next_=True,
                            previous=True)

        # The changes were signalled as they happened, in order.
        wait_seconds(0.3)
        statuses = [entry["changed"]["PlaybackStatus"] for entry in self.signals.entries()
                    if "PlaybackStatus" in entry.get("changed", {})]
        self.assertEqual(statuses, ["Playing", "Paused", "Playing", "Stopped"], statuses)
        titles = [entry["changed"]["Metadata"].get("xesam:title")
                  for entry in self.signals.entries() if "Metadata" in entry.get("changed", {})]
        # A file's length is known once the engine has opened it, after the
        # window shows the file: its metadata may change again with it.
        titles = [title for i, title in enumerate(titles) if i == 0 or titles[i - 1] != title]
        self.assertEqual(titles, ["a_440.wav", "b_660.wav", "a_440.wav"], titles)
        changes = [entry["changed"] for entry in self.signals.entries() if "changed" in entry]
        self.assertEqual([c["CanPause"] for c in changes if "CanPause" in c], [True, False])
        self.assertEqual([c["CanPlay"] for c in changes if "CanPlay" in c], [True])

    def test_next_onto_a_broken_file_shows_the_error_box(self):
        self.player.click_row(2)
        self.recording.wait_for_sound(START_BOUND_S + 1.0)
        playerctl(self.session, "next")
        box = self.player.error_box()
        # While the box is open the window takes no clicks, and no method either.
        asked = self.now()
        self.client.call(PLAYER_INTERFACE, "Previous")
        wait_seconds(1.0)
        self.assertEqual(self.recording.segments(start_s=asked), [], self.heard())
        text = self.player.error_text(box)
        self.player.close_box(box)
        self.assertIn("d_broken.wav", text)
        self.assertTrue(text.endswith("."), text)
        self.assertTrue(self.player.alive())
        # Back on the file before: the player goes on.
        asked = self.now()
        playerctl(self.session, "previous")
        self.assertAlmostEqual(self.tone_after(asked), 880, delta=15, msg=self.heard())

    def test_open_uri_plays_a_file_as_typing_its_path_does(self):
        with tempfile.TemporaryDirectory(prefix="player-e2e-mpris-other-") as other:
            target = os.path.join(other, "e_550.wav")
            media_files.write_tone_wav(target, [(550, TONE_SECONDS)])
            asked = self.now()
            playerctl(self.session, "open", f"file://{target}")
            self.assertAlmostEqual(self.tone_after(asked), 550, delta=12, msg=self.heard())
            self.assertEqual(playerctl(self.session, "metadata", "xesam:url"), f"file://{target}")

            # A path to nothing: the folder box's error, in the same box.
            missing = os.path.join(other, "missing.wav")
            playerctl(self.session, "open", f"file://{missing}")
            self.assertEqual(self.player.take_error_box(),
                             f'{missing}: No such file or directory.')
            # Another scheme is not played: its box says why.
            self.client.call(PLAYER_INTERFACE, "OpenUri", "http://example.invalid/a.wav")
            self.assertEqual(self.player.take_error_box(),
                             'http://example.invalid/a.wav: Only local files play.')
            self.assertEqual(playerctl(self.session, "metadata", "xesam:url"), f"file://{target}")

    def test_raise_brings_the_window_forward_and_quit_closes_it(self):
        env = self.player.env
        cover = self.session.run(["xmessage", "-geometry", "600x600+0+0", "cover"],
                                 name="xmessage")
        covering = x_window.find_window(env, "xmessage")
        self.assertEqual(top_of(env, self.player.window, covering), covering)
        self.client.call(ROOT_INTERFACE, "Raise")
        wait_until(lambda: top_of(env, self.player.window, covering) == self.player.window,
                   2.0, "the window above the cover")
        self.assertTrue(cover.alive())

        self.client.call(ROOT_INTERFACE, "Quit")
        self.assertEqual(self.player.program.wait(5), 0)


def top_of(env, *windows):
    """Of the given top-level windows, the one stacked highest."""
    listing = subprocess.run(["xwininfo", "-root", "-children"], env=env, capture_output=True,
                             text=True, timeout=10, check=True).stdout
    # xwininfo lists the children from the top of the stack down.
    for line in listing.splitlines():
        parts = line.split()
        if parts and parts[0].startswith("0x") and int(parts[0], 16) in windows:
            return int(parts[0], 16)
    return None


class SecondPlayerTest(unittest.TestCase):
    def test_a_second_player_takes_the_name_with_its_process_id(self):
        with tempfile.TemporaryDirectory(prefix="player-e2e-mpris-two-") as folder, \
                Session("mpris_second_player", bus=True) as session:
            media_files.write_tone_wav(os.path.join(folder, "a.wav"), [(440, 1.0)])
            first = PlayerWindow(session, folder)
            wait_for_name(session, MPRIS_NAME)
            second = session.run([build_path("player")], cwd=folder, name="player")
            instance = f"{MPRIS_NAME}.instance{second.pid}"
            wait_for_name(session, instance)
            client = Client(session)
            try:
                self.assertEqual(client.owner_pid(MPRIS_NAME), first.program.pid)
                self.assertEqual(client.owner_pid(instance), second.pid)
                for name in (MPRIS_NAME, instance):
                    self.assertEqual(client.properties(ROOT_INTERFACE, name=name)["Identity"],
                                     "Player")
            finally:
                client.close()
            self.assertEqual(set(playerctl(session, "--list-all").split()),
                             {"player", f"player.instance{second.pid}"})


class NoSessionBusTest(unittest.TestCase):
    def test_without_a_session_bus_the_player_plays_as_ever(self):
        rows = [("an address that leads nowhere", {}),
                ("no address at all", {"DBUS_SESSION_BUS_ADDRESS": None})]
        for label, env in rows:
            with self.subTest(label), \
                    tempfile.TemporaryDirectory(prefix="player-e2e-nobus-") as folder, \
                    Session("mpris_no_bus") as session:
                media_files.write_tone_wav(os.path.join(folder, "a.wav"), [(440, 1.0)])
                program = session.run([build_path("player")], cwd=folder, env=env, name="player")
                player = PlayerWindow.attach(session, program)
                recording = session.record()
                wait_seconds(0.5)
                clicked = recording.seconds_at(time.monotonic())
                player.click_row(0)
                onset = recording.wait_for_sound(START_BOUND_S, after_s=clicked)
                end = recording.wait_for_silence(3.0, silence_s=0.3, after_s=onset)
                self.assertAlmostEqual(end - onset, 1.0, delta=0.1)
                self.assertEqual(player.open_boxes(), [])
                self.assertTrue(player.alive())


if __name__ == "__main__":
    unittest.main(verbosity=2)
