"""The tray's session bus for end-to-end tests: a private dbus-daemon with a
fake panel (tests/support/fake_tray_host.py, a StatusNotifierWatcher that
reads the item as a panel does and clicks its menu's entries) and
python3-dbusmock's notification daemon."""
import json
import os
import re
import shutil
import subprocess
import tempfile
import time

from meru_e2e import SOURCE_DIR

SYSTEM_PYTHON = "/usr/bin/python3"  # the one Debian's python3-dbusmock is for
HOST = os.path.join(SOURCE_DIR, "tests", "support", "fake_tray_host.py")
WATCHER = "org.kde.StatusNotifierWatcher"
NOTIFICATIONS = "org.freedesktop.Notifications"
OFF, ASLEEP, AWAKE, RECOGNISING = ("microphone-sensitivity-muted", "microphone-sensitivity-low",
                                   "microphone-sensitivity-high", "audio-input-microphone")
NO_WATCHER = "系統匣：工作階段匯流排上沒有 StatusNotifierWatcher，所以沒有系統匣圖示"


class SessionBus:
    """A private dbus-daemon and the fakes on it, ended with `test`."""

    def __init__(self, test, host=True, notifications=True):
        self.test = test
        self.dir = tempfile.mkdtemp(prefix="meru-tray-")
        test.addCleanup(shutil.rmtree, self.dir, True)
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                               stdout=subprocess.PIPE, text=True)
        test.addCleanup(bus.stdout.close)
        test.addCleanup(bus.wait)
        test.addCleanup(bus.kill)
        self.address = bus.stdout.readline().strip()
        self.env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address)
        self.host_log = os.path.join(self.dir, "host.jsonl")
        self.notify_log = os.path.join(self.dir, "notify.log")
        names = []
        if host:
            self.start_host()
            names.append(WATCHER)
        if notifications:
            self._mock("-t", "notification_daemon", "-l", self.notify_log)
            names.append(NOTIFICATIONS)
        self._wait_names(names)

    def start_host(self):
        """The panel, now (a panel that starts after MERU is the same)."""
        self._mock("-t", HOST, "-p", json.dumps({"log": self.host_log}))

    def _wait_names(self, names):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            listed = self._send("/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames",
                                dest="org.freedesktop.DBus")
            if all('"%s"' % n in listed for n in names):
                return
            time.sleep(0.05)
        self.test.fail("the fakes did not start on the bus")

    def _mock(self, *args):
        fake = subprocess.Popen([SYSTEM_PYTHON, "-m", "dbusmock", "--session", *args],
                                env=self.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        self.test.addCleanup(fake.wait)
        self.test.addCleanup(fake.kill)

    def _send(self, path, method, *args, dest=WATCHER):
        return subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=" + dest, path,
                               method, *args], env=self.env, capture_output=True, text=True,
                              timeout=20).stdout

    def click(self, label):
        """Clicks the menu entry `label` of the registered item, as the panel does."""
        out = self._send("/StatusNotifierWatcher", "org.meru.test.TrayHost.Click",
                         "string:" + label)
        self.test.assertNotIn("int32 -1", out, "no entry " + label)

    def host_records(self):
        if not os.path.exists(self.host_log):
            return []
        with open(self.host_log, encoding="utf-8") as f:
            return [json.loads(line) for line in f]

    def icons(self):
        """The icon names the panel read, in order, each change once."""
        names = []
        for r in self.host_records():
            if "icon" in r and (not names or names[-1] != r["icon"]):
                names.append(r["icon"])
        return names

    def wait_icons(self, *wants, timeout=30):
        """Waits until the icons read are one of `wants`."""
        deadline = time.monotonic() + timeout
        while self.icons() not in wants and time.monotonic() < deadline:
            time.sleep(0.05)
        self.test.assertIn(self.icons(), wants)

    def notifications(self):
        """(replaces_id, summary, body) of each Notify call, in order."""
        if not os.path.exists(self.notify_log):
            return []
        with open(self.notify_log, encoding="utf-8") as f:
            calls = [line for line in f if " Notify " in line]
        # dbusmock logs the arguments as: "MERU" 0 "icon" "summary" "body" ...
        found = [re.search(r' Notify "MERU" (\d+) "[^"]*" "([^"]*)" "([^"]*)"', c) for c in calls]
        return [(int(m.group(1)), m.group(2), m.group(3)) for m in found if m]

    def wait_registered(self):
        """Waits until MERU's item registered with the panel; its name."""
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            regs = [r["registered"] for r in self.host_records() if "registered" in r]
            if regs:
                return regs
            time.sleep(0.05)
        self.test.fail("the item did not register")
