"""What a user who started MERU from the menu (no console) must still see:
the problems of commands.toml and meru.toml, and a button that matches no
row, in the window's status area of the real binary on a real X server."""
import os
import re
import time
import unittest

from meru_e2e import Meru, make_workdir, raw_receiver, screenshot
from test_status_area import Row

BAD_COMMANDS = '[[key]]\nkey = "1"\nsteps = ["opne x"]\n\n[[key]]\nkey = "d"\nsteps = ["pause x"]\n'
UNKNOWN_VERB = 'commands.toml:3:10: unknown verb "opne"; the row is skipped'
FIRST_BAD = '錯誤：commands.toml：2 個問題，第 3 行：不認得的動作「opne」，這一列略過'


STAMP = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d "


def logged(work):
    """meru.log's lines without their time stamps; each line must have one."""
    with open(os.path.join(work, "meru.log"), encoding="utf-8") as f:
        lines = f.read().splitlines()
    bare = [re.sub("^" + STAMP, "", l) for l in lines]
    assert all(re.match(STAMP, l) for l in lines), lines
    return bare


def write(work, name, text):
    with open(os.path.join(work, name), "w", encoding="utf-8") as f:
        f.write(text)


class WindowMessages(unittest.TestCase):
    def wait_row(self, m, row, timeout=10):
        deadline = time.monotonic() + timeout
        while not row.shown_in(screenshot(m.window())):
            self.assertLess(time.monotonic(), deadline, "the row does not show %r" % row.text)
            time.sleep(0.1)

    def test_problems_and_unknown_buttons_show_in_the_window(self):
        # (case, files at start-up, what happens then, the console line, the row)
        cases = [
            ("a bad commands.toml at start-up", {"commands.toml": BAD_COMMANDS}, None,
             UNKNOWN_VERB, Row("error", FIRST_BAD, fit=True)),
            ("a bad commands.toml saved while MERU runs", {"commands.toml": '[[key]]\nkey = "d"\n'
                                                           'steps = ["log d"]\n'},
             ("commands.toml", BAD_COMMANDS), UNKNOWN_VERB, Row("error", FIRST_BAD, fit=True)),
            ("an unknown setting", {"meru.toml": "[recognition]\nfoo = 1\n"}, None,
             "meru.toml:2:7: unknown setting recognition.foo is ignored",
             Row("error", "錯誤：meru.toml：1 個問題，第 2 行："
                 "不認得的設定「recognition.foo」，不予理會", fit=True)),
            ("a token that matches no row", {}, ("receiver", b"G99"), "b'G99'",
             Row("receiver", "遙控：收到 G99（沒有對應的指令）")),
        ]
        for name, files, then, line, row in cases:
            with self.subTest(name):
                work = make_workdir()
                for file, text in files.items():
                    write(work, file, text)
                master = None
                if then and then[0] == "receiver":
                    master, _ = raw_receiver(work)
                    self.addCleanup(os.close, master)
                m = Meru(work)
                try:  # a failed case leaves no window behind for the next
                    m.wait_ready()
                    start = len(m.lines)
                    if then and then[0] == "receiver":
                        os.write(master, then[1])
                    elif then:
                        write(work, *then)
                    m.wait_line(line, start=0 if then is None else start)
                    self.wait_row(m, row)
                    self.assertIn(line, logged(work), "the line is in meru.log")
                    m.press("Escape")
                    self.assertEqual(m.wait_exit(), 0)
                    self.assertEqual(logged(work), m.lines, "every console line, in order")
                finally:
                    m.kill()

    def test_a_reload_without_problems_takes_their_line_away(self):
        work = make_workdir()
        write(work, "commands.toml", BAD_COMMANDS)
        m = Meru(work)
        self.addCleanup(m.kill)
        m.wait_ready()
        self.wait_row(m, Row("error", FIRST_BAD, fit=True))
        start = len(m.lines)
        write(work, "commands.toml", '[[key]]\nkey = "d"\nsteps = ["log d"]\n')
        m.wait_line("commands.toml 已重新載入：按鍵 27 列、語句 27 列、遙控按鈕 17 列",
                    start=start)
        self.wait_row(m, Row("error", ""))
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
