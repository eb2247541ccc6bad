"""Large screens: at 150 % and 200 % (QT_SCALE_FACTOR) the window is scaled
whole, and each glyph is drawn from its pixels at the nearest whole multiple,
nearest neighbour: the 200 % picture of every glyph is the 100 % picture with
each pixel made a 2 x 2 block, and at 150 % the glyphs are drawn at 2 too."""

import os
import subprocess
import sys
import unittest

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import media_files  # noqa: E402
from harness import Session, build_path  # noqa: E402
from player_test import PlayerTest  # noqa: E402
from player_window import BUTTON_CENTRES, CLIENT_SIZE, PlayerWindow  # noqa: E402
from processes import wait_until  # noqa: E402

BUTTON_LEFTS = {"Pause": 0, "Play": 24, "Stop": 48, "Back": 72, "Next": 96}
BUTTON_SIZE = 25
# Black pixels of each glyph, as its picture is drawn.
GLYPH_PIXELS = {"Pause": 36, "Play": 30, "Stop": 36, "Back": 49, "Next": 49}
# The file list's first row: its glyph sits left of the name.
LIST_GLYPH_BOX = (0, 46, 22, 62)
SCALES = (1, 1.5, 2)


def read_picture(path):
    """A screenshot as an array of shape (height, width, 3)."""
    ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True,
                         check=True, timeout=30).stdout
    magic, width, height, maxval, pixels = ppm.split(maxsplit=4)
    assert magic == b"P6" and maxval == b"255", magic
    return np.frombuffer(pixels, dtype=np.uint8).reshape(int(height), int(width), 3)


def drawn_picture(player, scale):
    """The window's picture once it is drawn whole: its list shows the first
    row's glyph, and the next look finds every pixel as it was."""
    black = np.array([0, 0, 0], dtype=np.uint8)
    looks = []

    def settled():
        looks.append(read_picture(player.screenshot(f"window-{scale}.png")))
        last = looks[-1]
        listed = mask_of(last, scaled_box(LIST_GLYPH_BOX, scale), black).any()
        return listed and len(looks) > 1 and np.array_equal(looks[-2], last)
    wait_until(settled, 10, f"the window drawn whole at {scale}", interval_s=0.05)
    return looks[-1]


def mask_of(picture, box, colour):
    """Where inside box (left, top, right, bottom; window pixels) the colour is."""
    left, top, right, bottom = box
    region = picture[top:bottom, left:right]
    return np.all(region == colour, axis=2)


def darkest(picture, box):
    left, top, right, bottom = box
    region = picture[top:bottom, left:right].reshape(-1, 3)
    return region[np.argmin(region.astype(int).sum(axis=1))]


def blocks(mask, multiple):
    return np.kron(mask, np.ones((multiple, multiple), dtype=bool))


def scaled_box(box, scale):
    return tuple(int(round(v * scale)) for v in box)


class HiDpiTest(PlayerTest):
    @classmethod
    def setUpClass(cls):
        folder = cls.class_media_folder("hidpi")
        media_files.write_tone_wav(os.path.join(folder, "a.wav"), [(440, 0.5)])
        cls.pictures = {}
        cls.sizes = {}
        for scale in SCALES:
            with Session(f"hidpi_{scale}", sound=False) as session:
                program = session.run([build_path("player")], cwd=folder,
                                      env={"QT_SCALE_FACTOR": str(scale)}, name="player")
                player = PlayerWindow.attach(session, program)
                cls.pictures[scale] = drawn_picture(player, scale)
                geometry = player.geometry()
                cls.sizes[scale] = (geometry.width, geometry.height)

    def test_the_window_is_scaled_whole(self):
        width, height = CLIENT_SIZE
        for scale in SCALES:
            with self.subTest(scale=scale):
                self.assertEqual(self.sizes[scale],
                                 (int(width * scale + 0.5), int(height * scale + 0.5)))
                self.assertEqual(self.pictures[scale].shape[:2][::-1], self.sizes[scale])

    def glyph_at_100(self, name):
        left = BUTTON_LEFTS[name]
        box = (left + 2, 2, left + BUTTON_SIZE - 2, BUTTON_SIZE - 2)
        colour = darkest(self.pictures[1], box)
        mask = mask_of(self.pictures[1], box, colour)
        return box, colour, mask

    def test_each_button_glyph_at_200_is_its_100_picture_in_2x2_blocks(self):
        for name in BUTTON_LEFTS:
            with self.subTest(name):
                box, colour, mask = self.glyph_at_100(name)
                self.assertEqual(int(mask.sum()), GLYPH_PIXELS[name], (name, colour))
                at_200 = mask_of(self.pictures[2], scaled_box(box, 2), colour)
                np.testing.assert_array_equal(at_200, blocks(mask, 2), err_msg=name)

    def test_the_list_glyph_at_200_is_its_100_picture_in_2x2_blocks(self):
        black = np.array([0, 0, 0], dtype=np.uint8)
        mask = mask_of(self.pictures[1], LIST_GLYPH_BOX, black)
        self.assertGreater(int(mask.sum()), 20)
        at_200 = mask_of(self.pictures[2], scaled_box(LIST_GLYPH_BOX, 2), black)
        np.testing.assert_array_equal(at_200, blocks(mask, 2))

    def test_at_150_each_button_glyph_is_drawn_in_2x2_blocks(self):
        for name in BUTTON_LEFTS:
            with self.subTest(name):
                box, colour, mask = self.glyph_at_100(name)
                left, top, right, bottom = scaled_box(box, 1.5)
                around = (max(0, left - 4), max(0, top - 4), right + 4, bottom + 4)
                at_150 = mask_of(self.pictures[1.5], around, colour)
                rows, columns = np.nonzero(at_150)
                self.assertGreater(len(rows), 0, name)
                found = at_150[rows.min():rows.max() + 1, columns.min():columns.max() + 1]
                ys, xs = np.nonzero(mask)
                expected = blocks(mask[ys.min():ys.max() + 1, xs.min():xs.max() + 1], 2)
                np.testing.assert_array_equal(found, expected, err_msg=name)


if __name__ == "__main__":
    unittest.main(verbosity=2)
