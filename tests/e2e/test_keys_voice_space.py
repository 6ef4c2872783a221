"""Space: the timed capture. "幾點" is spoken into SDL's disk audio
microphone, a fake recognition service over HTTPS answers "幾點"; MERU echoes
it, pastes it with Ctrl+V, then announces the time."""
import unittest

from meru_e2e_keys import (HEARD, RECOGNIZE_PATH, TIME, Hearing, KeyRecorder, assert_pasted,
                           loud_seconds, speaker_size, wait_lines, wait_quiet)


class SpaceKey(unittest.TestCase):
    def test_space_echoes_pastes_then_runs_the_phrase(self):
        hearing = Hearing(self)
        m = hearing.start()
        m.wait_ready()
        keys = KeyRecorder()
        self.addCleanup(keys.stop)
        start, audio = len(m.lines), speaker_size(m)
        m.press("space")
        lines = wait_lines(m, 5, start)
        self.assertEqual(lines[:4], HEARD)
        self.assertRegex(lines[4], TIME)
        wait_quiet(m)
        self.assertEqual(len(m.lines), start + 5, m.lines[start:])
        # Pasted into the focused window: Ctrl+V went to the X server.
        assert_pasted(self, keys, "幾點")
        # The tone, the echo and the time were played.
        self.assertGreater(loud_seconds(m, audio), 1.5)
        self.assertEqual([r["path"] for r in hearing.service.requests()], [RECOGNIZE_PATH])
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
