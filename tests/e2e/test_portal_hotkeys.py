"""Hotkeys on Wayland through the GlobalShortcuts portal, as KDE Plasma
serves it: a fake portal (python3-dbusmock, tests/support/fake_shortcuts.py)
on a private session bus binds the chords of the real binary's [hotkeys]
table and fires them; a chord the desktop did not bind gives its line, and
a portal without the interface (GNOME 43's) gives the one line that says so."""
import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from meru_e2e import SOURCE_DIR, Meru, make_workdir

SYSTEM_PYTHON = "/usr/bin/python3"  # the one Debian's python3-dbusmock is for
FAKES = os.path.join(SOURCE_DIR, "tests", "support")
COMMANDS = '[hotkeys]\n"ctrl+alt+t" = ["log hotkey t ran"]\n"win+/" = ["log hotkey slash ran"]\n'


class PortalHotkeys(unittest.TestCase):
    def start_portal(self, template, parameters):
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                               stdout=subprocess.PIPE, text=True)
        self.addCleanup(bus.wait)
        self.addCleanup(bus.kill)
        self.address = bus.stdout.readline().strip()
        self.env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address)
        fake = subprocess.Popen([SYSTEM_PYTHON, "-m", "dbusmock", "--session", "-t",
                                 os.path.join(FAKES, template), "-p", json.dumps(parameters)],
                                env=self.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        self.addCleanup(fake.wait)
        self.addCleanup(fake.kill)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            names = subprocess.run(
                ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                 "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"],
                env=self.env, capture_output=True, text=True).stdout
            if "org.freedesktop.portal.Desktop" in names:
                return
            time.sleep(0.05)
        self.fail("the fake portal did not start")

    def run_meru(self):
        work = make_workdir()
        with open(os.path.join(work, "commands.toml"), "w") as f:
            f.write(COMMANDS)
        m = Meru(work, env={"DBUS_SESSION_BUS_ADDRESS": self.address,
                            "XDG_SESSION_TYPE": "wayland", "XDG_CURRENT_DESKTOP": "KDE"})
        self.addCleanup(m.kill)
        return m

    def press(self, shortcut_id):
        subprocess.run(["dbus-send", "--session", "--print-reply",
                        "--dest=org.freedesktop.portal.Desktop",
                        "/org/freedesktop/portal/desktop",
                        "org.freedesktop.portal.GlobalShortcuts.Press", "string:" + shortcut_id],
                       env=self.env, check=True, stdout=subprocess.DEVNULL)

    def test_the_portal_binds_the_chords_and_their_activations_run_the_rows(self):
        log = os.path.join(tempfile.mkdtemp(prefix="meru-shortcuts-"), "calls.jsonl")
        self.addCleanup(shutil.rmtree, os.path.dirname(log), True)
        self.start_portal("fake_shortcuts.py", {"log": log, "refuse": "hotkey1"})
        m = self.run_meru()
        m.wait_line("⚠️ 快速鍵 win+/：桌面沒有設定它，沒有取得")
        m.wait_ready()
        with open(log) as f:
            calls = [json.loads(line) for line in f]
        self.assertEqual([c["method"] for c in calls], ["CreateSession", "BindShortcuts"])
        self.assertEqual(calls[1]["shortcuts"],
                         [["hotkey0", {"description": "MERU ctrl+alt+t",
                                       "preferred_trigger": "CTRL+ALT+t"}],
                          ["hotkey1", {"description": "MERU win+/",
                                       "preferred_trigger": "LOGO+slash"}]])
        start = len(m.lines)
        self.press("hotkey0")
        first = m.wait_line("hotkey t ran", start=start)
        self.press("hotkey0")
        m.wait_line("hotkey t ran", start=first + 1)
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)

    def test_a_portal_without_global_shortcuts_gives_one_line(self):
        log = os.path.join(tempfile.mkdtemp(prefix="meru-shortcuts-"), "calls.jsonl")
        self.addCleanup(shutil.rmtree, os.path.dirname(log), True)
        self.start_portal("fake_portal.py", {"log": log})  # RemoteDesktop only, as GNOME 43's
        m = self.run_meru()
        m.wait_ready()
        said = [l for l in m.lines if l.startswith("⚠️ 快速鍵：")]
        self.assertEqual(len(said), 1, m.lines)
        self.assertEqual(said, ["⚠️ 快速鍵：這個 Wayland 工作階段的桌面入口沒有 GlobalShortcuts"
                                "（KDE Plasma 有，GNOME 43 沒有），不使用 [hotkeys] 的快速鍵"])
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
