"""`meru --autostart on|off` of the real binary: the XDG autostart entry in
a temporary XDG_CONFIG_HOME, checked by desktop-file-validate."""
import os
import subprocess
import tempfile
import unittest

from meru_e2e import MERU_BIN


def meru(*args, env):
    return subprocess.run([MERU_BIN, *args], env=env, capture_output=True, text=True, timeout=20)


class Autostart(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.TemporaryDirectory(prefix="meru-autostart-")
        self.addCleanup(self.home.cleanup)
        self.config = os.path.join(self.home.name, "config")
        self.env = dict(os.environ, HOME=self.home.name, XDG_CONFIG_HOME=self.config)
        self.entry = os.path.join(self.config, "autostart", "meru.desktop")

    def test_on_writes_a_valid_entry_that_starts_meru_at_home_and_off_takes_it_away(self):
        self.assertEqual(meru("--autostart", env=self.env).stdout, "autostart is off\n")
        on = meru("--autostart", "on", env=self.env)
        self.assertEqual((on.returncode, on.stdout),
                         (0, "autostart on: MERU starts at login (%s)\n" % self.entry))
        r = subprocess.run(["desktop-file-validate", self.entry], capture_output=True, text=True)
        self.assertEqual((r.returncode, r.stdout), (0, ""), r.stdout + r.stderr)
        with open(self.entry, encoding="utf-8") as f:
            lines = f.read().splitlines()
        self.assertIn("Exec=meru --home", lines)
        self.assertEqual(os.listdir(os.path.dirname(self.entry)), ["meru.desktop"],
                         "no partial file is left beside it")
        # Twice on is still one entry; asking says where it is.
        self.assertEqual(meru("--autostart", "on", env=self.env).returncode, 0)
        self.assertEqual(meru("--autostart", env=self.env).stdout,
                         "autostart is on (%s)\n" % self.entry)
        for _ in range(2):  # off, and off again when it is already off
            off = meru("--autostart", "off", env=self.env)
            self.assertEqual((off.returncode, off.stdout),
                             (0, "autostart off: MERU does not start at login\n"))
            self.assertFalse(os.path.lexists(self.entry))

    def test_the_folder_follows_the_xdg_rule_and_failures_say_why(self):
        # A relative XDG_CONFIG_HOME is ignored: ~/.config is used.
        env = dict(self.env, XDG_CONFIG_HOME="relative/config")
        self.assertEqual(meru("--autostart", "on", env=env).returncode, 0)
        self.assertTrue(os.path.isfile(os.path.join(self.home.name, ".config", "autostart",
                                                    "meru.desktop")))
        # A file where the folder should be: one line naming it, status 1.
        os.makedirs(self.config)
        with open(os.path.join(self.config, "autostart"), "w"):
            pass
        r = meru("--autostart", "on", env=self.env)
        self.assertEqual(r.returncode, 1)
        self.assertTrue(r.stdout.startswith("autostart: cannot make %s: "
                                            % os.path.dirname(self.entry)), r.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)
