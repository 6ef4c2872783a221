"""recognition.match = "near" on the real binary: Space captures from SDL's
disk audio microphone and a recognition service over HTTPS on loopback
answers with a text that no phrase equals. A text that sounds like a phrase
runs its row and says which; a sentence that merely holds a phrase runs
nothing and says so."""
import json
import unittest

from meru_e2e import Meru
from meru_e2e_keys import (RECOGNIZE_PATH, key_workdir, launched, mic_phrase, recognition_peer,
                           recognition_toml, wait_launched, wait_quiet)

RADIO = "https://www.radio-taiwan.com/zhong-guang-liu-xing-wang-i-like-radio2"


def hears(text):
    """The service's routes when it hears `text` in everything."""
    answer = {"results": [{"alternatives": [{"transcript": text, "confidence": 0.9}]}]}
    return {RECOGNIZE_PATH: {"headers": {"Content-Type": "application/json"},
                             "body": json.dumps(answer, ensure_ascii=False)}}


class NearMatching(unittest.TestCase):
    def test_a_near_text_runs_its_row_and_a_far_one_nothing(self):
        service = recognition_peer()
        self.addCleanup(service.close)
        toml = recognition_toml(service).replace("[recognition]\n",
                                                 '[recognition]\nmatch = "near"\n', 1)
        work = key_workdir(toml)
        m = Meru(work, mic_input=mic_phrase("收音機", work))
        self.addCleanup(m.kill)
        m.wait_ready()

        def capture(text):
            service.set_routes(hears(text))
            start = len(m.lines)
            m.press("space")
            m.wait_line("已複製到剪貼簿: " + text, timeout=60, start=start)
            wait_quiet(m)
            return m.lines[start:]

        near = "打开收音机"
        lines = capture(near)
        self.assertEqual(lines[-1], "近似：打开收音机 → 收音機", lines)
        self.assertEqual([arg for _, arg in wait_launched(work, 1)], [RADIO])

        far = "今天新聞說收音機的銷量比十年前少了一半以上"
        lines = capture(far)
        self.assertEqual(lines[-1], "沒有相近的指令：" + far, lines)
        self.assertEqual([arg for _, arg in launched(work)], [RADIO], "the far text opened something")
        self.assertEqual(len(service.requests()), 2)
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
