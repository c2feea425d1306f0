#!/usr/bin/python3
"""A stand-in for the desktop's notification service on a private session bus: every Notify call becomes one JSON
line in the file named by the first argument. Once the name is owned, the second argument's file is created.

Run with Debian's /usr/bin/python3, which has the dbus and gi modules."""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

IFACE = "org.freedesktop.Notifications"


def plain(value):
    """A D-Bus value as JSON can hold it; byte arrays (the icon_data picture) are given by their length."""
    if isinstance(value, dbus.ByteArray) or isinstance(value, bytes):
        return {"bytes": len(value)}
    if isinstance(value, (dbus.Array, list, dbus.Struct, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Boolean, bool)):
        return bool(value)
    if isinstance(value, (int, dbus.Byte)):
        return int(value)
    return str(value)


class Notifications(dbus.service.Object):
    def __init__(self, bus, out_path):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.out_path = out_path
        self.last_id = 0

    @dbus.service.method(IFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout):
        self.last_id += 1
        record = {"app_name": str(app_name), "replaces_id": int(replaces_id), "app_icon": str(app_icon),
                  "summary": str(summary), "body": str(body), "actions": plain(actions), "hints": plain(hints),
                  "expire_timeout": int(expire_timeout), "id": self.last_id}
        with open(self.out_path, "a") as f:
            f.write(json.dumps(record) + "\n")
        return self.last_id

    @dbus.service.method(IFACE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["body", "actions"]

    @dbus.service.method(IFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("corvane-test-notifications", "Corvane", "1.0", "1.2")

    @dbus.service.method(IFACE, in_signature="u", out_signature="")
    def CloseNotification(self, notification_id):
        pass


def main():
    out_path, ready_path = sys.argv[1], sys.argv[2]
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    # The name is owned for as long as this object lives.
    name = dbus.service.BusName(IFACE, bus)
    Notifications(bus, out_path)
    open(ready_path, "w").close()
    GLib.MainLoop().run()
    del name


if __name__ == "__main__":
    main()
