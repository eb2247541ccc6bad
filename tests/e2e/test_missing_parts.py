"""Parts of the desktop that may be missing when the player runs: no sound
server and no sound device (a clear message, and sound once a server is
there, at the next open), and no display for a video's picture."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import media_files  # noqa: E402
from harness import SoundServer, build_path  # noqa: E402
from media_files import write_avi  # noqa: E402
from player_test import PlayerTest  # noqa: E402


def has_sound_device():
    return os.path.isdir("/dev/snd") and any(name.startswith("pcm") for name in os.listdir("/dev/snd"))


class MissingPartsTest(PlayerTest):
    @unittest.skipIf(has_sound_device(), "this machine has a sound device the player would use")
    def test_no_sound_server_gives_a_clear_message_then_plays_once_one_is_there(self):
        folder = self.media_folder("nosound")
        session = self.open_session("missing_sound_server", sound=False)
        media_files.write_tone_wav(os.path.join(folder, "a.wav"), [(440, 3.0)])
        media_files.write_tone_wav(os.path.join(folder, "b.wav"), [(660, 3.0)])
        # The server comes later at the place the player is told of now.
        runtime = os.path.join(session.private_dir, "pulse-runtime")
        no_autospawn = os.path.join(folder, "client.conf")
        with open(no_autospawn, "w") as conf:
            conf.write("autospawn = no\n")
        player_env = {"PULSE_SERVER": f"unix:{runtime}/native", "XDG_RUNTIME_DIR": runtime,
                      "PULSE_CLIENTCONFIG": no_autospawn}
        program = session.run([build_path("player")], cwd=folder, env=player_env,
                              name="player")
        player = self.attach_player(program)

        player.click_row(0)
        text = player.take_error_box()
        self.assertIn("No sound output is available", text)
        self.assertTrue(text.endswith("."), text)
        self.assertTrue(player.alive())

        session.sound = SoundServer(session.private_dir, session.artifacts)
        recording = session.record()
        clicked = recording.seconds_at(time.monotonic())
        player.click_row(1)
        recording.wait_for_tone(660, 3.0, after_s=clicked, tolerance_hz=12)
        tones = recording.tone_sequence(recording.segments(start_s=clicked))
        self.assertTrue(tones and abs(tones[0].frequency_hz - 660) < 12,
                        recording.describe(recording.segments(start_s=clicked)))

    def test_a_video_with_no_display_plays_its_sound_and_nothing_crashes(self):
        folder = self.media_folder("nodisplay")
        session = self.open_session("missing_display", display=False)
        clip = os.path.join(folder, "clip.avi")
        write_avi(clip, 1.5, 550)
        recording = session.record()
        started = recording.seconds_at(time.monotonic())
        driver = session.run([build_path("tests", "tools", "device_driver"), clip], cwd=folder)
        code = driver.wait(30)
        recording.stop()
        output = driver.output()
        # A signal would show as a negative code: the process must end by itself.
        self.assertGreaterEqual(code, 0, output)
        if code == 0:
            segments = recording.segments(start_s=started)
            heard = sum(segment.duration_s for segment in segments)
            self.assertGreater(heard, 1.2, recording.describe(segments))
        else:
            self.assertTrue(output.strip(), "failed without a message")


if __name__ == "__main__":
    unittest.main(verbosity=2)
