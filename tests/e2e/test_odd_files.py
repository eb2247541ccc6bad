"""Odd files and paths through the real program: each is clicked in the list
or typed into the folder box, and either plays or gives a box "Player" that
names the file and says why; a file or folder that goes after it was listed
leaves the list, so the click finds nothing to play and no box opens. Either
way the program goes on and still plays a good file afterwards."""

import errno
import os
import shutil
import socket
import sys
import time
import unittest
from dataclasses import dataclass
from typing import Callable, Optional

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import media_files  # noqa: E402
from player_test import PlayerTest  # noqa: E402
from player_window import wait_seconds  # noqa: E402

# Generous "at once" bounds; a hang or a blocked open shows as never.
START_BOUND_S = 2.0
BOX_BOUND_S = 5.0
ODD_TONE_HZ = 660
ODD_TONE_S = 0.4
GOOD_TONES = {"g1.wav": 440, "g2.wav": 550}
GOOD_TONE_S = 0.3
NAME_MAX = 255
LONG_PATH_CHARS = 4000
PATH_MAX = os.pathconf("/", "PC_PATH_MAX")

CLICK = "clicked in the list"  # the list is moved to the file's folder, then row 0 is clicked
TYPE = "typed into the folder box"
PLAYS = None  # an outcome: the odd tone is heard
GOES = "gone from the list"  # an outcome: the row went, the click plays nothing
# The list takes a change of its folder within this (about 0.1 s).
FOLLOW_BOUND_S = 1.0


def write_odd_tone(path):
    media_files.write_tone_wav(path, [(ODD_TONE_HZ, ODD_TONE_S)])
    return path


def make_fifo(folder, name="x.wav"):
    path = os.path.join(folder, name)
    os.mkfifo(path)
    return path


def make_socket(folder, name="x.wav"):
    path = os.path.join(folder, name)
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    listener.close()  # the socket's file stays
    return path


def make_media_named_folder(folder, name="x.wav"):
    inside = os.path.join(folder, name)
    os.mkdir(inside)
    return write_odd_tone(os.path.join(inside, "inside.wav"))


def make_unreadable(folder):
    path = write_odd_tone(os.path.join(folder, "locked.wav"))
    os.chmod(path, 0)
    return path


def make_plain(name):
    # Names are made from bytes: os.fsdecode keeps stray bytes as surrogate
    # escapes, which open() turns back into the same bytes.
    return lambda folder: write_odd_tone(os.path.join(folder, os.fsdecode(name)))


def make_link_loop(folder, name="loop.wav"):
    path = os.path.join(folder, name)
    os.symlink(name, path)
    return path


def make_long_path(total_chars):
    """A file whose absolute path is total_chars long, under folders of up to
    200 characters each (a name may not pass 255 bytes)."""
    def make(folder):
        name_chars = 100
        path = folder
        while len(path) + 1 + 200 + 1 + name_chars < total_chars:
            path = os.path.join(path, "d" * 200)
        rest = total_chars - len(path) - 1 - name_chars - 1
        if rest > 0:
            path = os.path.join(path, "e" * rest)
        os.makedirs(path)
        target = os.path.join(path, "f" * (name_chars - 4) + ".wav")
        assert len(target) == total_chars, len(target)
        return write_odd_tone(target)
    return make


