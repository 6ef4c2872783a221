"""A fake org.freedesktop.portal.GlobalShortcuts for python3-dbusmock
(`python3 -m dbusmock --session -t fake_shortcuts.py -p '{"log": PATH,
"refuse": ID}'`), as KDE Plasma's portal serves it.

It answers each request on the request object the caller's handle token
names, binds every shortcut asked for but the one `refuse` names, appends
every call to the log as one JSON line, and fires a bound shortcut's
Activated signal when the test calls Press(id) on the same interface."""
import json

import dbus
import dbusmock

BUS_NAME = "org.freedesktop.portal.Desktop"
MAIN_OBJ = "/org/freedesktop/portal/desktop"
MAIN_IFACE = "org.freedesktop.portal.GlobalShortcuts"
SYSTEM_BUS = False
REQUEST = "org.freedesktop.portal.Request"
SESSION = MAIN_OBJ + "/session/1_1/meru_hotkeys"


def load(mock, parameters):
    mock.fake_log = parameters.get("log")
    mock.fake_refuse = parameters.get("refuse", "")
    mock.AddProperty(MAIN_IFACE, "version", dbus.UInt32(1))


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


@dbus.service.method(MAIN_IFACE, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
def CreateSession(self, options, sender):
    _record(self, {"method": "CreateSession"})
    return _respond(self, sender, options, {"session_handle": dbus.ObjectPath(SESSION)})


@dbus.service.method(MAIN_IFACE, in_signature="oa(sa{sv})sa{sv}", out_signature="o",
                     sender_keyword="sender")
def BindShortcuts(self, session, shortcuts, parent, options, sender):
    asked = [(str(i), {str(k): str(v) for k, v in o.items()}) for i, o in shortcuts]
    _record(self, {"method": "BindShortcuts", "session": str(session), "shortcuts": asked})
    bound = [dbus.Struct((i, dbus.Dictionary({"description": o["description"],
                                              "trigger_description": o["preferred_trigger"]},
                                             signature="sv")), signature="sa{sv}")
             for i, o in asked if i != self.fake_refuse]
    return _respond(self, sender, options,
                    {"shortcuts": dbus.Array(bound, signature="(sa{sv})")})


@dbus.service.method(MAIN_IFACE, in_signature="s", out_signature="")
def Press(self, shortcut_id):
    self.EmitSignal(MAIN_IFACE, "Activated", "osta{sv}",
                    [dbus.ObjectPath(SESSION), shortcut_id, dbus.UInt64(0),
                     dbus.Dictionary({}, signature="sv")])
