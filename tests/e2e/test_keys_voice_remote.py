"""The remote's "G08" runs the same timed capture as Space: the receiver is
tools/remote_sim on a pseudo-terminal, the microphone SDL's disk audio, the
recognition service a fake over HTTPS answering "幾點"."""
import subprocess
import unittest

from meru_e2e import Receiver
from meru_e2e_keys import (HEARD, RECOGNIZE_PATH, TIME, Hearing, KeyRecorder, assert_pasted,
                           wait_lines, wait_quiet)


class RemoteVoiceButton(unittest.TestCase):
    def test_g08_echoes_pastes_then_runs_the_phrase(self):
        hearing = Hearing(self)
        sim = Receiver(self, hearing.work, "wait ver")
        m = hearing.start()
        m.wait_ready()
        m.wait_line("linking...")
        keys = KeyRecorder()
        self.addCleanup(keys.stop)
        # The paste goes to the focused window: MERU's own here.
        subprocess.run(["xdotool", "windowfocus", "--sync", m.window()], check=True)
        start = len(m.lines)
        sim.send("G08")
        at = m.wait_line("b'G08'", start=start)
        lines = wait_lines(m, 5, at + 1)
        self.assertEqual(lines[:4], HEARD)
        self.assertRegex(lines[4], TIME)
        wait_quiet(m)
        self.assertEqual(len(m.lines), at + 6, m.lines[at:])
        assert_pasted(self, keys, "幾點")
        self.assertEqual([r["path"] for r in hearing.service.requests()], [RECOGNIZE_PATH])
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
