"""Keys 2 and P start the presentation: the real binary on its own X server,
a recording launcher and the X key recorder for the injected F5."""
import subprocess
import time
import unittest

from meru_e2e import Meru
from meru_e2e_keys import KeyRecorder, key_workdir, launched, wait_launched, wait_quiet


class PresentationKeys(unittest.TestCase):
    def setUp(self):
        self.work = key_workdir()
        self.m = Meru(self.work)
        self.addCleanup(self.m.kill)
        self.m.wait_ready()
        self.keys = KeyRecorder()
        self.addCleanup(self.keys.stop)

    def press_and_settle(self, key, opens):
        before_opens = len(launched(self.work))
        before_f5 = len(self.keys.downs("F5"))
        start = len(self.m.lines)
        self.m.press(key)
        got = wait_launched(self.work, before_opens + opens)[before_opens:]
        f5 = self.keys.wait_down("F5", before_f5 + opens)[before_f5:]
        wait_quiet(self.m)
        return self.m.lines[start:], got, f5

    def test_2_then_p_then_both(self):
        # Each key opens the presentation, then presses F5: key 2 about 2 s
        # later, key P about 1 s later (the least and the most seconds).
        for key, least, most in (("2", 1.7, 4.0), ("p", 0.7, 2.5)):
            with self.subTest(key=key):
                lines, opens, f5 = self.press_and_settle(key, 1)
                self.assertEqual(lines, ["test ppt"])
                self.assertEqual([a for _, a in opens], ["TEST.PPTX"])
                self.assertEqual(len(f5), 1)
                self.assertGreater(f5[0] - opens[0][0], least)
                self.assertLess(f5[0] - opens[0][0], most)

        # Both held for one key-down: twice, row 2's waits first (2 s, F5,
        # 1 s, then P's 1 s and F5). Two key-downs could each be handled
        # alone, so 2 and P go down while key 4's command runs (their
        # key-downs are dropped), and a Shift key-down, which has no command
        # of its own, then runs both held rows.
        before_opens, before_f5 = len(launched(self.work)), len(self.keys.downs("F5"))
        start = len(self.m.lines)
        xdo = lambda *a: subprocess.run(["xdotool", *a], check=True)
        xdo("windowfocus", "--sync", self.m.window())
        xdo("keydown", "4")
        self.m.wait_line("mute....", start=start)
        xdo("keydown", "2", "p")
        time.sleep(1.5)  # the command's 0.5 s pause and the drain are over
        xdo("keyup", "4")
        xdo("keydown", "Shift_L")
        time.sleep(0.1)
        xdo("keyup", "Shift_L", "2", "p")
        opens = wait_launched(self.work, before_opens + 2)[before_opens:]
        f5 = self.keys.wait_down("F5", before_f5 + 2)[before_f5:]
        wait_quiet(self.m)
        lines = self.m.lines[start:]
        self.assertEqual(lines[0], "mute....")
        lines = lines[1:]
        self.assertEqual(lines, ["test ppt", "test ppt"])
        self.assertEqual([a for _, a in opens], ["TEST.PPTX", "TEST.PPTX"])
        self.assertEqual(len(f5), 2)
        self.assertGreater(f5[0] - opens[0][0], 1.7)  # row 2's wait, not P's
        self.assertLess(opens[1][0] - f5[0], 1.0 + 2.0)
        self.assertGreater(opens[1][0] - f5[0], 0.7)  # row 2's closing second
        self.assertGreater(f5[1] - opens[1][0], 0.7)
        time.sleep(0.5)
        self.assertEqual(len(launched(self.work)), 4, "nothing more opened afterwards")

        self.m.press("Escape")
        self.assertEqual(self.m.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
