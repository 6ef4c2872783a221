"""The user's commands.toml on meru.exe under wine: an edit takes effect
while it runs (the folder watcher on ReadDirectoryChangesW), --check
reads a file by a Chinese name (the arguments come in UTF-8), and files
saved as Windows PowerShell 5.1's `>` saves them (UTF-16 LE with a
byte-order mark, CR LF) are read as their text."""
import os
import subprocess
import unittest

from meru_wine import WIN_DIR, WineMeru, make_workdir

RELOADED = "commands.toml 已重新載入：按鍵 27 列、語句 27 列、遙控按鈕 17 列"


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


class WindowsCommandsFile(unittest.TestCase):
    def test_an_edited_file_takes_effect_while_meru_runs(self):
        work = make_workdir()
        m = WineMeru(work)
        self.addCleanup(m.kill)
        m.wait_ready(timeout=60)
        m.window()
        # An editor saves by writing a temporary file and renaming it.
        temporary = os.path.join(work, ".commands.toml~")
        write(temporary, '[[key]]\nkey = "d"\nsteps = ["log 改過了"]\n')
        os.rename(temporary, os.path.join(work, "commands.toml"))
        at = m.wait_line(RELOADED, timeout=30)
        m.press("d")
        m.wait_line("改過了", start=at, timeout=30)
        # A second edit, written in place, is seen as well.
        write(os.path.join(work, "commands.toml"), '[[key]]\nkey = "d"\nsteps = ["log 又改了"]\n')
        at = m.wait_line(RELOADED, start=at + 1, timeout=30)
        m.press("d")
        m.wait_line("又改了", start=at, timeout=30)
        m.press("Escape")
        self.assertEqual(m.wait_exit(timeout=30), 0)

    def test_check_reads_a_file_with_a_chinese_name(self):
        work = make_workdir(assets=False)

        def check(name):
            return subprocess.run(["wine", os.path.join(WIN_DIR, "meru.exe"), "--check", name],
                                  cwd=work, capture_output=True, timeout=60)

        write(os.path.join(work, "我的指令.toml"), '[[key]]\nkey = "d"\nsteps = ["log 好"]\n')
        r = check("我的指令.toml")
        self.assertEqual(r.returncode, 0, (r.stdout, r.stderr))
        self.assertEqual(r.stdout.decode().splitlines()[-1],
                         "按鍵 27 列、語句 27 列、遙控按鈕 17 列，沒有問題")
        write(os.path.join(work, "壞的.toml"), '[[key]]\nkey = "1"\nsteps = ["opne X"]\n')
        r = check("壞的.toml")
        self.assertEqual(r.returncode, 1)
        self.assertTrue(r.stdout.decode().startswith('壞的.toml:3:10: unknown verb "opne"'),
                        r.stdout)

    def test_files_saved_as_utf16_are_read_as_their_text(self):
        work = make_workdir()

        def save_as_powershell(name, text):
            with open(os.path.join(work, name), "wb") as f:
                f.write(text.replace("\n", "\r\n").encode("utf-16"))  # LE with its mark here

        save_as_powershell("commands.toml", '[[key]]\nkey = "d"\nsteps = ["log 從 PowerShell 存的"]\n')
        save_as_powershell("meru.toml", '[desktop]\ndrive_c = "C:\\\\"\n')
        with open(os.path.join(work, "commands.toml"), "rb") as f:
            self.assertEqual(f.read(2), b"\xff\xfe")
        r = subprocess.run(["wine", os.path.join(WIN_DIR, "meru.exe"), "--check"], cwd=work,
                           capture_output=True, timeout=60)
        self.assertEqual(r.returncode, 0, (r.stdout, r.stderr))
        self.assertEqual(r.stdout.decode().splitlines()[-1],
                         "按鍵 27 列、語句 27 列、遙控按鈕 17 列，沒有問題")
        m = WineMeru(work)
        self.addCleanup(m.kill)
        m.wait_ready(timeout=60)
        m.window()
        self.assertEqual([l for l in m.lines if l.startswith(("meru.toml", "commands.toml:"))], [])
        self.assertIn("commands.toml：按鍵 27 列、語句 27 列、遙控按鈕 17 列", m.lines)
        at = len(m.lines)
        m.press("d")
        m.wait_line("從 PowerShell 存的", start=at, timeout=30)
        m.press("Escape")
        self.assertEqual(m.wait_exit(timeout=30), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
