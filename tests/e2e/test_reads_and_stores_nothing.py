"""The player takes only a file to play from its command line and stores
nothing: Qt's own options (with their values) do not change its window nor
name a file, and its folder picker, which has no title, leaves no file in the
user's home or configuration folder."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import x_window  # noqa: E402
from harness import build_path  # noqa: E402
from player_test import PlayerTest  # noqa: E402
from player_window import CLIENT_SIZE, PlayerWindow  # noqa: E402

STORED_POSITION = (292, 144)
BROWSE_BUTTON = (95, 34)


def files_under(folder):
    return sorted(os.path.relpath(os.path.join(root, name), folder)
                  for root, _, names in os.walk(folder) for name in names)


class ReadsAndStoresNothingTest(PlayerTest):
    def setUp(self):
        self.folder = self.media_folder("nothing")
        self.home = os.path.join(self.folder, "home")
        os.makedirs(os.path.join(self.home, "Desktop"))
        self.open_session("reads_and_stores_nothing", sound=False)

    def start(self, *arguments):
        # GStreamer keeps its plugin registry in the cache folder, which is no
        # setting of the player's: it goes outside the home that is watched.
        env = {"HOME": self.home, "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
               "XDG_CACHE_HOME": os.path.join(self.folder, "cache")}
        program = self.session.run([build_path("player"), *arguments], cwd=self.home, env=env,
                                   name="player")
        return PlayerWindow.attach(self.session, program)

    def test_qt_options_on_the_command_line_change_nothing(self):
        player = self.start("-geometry", "320x240+5+5", "-reverse", "-style", "windows")
        geometry = player.geometry()
        self.assertEqual((geometry.x, geometry.y), STORED_POSITION)
        self.assertEqual((geometry.width, geometry.height), CLIENT_SIZE)
        self.assertTrue(player.alive())
        self.assertEqual(player.open_boxes(), [])

    def test_the_folder_picker_has_no_title_and_leaves_no_file(self):
        player = self.start()
        titles = []
        for key in ("Escape", "Return"):  # cancelled, then confirmed
            x_window.click(player.env, player.window, *BROWSE_BUTTON)
            picker = player.picker()
            titles.append(x_window.title_of(player.env, picker) or "")
            x_window.keys(player.env, picker, key)
            x_window.wait_window_gone(player.env, picker, timeout_s=5)
        self.assertTrue(player.alive())
        self.assertEqual(files_under(self.home), [])
        self.assertEqual(titles, ["", ""])


if __name__ == "__main__":
    unittest.main(verbosity=2)
