"""Opening items and standby of meru.exe under wine: items as the commands
write them (relative, with backslashes, on a drive letter, in Chinese) reach
the configured open command as one argument each; standby walks the power
menu with keys that keywin.exe, the window in front, receives."""
import os
import time
import unittest

from meru_e2e_keys import wait_quiet
from meru_wine import (Linked, PREFIX, WineMeru, make_workdir, recording_toml, recorded,
                       wait_recorded, write_toml)

VK_LWIN, VK_X, VK_U, VK_S = 0x5B, 0x58, 0x55, 0x53


class WindowsDesktop(unittest.TestCase):
    def drive_d(self):
        """Drive D: of the prefix as a folder of the test, with the filming
        document in it."""
        d = make_workdir(assets=False)
        os.makedirs(os.path.join(d, "115", "226"))
        open(os.path.join(d, "115", "226", "拍片M3.docx"), "w").close()
        link = os.path.join(PREFIX, "dosdevices", "d:")
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(d, link)
        self.addCleanup(os.remove, link)

    def test_items_reach_the_open_command_as_written(self):
        self.drive_d()
        work = make_workdir()
        # Arguments that only the Windows quoting rules bring across whole.
        tricky = ["two words", 'a " quote', "ends in \\", 'slashes \\\\" quote', "", "拍片"]
        write_toml(work, recording_toml(work, args=tricky))
        open(os.path.join(work, "TEST.DOCX"), "w").close()
        m = WineMeru(work)
        self.addCleanup(m.kill)
        m.wait_ready(timeout=60)
        launched = os.path.join(work, "launched.txt")
        cases = [  # key, the items the open command gets, one argument each
            ("1", ["TEST.DOCX"]),
            ("7", ["D:\\115\\226\\拍片M3.docx"]),
            ("F1", ["http://meru.example.org/", "meru.TXT"]),
        ]
        count = 0
        for key, items in cases:
            with self.subTest(key=key):
                m.press(key)
                count += len(items)
                got = wait_recorded(launched, count)
                self.assertEqual([args for _, args in got[count - len(items):]],
                                 [tricky + [i] for i in items], (got, m.lines[-5:]))
                wait_quiet(m)
        # A missing item: one line, nothing started.
        os.remove(os.path.join(work, "TEST.DOCX"))
        start = len(m.lines)
        m.press("1")
        m.wait_line('open "TEST.DOCX": No such file or directory', start=start)
        time.sleep(0.5)
        self.assertEqual(len(recorded(launched)), count)
        m.press("Escape")
        self.assertEqual(m.wait_exit(timeout=30), 0)

    def test_standby_walks_the_power_menu(self):
        # The remote's standby button, so that keywin.exe can stay in front.
        linked = Linked(self, make_workdir())
        m, keys = linked.meru, linked.keys
        os.write(linked.master, b"G09")
        m.wait_line("sleep", start=m.wait_line("stby", start=linked.linking))
        s = keys.wait_down(VK_S)
        self.assertEqual(len(s), 1, (keys.events(), m.lines[-5:]))
        keys.wait_key("up", VK_S)  # the last event: the list is complete
        events = [(kind, vk) for _, kind, vk, _ in keys.events()]
        self.assertEqual(events, [("down", VK_LWIN), ("down", VK_X), ("up", VK_X), ("up", VK_LWIN),
                                  ("down", VK_U), ("up", VK_U), ("down", VK_S), ("up", VK_S)])
        u = keys.wait_down(VK_U)
        # The menu's 1 s to open between U and S; a loaded machine may hand
        # either key to the window late, so only a gap far off counts.
        gap = s[0][0] - u[0][0]
        self.assertGreater(gap, 0.6, keys.events())
        self.assertLess(gap, 2.0, keys.events())
        m.close_window()  # keywin.exe has the focus
        self.assertEqual(m.wait_exit(timeout=30), 0)

if __name__ == "__main__":
    unittest.main(verbosity=2)
