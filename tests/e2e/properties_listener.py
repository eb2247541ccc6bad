"""Writes every PropertiesChanged signal of /org/mpris/MediaPlayer2 on the
session bus to the log, one JSON line each with its time.monotonic().

    properties_listener.py LOG
"""

import json
import os
import sys
import time

import dbus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bus_values import plain  # noqa: E402


def main():
    out = open(sys.argv[1], "a", buffering=1)
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()

    def changed(interface, properties, invalidated, sender=None):
        out.write(json.dumps({"t": time.monotonic(), "interface": str(interface),
                              "changed": plain(properties), "invalidated": plain(invalidated),
                              "sender": str(sender)}) + "\n")
    bus.add_signal_receiver(changed, signal_name="PropertiesChanged",
                            dbus_interface="org.freedesktop.DBus.Properties",
                            path="/org/mpris/MediaPlayer2", sender_keyword="sender")
    out.write(json.dumps({"t": time.monotonic(), "ready": True}) + "\n")
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
