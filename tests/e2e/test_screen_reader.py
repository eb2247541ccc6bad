"""What the Orca screen reader says while a keyboard user drives the player:
Orca itself on the session's accessibility bus, its speech read from its
debug log (each "SPEECH OUTPUT" line is what it would say; no synthesiser
is needed). Orca speaks where the focus truly is, the entry chosen in the
filter, and nothing of the list while the run moves on elsewhere."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import media_files  # noqa: E402
import x_window  # noqa: E402
from accessibility_bus import AccessibilityBus  # noqa: E402
from harness import build_path  # noqa: E402
from orca_speech import Orca, one_orca_at_a_time  # noqa: E402
from player_test import PlayerTest  # noqa: E402
from player_window import wait_seconds  # noqa: E402


class ScreenReaderTest(PlayerTest):
    def setUp(self):
        # Taken first, so it is given back last.
        one_orca_at_a_time(self)
        folder = self.media_folder("orca")
        # c.wav plays on to the end of the test: Orca writes its log in
        # blocks, and the gauge's changes keep it writing.
        for name, hz, seconds in (("a.wav", 440, 1.2), ("b.wav", 550, 1.2), ("c.wav", 660, 20)):
            media_files.write_tone_wav(os.path.join(folder, name), [(hz, seconds)])
        self.open_session("screen_reader", bus=True)
        bus = AccessibilityBus(self.session)
        program = self.session.run([build_path("player")], cwd=folder,
                                   env=bus.player_env(), name="player")
        self.attach_player(program)

    def test_orca_says_where_the_focus_is_and_what_was_chosen(self):
        player = self.player
        x_window.focus(player.env, player.window)
        orca = Orca(self.session)
        # The window is a window to Orca: it says so when it starts, and
        # nothing of the filter box's closed popup.
        orca.wait_for_speech("Player frame")
        self.assertFalse([line for line in orca.spoken() if "combo" in line or "All sound" in line],
                         orca.spoken())

        at = orca.mark()
        player.keys("Down")
        orca.wait_for_speech("a.wav", since=at)

        at = orca.mark()
        player.keys("shift+Tab")
        orca.wait_for_speech("Folder text", since=at)
        # The run moves on to b.wav and c.wav; the focus stays in the folder
        # box, and Orca says nothing of the list.
        moved = orca.mark()
        orca.wait_for_event(r"state-changed:selected for \[list item \| c\.wav\] .*\(1, ", since=moved)
        wait_seconds(1.0)  # Orca's lag behind an event
        said = orca.spoken(moved)
        self.assertFalse([line for line in said if "wav" in line or "Files" in line], said)

        # The filter box, and the entry Down chooses there.
        at = orca.mark()
        player.keys("shift+Tab")
        orca.wait_for_speech("combo box", since=at)
        at = orca.mark()
        player.keys("Down")
        orca.wait_for_speech("WAV", since=at)
        self.assertTrue(player.alive())


if __name__ == "__main__":
    unittest.main(verbosity=2)
