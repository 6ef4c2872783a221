"""Hotkeys of meru.exe under wine: RegisterHotKey takes the chords of the
[hotkeys] table, so a chord typed while another Windows window (keywin.exe)
has the focus runs its row; a chord another program registered first
(hotkeyhold.exe) gives its one line."""
import os
import subprocess
import time
import unittest

from meru_wine import WIN_TOOLS, KeyWindow, WineMeru, make_workdir

COMMANDS = '[hotkeys]\n"ctrl+alt+t" = ["log hotkey t ran"]\n"ctrl+alt+g" = ["log hotkey g ran"]\n'


class WindowsHotkeys(unittest.TestCase):
    def test_a_chord_runs_its_row_while_another_window_has_the_focus(self):
        holder = subprocess.Popen(["wine", os.path.join(WIN_TOOLS, "hotkeyhold.exe"), "g"],
                                  stdout=subprocess.PIPE, text=True)
        self.addCleanup(holder.wait)
        self.addCleanup(holder.kill)
        self.assertEqual(holder.stdout.readline().strip(), "ready")
        work = make_workdir()
        with open(os.path.join(work, "commands.toml"), "w", encoding="utf-8") as f:
            f.write(COMMANDS)
        m = WineMeru(work)
        self.addCleanup(m.kill)
        m.wait_ready(timeout=60)
        m.wait_line("⚠️ 快速鍵 ctrl+alt+g 已被其他程式占用，沒有取得")
        m.window()
        keys = KeyWindow(work)  # a Windows window in front of MERU's
        self.addCleanup(keys.stop)
        start = len(m.lines)
        # Typed on the X display: wine hands the keys to its window in front
        # and checks them against the hotkeys registered, as Windows does.
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+alt+t"], check=True)
        first = m.wait_line("hotkey t ran", start=start, timeout=30)
        subprocess.run(["xdotool", "key", "ctrl+alt+t"], check=True)
        m.wait_line("hotkey t ran", start=first + 1, timeout=30)
        subprocess.run(["xdotool", "key", "ctrl+alt+g"], check=True)
        time.sleep(1)
        self.assertNotIn("hotkey g ran", m.lines)
        m.close_window()
        self.assertEqual(m.wait_exit(timeout=30), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
