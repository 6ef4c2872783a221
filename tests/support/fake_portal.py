"""A fake org.freedesktop.portal.RemoteDesktop for python3-dbusmock
(`python3 -m dbusmock --session -t fake_portal.py -p '{"log": PATH}'`).

It grants every request at once, answers each on the request object the
caller's handle token names, as the real portal does, hands out the restore
token "restore-1" from Start, and appends every call to the log as one JSON
line: method, the options it understands, and the key codes."""
import json

import dbus
import dbusmock

BUS_NAME = "org.freedesktop.portal.Desktop"
MAIN_OBJ = "/org/freedesktop/portal/desktop"
MAIN_IFACE = "org.freedesktop.portal.RemoteDesktop"
SYSTEM_BUS = False
REQUEST = "org.freedesktop.portal.Request"
SESSION = MAIN_OBJ + "/session/1"


def load(mock, parameters):
    mock.fake_log = parameters.get("log")
    mock.AddProperty(MAIN_IFACE, "version", dbus.UInt32(2))
    mock.AddProperty(MAIN_IFACE, "AvailableDeviceTypes", dbus.UInt32(7))


def _record(self, entry):
    with open(self.fake_log, "a", encoding="utf-8") as f:
        f.write(json.dumps(entry) + "\n")


def _respond(self, sender, options, results):
    token = str(options.get("handle_token", ""))
    path = "%s/request/%s/%s" % (MAIN_OBJ, sender[1:].replace(".", "_"), token)
    self.AddObject(path, REQUEST, {}, [])
    dbusmock.get_object(path).EmitSignal(REQUEST, "Response", "ua{sv}",
                                          [dbus.UInt32(0), dbus.Dictionary(results,
                                                                           signature="sv")])
    return dbus.ObjectPath(path)


def _plain(options):
    return {k: (str(v) if isinstance(v, dbus.String) else int(v) if isinstance(v, (
        dbus.UInt32, dbus.Int32)) else str(v)) for k, v in options.items()}


@dbus.service.method(MAIN_IFACE, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
def CreateSession(self, options, sender):
    _record(self, {"method": "CreateSession", "options": _plain(options)})
    return _respond(self, sender, options, {"session_handle": SESSION})


@dbus.service.method(MAIN_IFACE, in_signature="oa{sv}", out_signature="o",
                     sender_keyword="sender")
def SelectDevices(self, session, options, sender):
    _record(self, {"method": "SelectDevices", "session": str(session),
                   "options": _plain(options)})
    return _respond(self, sender, options, {})


@dbus.service.method(MAIN_IFACE, in_signature="osa{sv}", out_signature="o",
                     sender_keyword="sender")
def Start(self, session, parent, options, sender):
    _record(self, {"method": "Start", "session": str(session)})
    return _respond(self, sender, options, {"devices": dbus.UInt32(1),
                                            "restore_token": "restore-1"})


@dbus.service.method(MAIN_IFACE, in_signature="oa{sv}iu", out_signature="")
def NotifyKeyboardKeycode(self, session, options, keycode, state):
    _record(self, {"method": "NotifyKeyboardKeycode", "session": str(session),
                   "keycode": int(keycode), "state": int(state)})
