"""Talking over MERU from meru.exe under wine: its playback goes through
the room (tests/tools/room, run natively) back to its microphone, its echo
is cancelled, and the sleep phrase said over a long answer stops the answer
and puts hands-free listening to sleep, as on Linux.

SDL's disk capture under wine reads a pipe once per buffer without waiting
for a whole one and takes a pipe nobody writes for its end: the room holds
the microphone's pipe open and writes it in whole capture buffers
(1024 samples, 2048 bytes)."""
import os
import shutil
import time
import unittest

import meru_e2e_recognizer as recognizer
from meru_e2e_room import Room
from meru_wine import WineMeru, make_workdir, win_path
from test_barge_in import COMMANDS, answer

CAPTURE_BUFFER = 2048  # bytes: one read of MERU's capture (speech/microphone.cpp)
ROUTE = "/google/wine/v1/speech:recognize"


class WindowsBargeIn(recognizer.ServicePerClass, unittest.TestCase):
    def test_the_sleep_phrase_over_a_long_answer_stops_it(self):
        self.peer.set_routes({ROUTE: {"sequence": [answer(t) for t in
                                                   ("念新聞", "電腦休息", "unexpected")]}})
        toml = recognizer.settings(self.peer.url(ROUTE),
                                   win_path(self.peer.ca_file).replace("\\", "\\\\"),
                                   key="e2e-key-bi", timeout_s=10)
        work = make_workdir(toml=toml + '[listening]\nmode = "always"\nbarge_in = true\n')
        self.addCleanup(shutil.rmtree, work, True)
        with open(os.path.join(work, "commands.toml"), "w", encoding="utf-8") as f:
            f.write(COMMANDS)
        # wine takes a while from opening the speaker to opening the
        # microphone: the first phrase comes well after both.
        r = Room(work, [("念新聞", "@10"), ("電腦休息", "+2")], mic_chunk=CAPTURE_BUFFER)
        self.addCleanup(r.close)
        m = WineMeru(work, env=r.env(), mic_input=r.mic)
        self.addCleanup(m.kill)
        m.wait_line("聆聽：醒著", timeout=60)
        spoke = r.phrase_at(1, timeout=90)
        m.wait_line("聆聽：休眠", timeout=60)
        time.sleep(1)
        # The answer stops soon after the user begins (what plays after it
        # is the sleep notes, 0.2 s).
        self.assertLess(r.sound_seconds(spoke + 0.6, spoke + 6), 0.5)
        got = self.peer.requests()
        self.assertEqual(len(got), 2, [recognizer.describe(g) for g in got])
        m.close_window()
        self.assertEqual(m.wait_exit(timeout=30), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
