"""The user's commands.toml on the real binary: rows that change, add and
remove keys, phrases and buttons; the live reload of an edited file; and the
command line that checks the file and prints the built-in one."""
import os
import subprocess
import unittest

from meru_e2e import MERU_BIN, SOURCE_DIR, Meru, Receiver
from meru_e2e_keys import (Hearing, KeyRecorder, key_workdir, wait_launched, wait_lines,
                           wait_quiet)

USER_FILE = """\
[[key]]
key = "1"
steps = ["open MY.DOCX"]

[[phrase]]
phrases = ["打開音樂", "music"]
steps = ["say 好的", "open https://example.org/music"]

[[button]]
token = "G11"
steps = ["log G11 pressed", "press volumemute"]

[[key]]
key = "d"
remove = true
"""


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


class UserCommands(unittest.TestCase):
    def test_keys_phrases_and_buttons_follow_the_users_file(self):
        hearing = Hearing(self, "打開音樂")
        work = hearing.work
        open(os.path.join(work, "MY.DOCX"), "w").close()
        write(os.path.join(work, "commands.toml"), USER_FILE)
        sim = Receiver(self, work, "wait ver")
        m = hearing.start()
        m.wait_line("commands.toml：按鍵 26 列、語句 28 列、遙控按鈕 18 列")
        m.wait_ready()
        m.wait_line("linking...")
        keys = KeyRecorder()
        self.addCleanup(keys.stop)

        # Key 1 opens the user's document; key D has no row any more.
        start = len(m.lines)
        m.press("d")
        m.press("1")
        self.assertEqual([arg for _, arg in wait_launched(work, 1)], ["MY.DOCX"])
        wait_quiet(m)
        self.assertNotIn("key d test...", m.lines[start:])

        # The new button presses the mute key.
        sim.send("G11")
        at = m.wait_line("b'G11'", start=start)
        self.assertEqual(wait_lines(m, 1, at + 1)[0], "G11 pressed")
        self.assertTrue(keys.wait_down("XF86AudioMute"), keys.events)

        # The voice button hears the new phrase, which speaks and opens.
        sim.send("G08")
        at = m.wait_line("b'G08'", start=at)
        m.wait_line("辨識結果：打開音樂", start=at)
        got = wait_launched(work, 2)
        self.assertEqual(got[1][1], "https://example.org/music")
        wait_quiet(m)
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)

    def test_an_edited_file_takes_effect_while_meru_runs(self):
        work = key_workdir()
        open(os.path.join(work, "MINE.TXT"), "w").close()
        m = Meru(work)
        self.addCleanup(m.kill)
        m.wait_ready()
        self.assertFalse(any(line.startswith("commands.toml") for line in m.lines), m.lines)

        # An editor saves by writing a temporary file and renaming it.
        temporary = os.path.join(work, ".commands.toml~")
        write(temporary, '[[key]]\nkey = "d"\nsteps = ["open MINE.TXT"]\n')
        os.rename(temporary, os.path.join(work, "commands.toml"))
        m.wait_line("commands.toml 已重新載入：按鍵 27 列、語句 27 列、遙控按鈕 17 列")
        start = len(m.lines)
        m.press("d")
        self.assertEqual([arg for _, arg in wait_launched(work, 1)], ["MINE.TXT"])

        # A broken edit is named and the commands in force stay.
        write(os.path.join(work, "commands.toml"), '[[key]]\nkey = "d"\nsteps = ["open\n')
        m.wait_line("commands.toml:3:15: Error while parsing string: unescaped control characters "
                    "other than TAB (U+0009) are explicitly prohibited; the commands in force "
                    "are kept", start=start)
        m.press("d")
        self.assertEqual([arg for _, arg in wait_launched(work, 2)], ["MINE.TXT", "MINE.TXT"])
        wait_quiet(m)
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)


class CommandLine(unittest.TestCase):
    def run_meru(self, *args, cwd=None):
        return subprocess.run([MERU_BIN, *args], cwd=cwd, capture_output=True, timeout=30)

    def test_check_prints_the_tables_and_fails_on_any_problem(self):
        work = key_workdir()
        good = os.path.join(work, "good.toml")
        write(good, USER_FILE)
        r = self.run_meru("--check", good)
        self.assertEqual(r.returncode, 0, r.stdout)
        out = r.stdout.decode().splitlines()
        self.assertEqual(out[0], 'key "1": ["open MY.DOCX"]')
        self.assertIn('button "G11": ["log G11 pressed", "press volumemute"]', out)
        self.assertNotIn('key "d": ["log key d test..."]', out)
        self.assertEqual(out[-1], "按鍵 26 列、語句 28 列、遙控按鈕 18 列，沒有問題")

        bad = os.path.join(work, "bad.toml")
        write(bad, '[[key]]\nkey = "1"\nsteps = ["opne MY.DOCX"]\n')
        r = self.run_meru("--check", bad)
        self.assertEqual(r.returncode, 1)
        self.assertTrue(r.stdout.decode().startswith(bad + ':3:10: unknown verb "opne"'), r.stdout)

        # Without a name it checks commands.toml of the working directory,
        # which need not exist; a file asked for by name must.
        self.assertEqual(self.run_meru("--check", cwd=work).returncode, 0)
        self.assertEqual(self.run_meru("--check", os.path.join(work, "none.toml")).returncode, 1)

    def test_the_printed_file_checks_clean_and_loads_as_the_built_in_tables(self):
        # --check prints the tables in force: without a file the built-in
        # ones, with the printed file the ones it makes.
        work = key_workdir()
        alone = self.run_meru("--check", cwd=work)
        self.assertEqual(alone.returncode, 0, alone.stdout)
        printed = self.run_meru("--print-default-commands")
        self.assertEqual(printed.returncode, 0)
        with open(os.path.join(work, "commands.toml"), "wb") as f:
            f.write(printed.stdout)
        checked = self.run_meru("--check", cwd=work)
        self.assertEqual(checked.stdout.decode(), alone.stdout.decode())
        self.assertEqual(checked.returncode, 0, checked.stdout)
        # And as a file of its own, on top of nothing else it would hide.
        self.assertEqual(self.run_meru("--check", "commands.toml", cwd=work).stdout, alone.stdout)

    def test_the_built_in_file_and_usage(self):
        r = self.run_meru("--print-default-commands")
        self.assertEqual(r.returncode, 0)
        with open(os.path.join(SOURCE_DIR, "commands", "default_commands.toml"), "rb") as f:
            self.assertEqual(r.stdout, f.read())
        for args in (["--bogus"], ["--check", "a", "b"], ["--print-default-commands", "x"]):
            r = self.run_meru(*args)
            self.assertEqual(r.returncode, 2, args)
            self.assertIn(b"usage: meru", r.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
