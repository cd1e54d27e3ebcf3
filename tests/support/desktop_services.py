#!/usr/bin/python3
"""Stand-ins for a desktop's session services on a private bus: a notification server that records
every call, and a StatusNotifier watcher with its host. Each one also answers on the interface
example.kestrelon.TestControl, through which a test reads what was recorded and plays the user.

    desktop_services.py notifications|watcher|hung-watcher ADDRESS

Prints "ready" once its names are owned, and runs until it is killed."""

import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

CONTROL = "example.kestrelon.TestControl"


def plain(value):
    """A D-Bus value as plain JSON data."""
    if isinstance(value, (dbus.Boolean, bool)):
        return bool(value)
    if isinstance(value, (dbus.Byte, dbus.Int16, dbus.Int32, dbus.Int64, dbus.UInt16, dbus.UInt32,
                          dbus.UInt64, int)):
        return int(value)
    if isinstance(value, (dbus.Double, float)):
        return float(value)
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    return str(value)


class Notifications(dbus.service.Object):
    IFACE = "org.freedesktop.Notifications"

    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.calls = []
        self.next_id = 1

    @dbus.service.method(IFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout):
        nid = int(replaces_id) or self.next_id
        if not replaces_id:
            self.next_id += 1
        self.calls.append({"method": "Notify", "id": nid, "app_name": str(app_name),
                           "replaces_id": int(replaces_id), "app_icon": str(app_icon),
                           "summary": str(summary), "body": str(body), "actions": plain(actions),
                           "hints": plain(hints), "timeout": int(timeout)})
        return dbus.UInt32(nid)

    @dbus.service.method(IFACE, in_signature="u", out_signature="")
    def CloseNotification(self, nid):
        self.calls.append({"method": "CloseNotification", "id": int(nid)})
        self.NotificationClosed(nid, dbus.UInt32(3))

    @dbus.service.method(IFACE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["actions", "body", "body-markup", "persistence"]

    @dbus.service.method(IFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("recorder", "tests", "1", "1.2")

    @dbus.service.signal(IFACE, signature="us")
    def ActionInvoked(self, nid, key):
        pass

    @dbus.service.signal(IFACE, signature="uu")
    def NotificationClosed(self, nid, reason):
        pass

    @dbus.service.method(CONTROL, in_signature="", out_signature="s")
    def Recorded(self):
        return json.dumps(self.calls)

    @dbus.service.method(CONTROL, in_signature="us", out_signature="")
    def Invoke(self, nid, key):
        # A server closes a notification whose action the user chose.
        self.ActionInvoked(dbus.UInt32(nid), key)
        self.NotificationClosed(dbus.UInt32(nid), dbus.UInt32(2))


class Watcher(dbus.service.Object):
    IFACE = "org.kde.StatusNotifierWatcher"

    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.items = []

    @dbus.service.method(IFACE, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # An item names its bus name or its object path; the path goes with the caller's name.
        name = str(service)
        if name.startswith("/"):
            name = str(sender) + name
        self.items.append(name)
        self.StatusNotifierItemRegistered(name)

    @dbus.service.method(IFACE, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(IFACE, signature="s")
    def StatusNotifierItemRegistered(self, name):
        pass

    @dbus.service.signal(IFACE, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        return self.GetAll(interface)[prop]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
                "IsStatusNotifierHostRegistered": dbus.Boolean(True),
                "ProtocolVersion": dbus.Int32(0)}

    @dbus.service.method(CONTROL, in_signature="", out_signature="s")
    def Recorded(self):
        return json.dumps(self.items)

    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, in_signature="", out_signature="s",
                         path_keyword="object_path", connection_keyword="connection")
    def Introspect(self, object_path, connection):
        # Clients read the properties only when the introspection declares them.
        xml = super().Introspect(object_path, connection)
        props = ('<interface name="%s">'
                 '<property name="RegisteredStatusNotifierItems" type="as" access="read"/>'
                 '<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>'
                 '<property name="ProtocolVersion" type="i" access="read"/>' % self.IFACE)
        return xml.replace('<interface name="%s">' % self.IFACE, props, 1)


class HungWatcher(dbus.service.Object):
    """A StatusNotifier watcher that takes every question and never answers it, as a hung panel."""
    IFACE = "org.kde.StatusNotifierWatcher"

    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.asked = 0
        self.pending = []

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v",
                         async_callbacks=("reply", "error"))
    def Get(self, interface, prop, reply, error):
        self.asked += 1
        self.pending.append((reply, error))

    @dbus.service.method(CONTROL, in_signature="", out_signature="s")
    def Recorded(self):
        return json.dumps({"asked": self.asked})


def main():
    kind, address = sys.argv[1], sys.argv[2]
    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(address)
    if kind == "notifications":
        service = Notifications(bus)
        names = [dbus.service.BusName("org.freedesktop.Notifications", bus)]
    elif kind == "hung-watcher":
        service = HungWatcher(bus)
        names = [dbus.service.BusName("org.kde.StatusNotifierWatcher", bus)]
    else:
        service = Watcher(bus)
        names = [dbus.service.BusName("org.kde.StatusNotifierWatcher", bus),
                 dbus.service.BusName("org.kde.StatusNotifierHost-%d" % id(service), bus)]
        service.StatusNotifierHostRegistered()
    print("ready", flush=True)
    GLib.MainLoop().run()
    del names


if __name__ == "__main__":
    main()
