"""Space: the timed capture. "幾點" is spoken into SDL's disk audio
microphone, a fake recognition service over HTTPS answers "幾點"; MERU echoes
it, pastes it with Ctrl+V, then announces the time."""
import re
import unittest

from meru_e2e import Meru
from meru_e2e_keys import assert_pasted
from meru_e2e_keys import (KeyRecorder, clipboard_text, key_workdir, loud_seconds, mic_phrase,
                           recognition_peer,
                           recognition_toml, RECOGNIZE_PATH, speaker_size, wait_lines, wait_quiet)

TIME = re.compile(r"^(上午|下午|晚上)\d{1,2}點\d{2}分$")
HEARD = ["正在調整環境噪音...", "請開始說話，將錄製 10 秒...", "辨識結果：幾點", "已複製到剪貼簿: 幾點"]


class SpaceKey(unittest.TestCase):
    def test_space_echoes_pastes_then_runs_the_phrase(self):
        service = recognition_peer("幾點")
        self.addCleanup(service.close)
        work = key_workdir(recognition_toml(service))
        m = Meru(work, mic_input=mic_phrase("幾點", work))
        self.addCleanup(m.kill)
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
        self.assertEqual([r["path"] for r in service.requests()], [RECOGNIZE_PATH])
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
