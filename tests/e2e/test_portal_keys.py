"""Keys through the RemoteDesktop portal, as MERU sends them in a GNOME or KDE
Wayland session: a fake portal (python3-dbusmock, tests/support/
fake_portal.py) on a private session bus records the calls of the real
binary. The first run creates the session, selects the keyboard to persist
and starts; the second run starts with the restore token the first was
given; a chord's key codes go out in order and come back up in reverse."""
import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from meru_e2e import SOURCE_DIR, Meru, make_workdir, raw_receiver

SYSTEM_PYTHON = "/usr/bin/python3"  # the one Debian's python3-dbusmock is for
FAKE = os.path.join(SOURCE_DIR, "tests", "support", "fake_portal.py")
COMMANDS = '[[button]]\ntoken = "W02"\nsteps = ["hotkey ctrl+v"]\n'
KEY_LEFTCTRL, KEY_V = 29, 47


class PortalKeys(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="meru-portal-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                               stdout=subprocess.PIPE, text=True)
        self.addCleanup(bus.wait)
        self.addCleanup(bus.kill)
        self.address = bus.stdout.readline().strip()
        self.log = os.path.join(self.dir, "calls.jsonl")
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address)
        fake = subprocess.Popen([SYSTEM_PYTHON, "-m", "dbusmock", "--session", "-t", FAKE, "-p",
                                 json.dumps({"log": self.log})], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(fake.wait)
        self.addCleanup(fake.kill)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            names = subprocess.run(
                ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                 "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"],
                env=env, capture_output=True, text=True).stdout
            if "org.freedesktop.portal.Desktop" in names:
                break
            time.sleep(0.05)
        self.assertIn("org.freedesktop.portal.Desktop", names, "the fake portal did not start")

    def calls(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as f:
            return [json.loads(line) for line in f]

    def run_meru(self, work):
        master, _ = raw_receiver(work)
        self.addCleanup(os.close, master)
        m = Meru(work, env={"DBUS_SESSION_BUS_ADDRESS": self.address,
                            "XDG_SESSION_TYPE": "wayland", "XDG_CURRENT_DESKTOP": "GNOME"})
        self.addCleanup(m.kill)
        m.wait_line("Keys: portal (the desktop's RemoteDesktop portal); a Wayland session of GNOME")
        m.wait_ready()
        return m, master

    def test_one_session_restored_the_second_time_and_chords_in_order(self):
        work = make_workdir()
        with open(os.path.join(work, "commands.toml"), "w") as f:
            f.write(COMMANDS)
        m, _ = self.run_meru(work)
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)
        first = self.calls()
        self.assertEqual([c["method"] for c in first], ["CreateSession", "SelectDevices", "Start"])
        self.assertEqual(first[1]["options"].get("types"), 1, "keyboard only")
        self.assertEqual(first[1]["options"].get("persist_mode"), 2)
        self.assertNotIn("restore_token", first[1]["options"])
        token = os.path.join(work, "data", "meru", "portal-restore-token")
        with open(token) as f:
            self.assertEqual(f.read(), "restore-1")
        self.assertEqual(os.stat(token).st_mode & 0o077, 0, "others may read the token")

        m, master = self.run_meru(work)
        second = self.calls()[len(first):]
        self.assertEqual([c["method"] for c in second], ["CreateSession", "SelectDevices", "Start"])
        self.assertEqual(second[1]["options"].get("restore_token"), "restore-1")
        os.write(master, b"W02")
        deadline = time.monotonic() + 20
        while len(self.calls()) < len(first) + 7 and time.monotonic() < deadline:
            time.sleep(0.02)
        keys = [(c["keycode"], c["state"]) for c in self.calls()[len(first) + 3:]]
        self.assertEqual(keys, [(KEY_LEFTCTRL, 1), (KEY_V, 1), (KEY_V, 0), (KEY_LEFTCTRL, 0)])
        self.assertEqual({c["session"] for c in self.calls()[len(first) + 3:]},
                         {"/org/freedesktop/portal/desktop/session/1"})
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
