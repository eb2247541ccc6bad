"""The base of every end-to-end test: media folders and private sessions of
the test's own, removed after it in the right order, and the player's window
kept as a screenshot named after the test."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import Session  # noqa: E402
from player_window import PlayerWindow  # noqa: E402


class PlayerTest(unittest.TestCase):
    """Cleanups run last first: the window's screenshot is taken, then the
    session ends (its programs stop), then the folders go."""

    def media_folder(self, name):
        """A new empty folder for the test's files; its path."""
        folder = tempfile.TemporaryDirectory(prefix=f"player-e2e-{name}-")
        self.addCleanup(folder.cleanup)
        return folder.name

    def open_session(self, name=None, **options):
        """A private display and sound server (and a session bus with
        bus=True), named after the test unless named; Session's options."""
        session = Session(name or self._testMethodName, **options).__enter__()
        self.addCleanup(session.close)
        self.session = session
        return session

    def start_player(self, folder, record=True, session=None):
        """The player started in folder under the last session opened (or the
        one given), and a recording of its sound when asked; the window is
        kept as a screenshot."""
        self.player = self._kept(PlayerWindow(session or self.session, folder))
        if record:
            self.recording = self.session.record()
        return self.player

    def attach_player(self, program):
        """The window of a player the test started itself under the last
        session opened (with an environment of its own, say), kept as a
        screenshot."""
        self.player = self._kept(PlayerWindow.attach(self.session, program))
        return self.player

    # The same for tests of one class that share a folder, a session and a
    # player, set up once in setUpClass and gone after the class's last test.
    @classmethod
    def class_media_folder(cls, name):
        folder = tempfile.TemporaryDirectory(prefix=f"player-e2e-{name}-")
        cls.addClassCleanup(folder.cleanup)
        return folder.name

    @classmethod
    def open_class_session(cls, name, **options):
        session = Session(name, **options).__enter__()
        cls.addClassCleanup(session.close)
        cls.session = session
        return session

    @classmethod
    def start_class_player(cls, folder, record=True):
        player, shot = PlayerWindow(cls.session, folder), f"{cls.__name__}.png"
        cls.addClassCleanup(lambda: player.alive() and player.keep_screenshot(shot))
        cls.player = player
        if record:
            cls.recording = cls.session.record()
        return player

    def _kept(self, player):
        shot = f"{self._testMethodName}.png"
        self.addCleanup(lambda: player.alive() and player.keep_screenshot(shot))
        return player
