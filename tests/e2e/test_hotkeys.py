"""Hotkeys outside the window: the chords of commands.toml's [hotkeys] table
reach MERU while another program's window has the focus, on the real binary
under Xvfb; a chord another program holds gives its one line instead."""
import os
import subprocess
import time
import unittest

from meru_e2e import TOOLS, Meru
from meru_e2e_keys import key_workdir

COMMANDS = """
[hotkeys]
"ctrl+alt+t" = ["log hotkey t ran"]
"Alt+Ctrl+G" = ["log hotkey g ran"]
"""


class Holder:
    """tests/tools/xholder: another client's focused window, grabbing a chord when given."""

    def __init__(self, *chord):
        self.proc = subprocess.Popen([os.path.join(TOOLS, "xholder"), *chord],
                                     stdout=subprocess.PIPE, text=True)
        first = self.proc.stdout.readline().strip()
        if first != "ready":
            raise AssertionError("xholder did not start: %r" % first)

    def stop(self):
        self.proc.kill()
        self.proc.wait()
        self.proc.stdout.close()


def xdo(*args):
    subprocess.run(["xdotool", *args], check=True)


class Hotkeys(unittest.TestCase):
    def start(self, commands):
        work = key_workdir()
        with open(os.path.join(work, "commands.toml"), "w", encoding="utf-8") as f:
            f.write(commands)
        m = Meru(work)
        self.addCleanup(m.kill)
        m.wait_ready()
        m.window()
        return m

    def test_a_chord_runs_its_row_while_another_window_has_the_focus(self):
        grabber = Holder("ctrl+alt+g")  # holds G before MERU starts
        self.addCleanup(grabber.stop)
        m = self.start(COMMANDS)
        m.wait_line("⚠️ 快速鍵 ctrl+alt+g 已被其他程式占用，沒有取得")
        m.wait_line("commands.toml：按鍵 27 列、語句 27 列、遙控按鈕 17 列、快速鍵 2 個")
        focused = Holder()  # takes the focus from MERU's window
        self.addCleanup(focused.stop)

        # Pressed as a person does, and again with Num Lock and Caps Lock on,
        # which X counts as modifiers of their own.
        start = len(m.lines)
        xdo("key", "--clearmodifiers", "ctrl+alt+t")
        first = m.wait_line("hotkey t ran", start=start)
        for lock in ("Num_Lock", "Caps_Lock"):
            xdo("key", lock)
            xdo("key", "ctrl+alt+t")
            first = m.wait_line("hotkey t ran", start=first + 1)
            xdo("key", lock)
        # Held down it repeats its press; the row runs once.
        start = len(m.lines)
        xdo("keydown", "ctrl+alt+t")
        time.sleep(1.0)
        xdo("keyup", "ctrl+alt+t")
        m.wait_line("hotkey t ran", start=start)
        time.sleep(0.5)
        self.assertEqual(m.lines[start:].count("hotkey t ran"), 1, m.lines[start:])
        # The chord the other program holds stays its own.
        xdo("key", "ctrl+alt+g")
        time.sleep(0.5)
        self.assertNotIn("hotkey g ran", m.lines)

        # An edit of the file takes the new chords and gives the old ones back.
        with open(os.path.join(m.work, "commands.toml"), "w", encoding="utf-8") as f:
            f.write('[hotkeys]\n"win+f8" = ["log hotkey f8 ran"]\n')
        m.wait_line("commands.toml 已重新載入：按鍵 27 列、語句 27 列、遙控按鈕 17 列、快速鍵 1 個")
        start = len(m.lines)
        xdo("key", "super+F8")
        m.wait_line("hotkey f8 ran", start=start)
        xdo("key", "ctrl+alt+t")
        time.sleep(0.5)
        self.assertNotIn("hotkey t ran", m.lines[start:])
        m.close_window()
        self.assertEqual(m.wait_exit(), 0)

    def test_chords_that_do_not_read_are_named_by_check(self):
        work = key_workdir()
        path = os.path.join(work, "commands.toml")
        with open(path, "w", encoding="utf-8") as f:
            f.write('[hotkeys]\n"t" = ["chime"]\n"ctrl+hyper+t" = ["chime"]\n'
                    '"ctrl+alt+space" = ["chime", "free_listen"]\n"alt+ctrl+space" = ["chime"]\n')
        r = subprocess.run([os.environ.get("MERU_BIN"), "--check", path], capture_output=True,
                           text=True)
        self.assertEqual(r.returncode, 1)
        self.assertIn('hotkey "ctrl+alt+space": ["chime", "free_listen"]', r.stdout)
        problems = r.stderr + r.stdout
        for want in ('needs ctrl, alt, shift or win', '"hyper" in hotkey "ctrl+hyper+t" is not a '
                     'modifier', "hotkey ctrl+alt+space has a line earlier in the file"):
            self.assertIn(want, problems)


if __name__ == "__main__":
    unittest.main(verbosity=2)
