"""How key presses reach the keyboard table: presses during a spoken answer
are dropped, Escape ends the run after its snapshot's commands, and keys are
taken by their meaning on the user's layout."""
import subprocess
import time
import unittest

from meru_e2e import Meru
from meru_e2e_keys import key_workdir, launched, wait_launched, wait_lines, wait_quiet


class KeyLoop(unittest.TestCase):
    def start(self):
        self.work = key_workdir()
        m = Meru(self.work)
        self.addCleanup(m.kill)
        m.wait_ready()
        self.xdo = lambda *a: subprocess.run(["xdotool", *a], check=True)
        self.xdo("windowfocus", "--sync", m.window())
        return m

    def test_presses_while_speaking_are_dropped_then_escape_after_its_snapshot(self):
        m = self.start()
        start = len(m.lines)
        m.press("t")
        wait_lines(m, 1, start)  # the time is logged, then spoken
        m.press("d", "4", "1", hold=0.05)
        wait_lines(m, 2, start)
        wait_quiet(m)
        self.assertEqual(len(m.lines), start + 2, m.lines[start:])
        self.assertEqual(launched(self.work), [])

        # Escape held with D: D's row runs, then the loop ends.
        start = len(m.lines)
        self.xdo("keydown", "d")
        m.wait_line("key d test...", start=start)
        self.xdo("keydown", "Escape")
        self.assertEqual(m.wait_exit(), 0)
        self.xdo("keyup", "Escape", "d")
        self.assertEqual(m.lines[start:], ["key d test...", "key d test..."])

    def test_letters_follow_the_layout(self):
        # On a French (AZERTY) layout W and Z trade places with the US one:
        # the key that types "w" opens the document, and standby (Z) stays
        # off; Caps Lock does not change a letter's command.
        self.xdo = lambda *a: subprocess.run(["xdotool", *a], check=True)
        if subprocess.run(["setxkbmap", "fr"]).returncode != 0:
            self.skipTest("setxkbmap cannot load the French layout here")
        self.addCleanup(subprocess.run, ["setxkbmap", "us"])
        m = self.start()
        start = len(m.lines)
        m.press("w")
        self.assertEqual([a for _, a in wait_launched(self.work, 1)], ["TEST.docx"])
        m.press("Caps_Lock")
        m.press("w")
        self.assertEqual([a for _, a in wait_launched(self.work, 2)], ["TEST.docx"] * 2)
        m.press("Caps_Lock")
        wait_quiet(m)
        time.sleep(0.3)
        self.assertNotIn("sleep", m.lines[start:])
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
