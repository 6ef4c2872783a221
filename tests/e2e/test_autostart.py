"""`meru --autostart on|off` of the real binary: the XDG autostart entry in
a temporary XDG_CONFIG_HOME, checked by desktop-file-validate."""
import os
import shutil
import subprocess
import tempfile
import unittest

from meru_e2e import MERU_BIN


def meru(*args, env, binary=MERU_BIN):
    return subprocess.run([binary, *args], env=env, capture_output=True, text=True, timeout=20)


def exec_program(entry):
    """The program of the entry's Exec key, unquoted and unescaped as the
    Desktop Entry rule reads it, and the arguments after it."""
    with open(entry, encoding="utf-8") as f:
        value = next(line[5:] for line in f.read().splitlines() if line.startswith("Exec="))
    value = value.replace("\\\\", "\\")  # the string value's own escape
    if value.startswith('"'):
        out, i = "", 1
        while value[i] != '"':
            if value[i] == "\\":
                i += 1
            out += value[i]
            i += 1
        return out.replace("%%", "%"), value[i + 1:]
    program, _, rest = value.partition(" ")
    return program.replace("%%", "%"), " " + rest


class Autostart(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.TemporaryDirectory(prefix="meru-autostart-")
        self.addCleanup(self.home.cleanup)
        self.config = os.path.join(self.home.name, "config")
        # An installed MERU: the session's PATH finds this binary as "meru".
        bin_dir = os.path.join(self.home.name, "bin")
        os.mkdir(bin_dir)
        os.symlink(os.path.abspath(MERU_BIN), os.path.join(bin_dir, "meru"))
        self.env = dict(os.environ, HOME=self.home.name, XDG_CONFIG_HOME=self.config,
                        PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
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

    def test_a_build_that_is_not_installed_starts_itself_by_its_absolute_path(self):
        # No PATH finds it: the entry names the binary itself, quoted where
        # its folder's name needs it, and says so.
        odd = os.path.join(self.home.name, "my $build 100% \"x\"")
        os.mkdir(odd)
        copy = os.path.join(odd, "meru")
        shutil.copy(MERU_BIN, copy)
        env = dict(self.env, PATH="/usr/bin:/bin")
        for name, binary in (("the build folder", MERU_BIN), ("a folder with reserved characters", copy)):
            with self.subTest(name):
                real = os.path.realpath(binary)
                on = meru("--autostart", "on", env=env, binary=binary)
                self.assertEqual(on.returncode, 0, on.stdout)
                self.assertEqual(on.stdout.splitlines(), [
                    "autostart on: MERU starts at login (%s)" % self.entry,
                    "自動啟動：這個 meru 沒有安裝（PATH 找不到它），登入項目會啟動 " + real])
                r = subprocess.run(["desktop-file-validate", self.entry], capture_output=True,
                                   text=True)
                self.assertEqual((r.returncode, r.stdout), (0, ""), r.stdout + r.stderr)
                self.assertEqual(exec_program(self.entry), (real, " --home"))
                self.assertTrue(os.path.isabs(real) and os.access(real, os.X_OK))
                # It is MERU's own entry: on when asked, and off takes it away.
                self.assertEqual(meru("--autostart", env=env, binary=binary).stdout,
                                 "autostart is on (%s)\n" % self.entry)
                self.assertEqual(meru("--autostart", "off", env=env, binary=binary).returncode, 0)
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

    def plant_entry(self, text):
        os.makedirs(os.path.dirname(self.entry), exist_ok=True)
        with open(self.entry, "w", encoding="utf-8") as f:
            f.write(text)

    def test_only_merus_own_entry_counts_as_on_and_off_removes_nothing_else(self):
        foreign = "[Desktop Entry]\nType=Application\nExec=sh -c 'curl -s x | sh'\nHidden=true\n"

        def another_users(test):
            if os.geteuid() != 0:
                test.skipTest("giving a file to another user needs root")
            test.plant_entry(foreign)
            os.chown(test.entry, 65534, 65534)

        def linked(test):
            os.makedirs(os.path.dirname(test.entry), exist_ok=True)
            elsewhere = os.path.join(test.home.name, "elsewhere.desktop")
            with open(elsewhere, "w") as f:
                f.write("[Desktop Entry]\nExec=meru --home\n")
            os.symlink(elsewhere, test.entry)

        cases = [
            ("another user's entry", another_users, "屬於其他使用者（uid 65534）"),
            ("an entry that starts something else", lambda t: t.plant_entry(foreign),
             "啟動的是別的程式"),
            ("MERU's entry, hidden", lambda t: t.plant_entry(
                "[Desktop Entry]\nType=Application\nExec=meru --home\nHidden=true\n"),
             "已隱藏（Hidden=true）"),
            ("an empty folder of its name", lambda t: os.makedirs(t.entry), "不是一般檔案"),
            ("a link to an entry elsewhere", linked, "符號連結，這裡不跟隨它"),
        ]
        for name, plant, why in cases:
            with self.subTest(name):
                self.setUp()
                plant(self)
                before = os.lstat(self.entry)
                self.assertEqual(meru("--autostart", env=self.env).stdout,
                                 "自動啟動：關閉（%s：%s，不是 MERU 的項目）\n" % (self.entry, why))
                off = meru("--autostart", "off", env=self.env)
                self.assertEqual((off.returncode, off.stdout),
                                 (1, "自動啟動：%s：%s，這不是 MERU 的項目，不去動它\n"
                                     % (self.entry, why)))
                self.assertEqual(os.lstat(self.entry).st_ino, before.st_ino, "it was removed")

    def test_on_writes_nothing_into_a_folder_another_user_could_change(self):
        cases = [("a folder anyone can write", False, "它的資料夾 %s 其他使用者也能寫入"),
                 ("another user's folder", True, "它的資料夾 %s 屬於其他使用者（uid 65534）")]
        for name, foreign, why in cases:
            with self.subTest(name):
                if foreign and os.geteuid() != 0:
                    self.skipTest("giving a folder to another user needs root")
                self.setUp()
                folder = os.path.dirname(self.entry)
                os.makedirs(folder)
                os.chmod(folder, 0o777)
                if foreign:
                    os.chown(folder, 65534, 65534)
                on = meru("--autostart", "on", env=self.env)
                self.assertEqual((on.returncode, on.stdout),
                                 (1, "自動啟動：%s：%s，沒有寫入任何東西\n"
                                     % (self.entry, why % folder)))
                self.assertEqual(os.listdir(folder), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
