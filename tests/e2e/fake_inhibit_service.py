"""A stand-in for the desktop's inhibit services on a private session bus:
the XDG desktop portal's Inhibit (org.freedesktop.portal.Desktop at
/org/freedesktop/portal/desktop, each inhibitor a Request object that Close
gives back) and/or org.freedesktop.ScreenSaver (Inhibit returns a cookie,
UnInhibit gives it back). Every call is written to the log as one JSON line
with its time.monotonic(), so a test can set it against the recorded sound.

    fake_inhibit_service.py LOG --portal --screensaver
"""

import argparse
import itertools
import json
import os
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bus_values import plain  # noqa: E402

PORTAL_NAME = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
SCREENSAVER_NAME = "org.freedesktop.ScreenSaver"
SCREENSAVER_PATH = "/org/freedesktop/ScreenSaver"


class Log:
    def __init__(self, path):
        self.out = open(path, "a", buffering=1)

    def write(self, call, **fields):
        self.out.write(json.dumps({"t": time.monotonic(), "call": call, **fields}) + "\n")


class Request(dbus.service.Object):
    def __init__(self, bus, path, log):
        super().__init__(bus, path)
        self.path = path
        self.log = log

    @dbus.service.method("org.freedesktop.portal.Request", in_signature="", out_signature="")
    def Close(self):
        self.log.write("portal.Close", handle=self.path)
        self.remove_from_connection()


class Portal(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, PORTAL_PATH)
        self.bus = bus
        self.log = log
        self.numbers = itertools.count(1)

    @dbus.service.method("org.freedesktop.portal.Inhibit", in_signature="sua{sv}",
                         out_signature="o", sender_keyword="sender")
    def Inhibit(self, window, flags, options, sender=None):
        caller = sender.lstrip(":").replace(".", "_")
        path = f"{PORTAL_PATH}/request/{caller}/inhibit{next(self.numbers)}"
        Request(self.bus, path, self.log)
        self.log.write("portal.Inhibit", window=str(window), flags=int(flags),
                       options=plain(options), handle=path, sender=str(sender))
        return dbus.ObjectPath(path)


class ScreenSaver(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, SCREENSAVER_PATH)
        self.log = log
        self.cookies = itertools.count(41)

    @dbus.service.method(SCREENSAVER_NAME, in_signature="ss", out_signature="u",
                         sender_keyword="sender")
    def Inhibit(self, application, reason, sender=None):
        cookie = next(self.cookies)
        self.log.write("screensaver.Inhibit", application=str(application), reason=str(reason),
                       cookie=cookie, sender=str(sender))
        return dbus.UInt32(cookie)

    @dbus.service.method(SCREENSAVER_NAME, in_signature="u", out_signature="")
    def UnInhibit(self, cookie):
        self.log.write("screensaver.UnInhibit", cookie=int(cookie))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("log")
    parser.add_argument("--portal", action="store_true")
    parser.add_argument("--screensaver", action="store_true")
    args = parser.parse_args()
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    log = Log(args.log)
    keep = []
    if args.portal:
        keep.append(Portal(bus, log))
        keep.append(dbus.service.BusName(PORTAL_NAME, bus, do_not_queue=True))
    if args.screensaver:
        keep.append(ScreenSaver(bus, log))
        keep.append(dbus.service.BusName(SCREENSAVER_NAME, bus, do_not_queue=True))
    log.write("ready")
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
