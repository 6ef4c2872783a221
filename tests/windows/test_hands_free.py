"""Hands-free listening from meru.exe under wine: the voice input's thread owns
SDL's disk microphone, the voice detector cuts the one command out of the
silence around it, the recognition peer on localhost hears it once, and the
row runs."""
import os
import time
import unittest

import meru_e2e_recognizer as recognizer
from meru_e2e_keys import RECOGNIZE_PATH, TIME, mic_phrase, recognition_peer
from meru_wine import WineMeru, make_workdir, win_path, write_toml


class WindowsHandsFree(unittest.TestCase):
    def test_a_spoken_command_runs_once_without_a_key(self):
        service = recognition_peer("幾點")
        self.addCleanup(service.close)
        work = make_workdir()
        write_toml(work, recognizer.settings(service.url(RECOGNIZE_PATH),
                                             win_path(service.ca_file).replace("\\", "\\\\")) +
                   '[listening]\nmode = "always"\n')
        m = WineMeru(work, mic_input=mic_phrase("幾點", work, quiet_before=4.0))
        self.addCleanup(m.kill)
        m.wait_line("聆聽：醒著", timeout=60)
        # wine on a loaded machine may take long to start; the phrase comes
        # 4 s after the microphone opened, and its answer once it is heard.
        deadline = time.monotonic() + 90
        while not any(TIME.match(l) for l in m.lines) and time.monotonic() < deadline:
            time.sleep(0.2)
        time.sleep(3)
        self.assertEqual(sum(1 for l in m.lines if TIME.match(l)), 1,
                         (m.lines, "requests: %r" % [r["path"] for r in service.requests()]))
        self.assertEqual([r["path"] for r in service.requests()], [RECOGNIZE_PATH])
        m.close_window()
        self.assertEqual(m.wait_exit(timeout=30), 0)


if __name__ == "__main__":
    unittest.main()