def make_past_path_max(folder):
    # Nothing of it exists: the system refuses a path this long before looking.
    return os.path.join(folder, *(["p" * 250] * (PATH_MAX // 250 + 1)), "x.wav")


def delete_file(path):
    os.unlink(path)


def delete_folder(path):
    shutil.rmtree(os.path.dirname(path))


def rename_folder(path):
    folder = os.path.dirname(path)
    os.rename(folder, folder + "-renamed")


@dataclass
class Case:
    title: str
    make: Callable  # builds the thing in an empty folder of its own; returns its path
    reach: str  # CLICK or TYPE
    reason: Optional[str]  # the reason the box must give, or PLAYS
    after_listing: Optional[Callable] = None  # done to the path once the list shows it
    skip_if: Optional[Callable[[], Optional[str]]] = None


def root_ignores_permissions():
    return ("root reads any file whatever its permissions; run as a user to check this row"
            if os.geteuid() == 0 else None)


CASES = [
    Case("a FIFO named like a media file", make_fifo, TYPE, "not a regular file"),
    Case("a socket named like a media file", make_socket, TYPE, "not a regular file"),
    # A folder typed into the folder box is where the list goes; what it holds plays.
    Case("a folder named like a media file", make_media_named_folder, CLICK, PLAYS),
    Case("a file without read permission", make_unreadable, CLICK, os.strerror(errno.EACCES),
         skip_if=root_ignores_permissions),
    Case("a file deleted after it was listed", make_plain("gone.wav"), CLICK, GOES,
         after_listing=delete_file),
    Case("the listed folder deleted while shown", make_plain("in_gone_folder.wav"), CLICK, GOES,
         after_listing=delete_folder),
    Case("the listed folder renamed while shown", make_plain("in_moved_folder.wav"), CLICK, GOES,
         after_listing=rename_folder),
    Case("a name of 255 bytes", make_plain("n" * (NAME_MAX - 4) + ".wav"), CLICK, PLAYS),
    Case("a name with a newline", make_plain("new\nline.wav"), CLICK, PLAYS),
    Case("a name that is not valid UTF-8", make_plain(b"caf\xe9.wav"), CLICK, PLAYS),
    Case("a link loop", make_link_loop, TYPE, os.strerror(errno.ELOOP)),
    Case(f"a path of {LONG_PATH_CHARS} characters", make_long_path(LONG_PATH_CHARS), TYPE, PLAYS),
    Case("a path longer than the system allows", make_past_path_max, TYPE,
         os.strerror(errno.ENAMETOOLONG)),
]


class OddFilesTest(PlayerTest):
    @classmethod
    def setUpClass(cls):
        cls.root = cls.class_media_folder("odd")
        # Each good file alone in its folder, so the run stops after it.
        cls.good_paths = {}
        for name, frequency in GOOD_TONES.items():
            folder = os.path.join(cls.root, "good_" + name)
            os.mkdir(folder)
            cls.good_paths[name] = media_files.write_tone_wav(os.path.join(folder, name),
                                                              [(frequency, GOOD_TONE_S)])
        cls.next_good = "g1.wav"
        cls.open_class_session("odd_files")
        cls.start_class_player(os.path.dirname(cls.good_paths["g2.wav"]))

    def now(self):
        return self.recording.seconds_at(time.monotonic())

    def heard(self, since):
        return self.recording.describe(self.recording.segments(start_s=since))

    def expect_tone(self, since, frequency, seconds, what):
        """The tone is heard at once after since, whole."""
        onset = self.recording.wait_for_sound(START_BOUND_S, after_s=since)
        end = self.recording.wait_for_silence(seconds + 3, silence_s=0.2, after_s=onset)
        tones = self.recording.tone_sequence(self.recording.segments(start_s=since,
                                                                     end_s=end + 0.05))
        self.assertEqual(len(tones), 1, f"{what}\n{self.heard(since)}")
        self.assertAlmostEqual(tones[0].frequency_hz, frequency, delta=frequency * 0.02,
                               msg=f"{what}\n{self.heard(since)}")
        self.assertGreater(tones[0].duration_s, seconds - 0.05, f"{what}\n{self.heard(since)}")

    def expect_box(self, reason, path):
        box = self.player.error_box(timeout_s=BOX_BOUND_S)
        try:
            self.assertEqual(self.player.open_boxes(), [box], "more than one box is open")
            text = self.player.error_text(box)
        finally:
            self.player.close_box(box)
        self.assertIn(os.path.basename((path)), text, "the message names the file")
        self.assertIn(reason, text, "the message gives the reason")
        self.assertTrue(text.endswith("."), text)

    def expect_still_working(self):
        """Alive, no box left open, and a good file typed into the folder box plays."""
        self.assertTrue(self.player.alive(), self.player.program.log_tail())
        self.assertEqual(self.player.open_boxes(), [])
        # Typing the selected file's path changes nothing, so the two good
        # files take turns.
        name = self.next_good
        type(self).next_good = "g2.wav" if name == "g1.wav" else "g1.wav"
        since = self.now()
        self.player.enter_in_folder_box(self.good_paths[name])
        self.expect_tone(since, GOOD_TONES[name], GOOD_TONE_S, f"the good file {name} afterwards")
        # The run ended on the last entry with the gauge full: moving the list
        # on would go on with the new folder's first file by itself. Stop
        # empties the gauge, so the next case's click is what plays.
        self.player.click_button("Stop")

    def close_boxes_left_by_a_failed_case(self):
        for box in self.player.open_boxes():
            self.player.close_box(box)

    def test_odd_files_and_paths(self):
        for number, case in enumerate(CASES):
            with self.subTest(case.title, reach=case.reach):
                reason = case.skip_if() if case.skip_if else None
                if reason:
                    self.skipTest(reason)
                self.close_boxes_left_by_a_failed_case()
                case_folder = os.path.join(self.root, f"case{number:02d}")
                os.mkdir(case_folder)
                path = case.make(case_folder)
                since = self.now()
                if case.reach == TYPE:
                    self.player.enter_in_folder_box((path))
                else:
                    self.player.enter_in_folder_box((os.path.dirname(path)))
                    wait_seconds(0.3)  # the user looks at the list
                    if case.after_listing:
                        case.after_listing(path)
                    if case.reason == GOES:
                        wait_seconds(FOLLOW_BOUND_S)  # the user looks at the list again
                    since = self.now()
                    self.player.click_row(0)
                if case.reason is PLAYS:
                    self.expect_tone(since, ODD_TONE_HZ, ODD_TONE_S, case.title)
                elif case.reason == GOES:
                    # Nothing to click: no box, and the good file typed next is
                    # the only sound (expect_still_working).
                    pass
                else:
                    self.expect_box(case.reason, path)
                self.expect_still_working()

    def test_fifos_sockets_folders_links_and_hidden_names_are_not_listed(self):
        folder = os.path.join(self.root, "not_regular")
        os.mkdir(folder)
        make_fifo(folder, "fifo.wav")
        make_socket(folder, "socket.wav")
        make_media_named_folder(folder, "folder.wav")
        make_link_loop(folder, "loop.wav")
        with open(os.path.join(folder, ".hidden.wav"), "wb") as hidden:
            hidden.write(b"not sound")  # a box, were it listed and clicked
        # Sorted after every other name: row 0 is this file only when none of
        # the others is listed.
        write_odd_tone(os.path.join(folder, "zz_regular.wav"))
        self.player.enter_in_folder_box(folder)
        wait_seconds(0.3)
        since = self.now()
        self.player.click_row(0)
        self.expect_tone(since, ODD_TONE_HZ, ODD_TONE_S, "row 0, the only regular file")
        self.assertEqual(self.player.open_boxes(), [])
        self.expect_still_working()


if __name__ == "__main__":
    unittest.main(verbosity=2)
