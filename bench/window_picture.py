"""What part of a window shows, read from the X server (which keeps a frozen
window's last picture): how the benchmark sees that the list shows a folder
without asking the player anything."""

import ctypes
import ctypes.util
import hashlib
import os
import time

Z_PIXMAP = 2
ALL_PLANES = ctypes.c_ulong(-1).value


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, as far as the ones read here.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class WindowPicture:
    """Fingerprints of one rectangle of a window, on a connection of our own."""

    def __init__(self, env, window_id, x, y, width, height):
        self.window_id = window_id
        self.rect = (x, y, width, height)
        x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XGetImage.restype = ctypes.POINTER(XImage)
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XFree.argtypes = [ctypes.c_void_p]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._x11 = x11
        # XAUTHORITY is read by Xlib from the process environment.
        os.environ["XAUTHORITY"] = env["XAUTHORITY"]
        self._display = x11.XOpenDisplay(env["DISPLAY"].encode())
        if not self._display:
            raise RuntimeError(f"cannot open display {env['DISPLAY']}")

    def fingerprint(self):
        x, y, width, height = self.rect
        image = self._x11.XGetImage(self._display, self.window_id, x, y, width, height,
                                    ALL_PLANES, Z_PIXMAP)
        if not image:
            return None
        try:
            size = image.contents.bytes_per_line * image.contents.height
            return hashlib.sha1(ctypes.string_at(image.contents.data, size)).hexdigest()
        finally:
            self._x11.XFree(image.contents.data)
            self._x11.XFree(image)

    def wait_for(self, wanted, timeout_s, interval_s=0.01):
        """The moment (time.monotonic()) the rectangle first shows wanted, or None."""
        deadline = time.monotonic() + timeout_s
        while True:
            now = time.monotonic()
            if self.fingerprint() == wanted:
                return now
            if now >= deadline:
                return None
            time.sleep(interval_s)

    def steady(self, quiet_s=0.3, timeout_s=10.0, interval_s=0.02):
        """The fingerprint once it has not changed for quiet_s."""
        deadline = time.monotonic() + timeout_s
        last, since = self.fingerprint(), time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(interval_s)
            now = self.fingerprint()
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet_s:
                return last
        return last

    def close(self):
        if self._display:
            self._x11.XCloseDisplay(self._display)
            self._display = None
