"""Keys that speak reports: T (time and date, with D held) and M (the disk
report), on the real binary with SDL's disk audio as the speaker."""
import re
import subprocess
import unittest

from meru_e2e import Meru
from meru_e2e_keys import key_workdir, loud_seconds, speaker_size, wait_lines, wait_quiet

TIME = re.compile(r"(上午|下午|晚上)\d{1,2}點\d{2}分")
DATE = re.compile(r"\d{4}年\d{1,2}月\d{1,2}日，星期[一二三四五六日]")


class ReportKeys(unittest.TestCase):
    def setUp(self):
        self.m = Meru(key_workdir())
        self.addCleanup(self.m.kill)
        self.m.wait_ready()
        self.xdo = lambda *a: subprocess.run(["xdotool", *a], check=True)
        self.xdo("windowfocus", "--sync", self.m.window())

    def test_d_held_and_t_pressed_then_m(self):
        m = self.m
        start = len(m.lines)
        self.xdo("keydown", "d")
        first = m.wait_line("key d test...", start=start)
        audio = speaker_size(m)
        self.xdo("keydown", "t")
        again = m.wait_line("key d test...", start=first + 1)
        wait_lines(m, 2, again + 1)
        wait_quiet(m)
        self.xdo("keyup", "t", "d")
        after = m.lines[again + 1:]
        self.assertEqual(len(after), 2, after)
        self.assertRegex(after[0], TIME)
        self.assertRegex(after[1], DATE)
        self.assertGreater(loud_seconds(m, audio), 1.0, "both sentences were spoken")

        # M: the report of the drive, then its sentence spoken, not logged.
        start, audio = len(m.lines), speaker_size(m)
        m.press("m")
        wait_lines(m, 3, start)
        wait_quiet(m)
        report = m.lines[start:]
        self.assertEqual(len(report), 3, report)
        self.assertRegex(report[0], r"^C 碟總容量: \d+\.\d\d GB$")
        self.assertRegex(report[1], r"^C 碟剩餘空間: \d+\.\d\d GB$")
        self.assertRegex(report[2], r"^已使用空間: \d+\.\d\d GB$")
        self.assertGreater(loud_seconds(m, audio), 1.0, "the free space was spoken")
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
