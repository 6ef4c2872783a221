"""The remote's "G08" runs the same timed capture as Space: the receiver is
tools/remote_sim on a pseudo-terminal, the microphone SDL's disk audio, the
recognition service a fake over HTTPS answering "幾點"."""
import re
import subprocess
import unittest

from meru_e2e import Meru, Receiver
from meru_e2e_keys import assert_pasted
from meru_e2e_keys import (KeyRecorder, clipboard_text, key_workdir, mic_phrase, recognition_peer,
                           recognition_toml, RECOGNIZE_PATH,
                           wait_lines, wait_quiet)

TIME = re.compile(r"^(上午|下午|晚上)\d{1,2}點\d{2}分$")
HEARD = ["正在調整環境噪音...", "請開始說話，將錄製 10 秒...", "辨識結果：幾點", "已複製到剪貼簿: 幾點"]


class RemoteVoiceButton(unittest.TestCase):
    def test_g08_echoes_pastes_then_runs_the_phrase(self):
        service = recognition_peer("幾點")
        self.addCleanup(service.close)
        work = key_workdir(recognition_toml(service))
        sim = Receiver(self, work, "wait ver")
        m = Meru(work, mic_input=mic_phrase("幾點", work))
        self.addCleanup(m.kill)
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
        self.assertEqual([r["path"] for r in service.requests()], [RECOGNIZE_PATH])
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
