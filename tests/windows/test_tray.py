"""The tray icon of meru.exe under wine: Shell_NotifyIcon takes it (no
"系統匣：" line), and its menu, opened by a right click on the icon as the
taskbar passes it on (trayclick.exe), runs its entries in MERU's loop: the
commands file opens through the open command, and 結束 ends MERU."""
import os
import subprocess
import time
import unittest

from meru_wine import (WIN_TOOLS, WineMeru, make_workdir, recorded, recording_toml,
                       wait_recorded, write_toml)


def click(*args):
    r = subprocess.run(["wine", os.path.join(WIN_TOOLS, "trayclick.exe"), *args],
                       capture_output=True, text=True, timeout=60)
    return r.stdout.strip()


class WindowsTray(unittest.TestCase):
    def test_icon_added_and_its_menu_opens_the_commands_file_and_quits(self):
        work = make_workdir()
        write_toml(work, recording_toml(work))
        with open(os.path.join(work, "commands.toml"), "w", encoding="utf-8") as f:
            f.write("# the built-in rows\n")
        m = WineMeru(work)
        self.addCleanup(m.kill)
        m.wait_ready(timeout=60)
        # Up twice from the end: 開啟指令檔, the entry before 結束.
        self.assertEqual(click("right", "2"), "clicked")
        launched = os.path.join(work, "launched.txt")
        wait_recorded(launched, 1)
        self.assertEqual([args for _, args in recorded(launched)], [["commands.toml"]])
        self.assertEqual(click("right", "1"), "clicked")
        self.assertEqual(m.wait_exit(timeout=30), 0)
        self.assertFalse([l for l in m.lines if l.startswith("系統匣：")], m.lines)


if __name__ == "__main__":
    unittest.main(verbosity=2)
