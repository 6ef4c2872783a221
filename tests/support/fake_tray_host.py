"""A fake tray for python3-dbusmock (`python3 -m dbusmock --session -t
fake_tray_host.py -p '{"log": PATH}'`): an org.kde.StatusNotifierWatcher
that acts as the panel showing the items, the way KDE's or the AppIndicator
extension's host does.

Each item that registers is read at once and again on each of its NewIcon
and NewToolTip signals; every reading is appended to the log as one JSON
line: {"item": service, "icon": IconName, "tooltip": [title, text]}. The
registration itself is logged first as {"registered": service}. The test
clicks a menu entry by its label with the host's Click(label) method, as a
person clicks it in the panel's menu: the host finds the entry in the
item's com.canonical.dbusmenu layout and sends it the "clicked" event."""
import json

import dbus
import dbusmock

BUS_NAME = "org.kde.StatusNotifierWatcher"
MAIN_OBJ = "/StatusNotifierWatcher"
MAIN_IFACE = "org.kde.StatusNotifierWatcher"
SYSTEM_BUS = False
HOST_IFACE = "org.meru.test.TrayHost"
ITEM_IFACE = "org.kde.StatusNotifierItem"
ITEM_PATH = "/StatusNotifierItem"
MENU_IFACE = "com.canonical.dbusmenu"


def load(mock, parameters):
    mock.fake_log = parameters.get("log")
    mock.fake_items = []
    mock.AddProperty(MAIN_IFACE, "IsStatusNotifierHostRegistered", dbus.Boolean(True))
    mock.AddProperty(MAIN_IFACE, "ProtocolVersion", dbus.Int32(0))


def _record(self, entry):
    with open(self.fake_log, "a", encoding="utf-8") as f:
        f.write(json.dumps(entry, ensure_ascii=False) + "\n")


def _item(self, service):
    return dbus.Interface(self.connection.get_object(service, ITEM_PATH),
                          "org.freedesktop.DBus.Properties")


def _read(self, service):
    props = _item(self, service)
    tip = props.Get(ITEM_IFACE, "ToolTip")
    _record(self, {"item": service, "icon": str(props.Get(ITEM_IFACE, "IconName")),
                   "tooltip": [str(tip[2]), str(tip[3])]})


@dbus.service.method(MAIN_IFACE, in_signature="s", out_signature="", sender_keyword="sender")
def RegisterStatusNotifierItem(self, service, sender):
    _record(self, {"registered": str(service)})
    self.fake_items.append(str(service))
    for signal in ("NewIcon", "NewToolTip"):
        self.connection.add_signal_receiver(lambda *_: _read(self, service), signal_name=signal,
                                            dbus_interface=ITEM_IFACE, bus_name=sender,
                                            path=ITEM_PATH)
    _read(self, service)


@dbus.service.method(MAIN_IFACE, in_signature="s", out_signature="")
def RegisterStatusNotifierHost(self, service):
    pass


@dbus.service.method(HOST_IFACE, in_signature="s", out_signature="i")
def Click(self, label):
    """Clicks the entry labelled `label` of the last item's menu; returns its id."""
    service = self.fake_items[-1]
    path = _item(self, service).Get(ITEM_IFACE, "Menu")
    menu = dbus.Interface(self.connection.get_object(service, path), MENU_IFACE)
    _, (_, _, children) = menu.GetLayout(0, -1, dbus.Array([], signature="s"))
    for child in children:
        if str(child[1].get("label", "")) == label:
            menu.Event(child[0], "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0))
            return child[0]
    return -1
