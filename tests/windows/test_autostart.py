"""`meru.exe --autostart on|off` under wine: a shortcut in the user's
Startup folder that starts meru.exe --home from its own folder."""
import os
import re
import subprocess
import unittest

from meru_wine import WIN_DIR, WINE_ENV

# winemenubuilder would mirror the Startup shortcut into this machine's
# own XDG menus.
ENV = dict(os.environ, **WINE_ENV)
ENV["WINEDLLOVERRIDES"] += ";winemenubuilder.exe=d"
LNK_HEADER = bytes.fromhex("4c000000" "0114020000000000c000000000000046")


def meru(*args):
    r = subprocess.run(["wine", os.path.join(WIN_DIR, "meru.exe"), *args], env=ENV,
                       capture_output=True, timeout=120)
    return r.returncode, r.stdout.decode("utf-8").replace("\r\n", "\n")


def unix_path(windows_path):
    return subprocess.run(["winepath", "-u", windows_path], env=ENV, capture_output=True,
                          text=True, check=True).stdout.strip()


class Autostart(unittest.TestCase):
    def test_on_makes_the_startup_shortcut_and_off_removes_it(self):
        status, out = meru("--autostart", "on")
        self.assertEqual(status, 0, out)
        found = re.fullmatch(r"autostart on: MERU starts at login \((.*\\Start[uU]p\\MERU\.lnk)\)\n",
                             out)
        self.assertTrue(found, out)
        shortcut = unix_path(found.group(1))
        with open(shortcut, "rb") as f:
            lnk = f.read()
        self.assertEqual(lnk[:20], LNK_HEADER, "a shell link")
        self.assertIn("--home".encode("utf-16-le"), lnk, "its arguments")
        self.assertIn(b"meru.exe", lnk.lower().replace(b"\0", b""), "its target")
        self.assertEqual(meru("--autostart"), (0, "autostart is on (%s)\n" % found.group(1)))
        self.assertEqual(meru("--autostart", "off"),
                         (0, "autostart off: MERU does not start at login\n"))
        self.assertFalse(os.path.exists(shortcut))
        self.assertEqual(meru("--autostart"), (0, "autostart is off\n"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
