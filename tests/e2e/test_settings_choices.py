"""Settings that take one of a fixed set of words, on the real binary on a
real X server: a word that is none of them gives one console line with its
place in meru.toml naming the choices, the window's 錯誤 row counts it, and
MERU goes on with the built-in value."""
import time
import unittest

from meru_e2e import Meru, make_workdir, screenshot
from meru_e2e_keys import (key_workdir, launched, mic_phrase, recognition_peer, recognition_toml,
                           wait_launched, wait_quiet)
from startup_cases import NO_RECOGNITION
from test_status_area import GOOGLE, UNSET, Row

# A text near to the phrase 收音機 but not it: near matching (the built-in
# value) runs its row.
NEAR_RADIO = "打开收音机"
RADIO = "https://www.radio-taiwan.com/zhong-guang-liu-xing-wang-i-like-radio2"


def problem_row(line, text):
    """The 錯誤 row for one problem of meru.toml whose console line is `line`
    and whose Chinese is `text`."""
    return Row("error", "錯誤：meru.toml：1 個問題，第 %s 行：%s" % (line.split(":")[1], text),
               fit=True)


class SettingsChoices(unittest.TestCase):
    def wait_rows(self, m, rows, timeout=10):
        deadline = time.monotonic() + timeout
        while True:
            shot = screenshot(m.window())
            missing = [r.text for r in rows if not r.shown_in(shot)]
            if not missing:
                return
            self.assertLess(time.monotonic(), deadline, "the rows do not show %r" % missing)
            time.sleep(0.1)

    def listening_stays_off(self, m, work):
        self.wait_rows(m, [Row("listen", GOOGLE)])
        self.assertFalse([l for l in m.lines if l.startswith("聆聽：")], m.lines)

    def keys_by_session(self, m, work):
        # XTest on an X11 session, which needs no word at start-up.
        self.assertFalse([l for l in m.lines if l.startswith("Keys:")], m.lines)

    def service_auto(self, m, work):
        # Neither a model nor a key: auto says that none can work.
        self.assertIn(NO_RECOGNITION, m.lines)
        self.wait_rows(m, [Row("listen", UNSET)])

    def match_near(self, m, work):
        start = len(m.lines)
        m.press("space")
        m.wait_line("已複製到剪貼簿: " + NEAR_RADIO, timeout=60, start=start)
        wait_quiet(m)
        self.assertEqual([l for l in m.lines[start:] if l.startswith("近似：")],
                         ["近似：" + NEAR_RADIO + " → 收音機"], m.lines[start:])
        self.assertEqual([arg for _, arg in wait_launched(work, 1)], [RADIO])

    def test_an_unknown_word_is_one_counted_line_and_the_built_in_value_holds(self):
        def plain(toml):
            return lambda: (make_workdir(toml=toml), None)

        def near_radio_service():
            service = recognition_peer(NEAR_RADIO)
            self.addCleanup(service.close)
            toml = recognition_toml(service).replace("[recognition]\n",
                                                     '[recognition]\nmatch = "fuzzy"\n', 1)
            work = key_workdir(toml)
            return work, mic_phrase("收音機", work)

        # (setting, the working directory and its microphone, the line, the
        # window's Chinese for it, how the built-in value shows)
        cases = [
            ("listening.mode", plain('[listening]\nmode = "on"\n[recognition]\napi_key = "k"\n'),
             'meru.toml:2:8: listening.mode "on" is unknown (off, wake or always); '
             "listening is off",
             "不認得 listening.mode 的「on」（可用 off、wake 或 always），不開啟免手持聆聽",
             self.listening_stays_off),
            ("desktop.keys", plain('[desktop]\nkeys = "xtest"\n'),
             'meru.toml:2:8: desktop.keys = "xtest" is not one of auto, x11, portal, wayland, '
             "uinput, so by session",
             "desktop.keys 的「xtest」不是 auto、x11、portal、wayland、uinput 之一，依工作階段選擇",
             self.keys_by_session),
            ("recognition.service", plain('[recognition]\nservice = "whisper"\n'),
             'meru.toml:2:11: recognition.service "whisper" is unknown (auto, local, google or '
             "openai); auto is used",
             "不認得 recognition.service 的「whisper」（可用 auto、local、google 或 openai），使用 auto",
             self.service_auto),
            # key_workdir's [desktop] lines come first.
            ("recognition.match", near_radio_service,
             'meru.toml:5:9: setting recognition.match must be "exact" or "near"; the built-in '
             "value is used", "設定「recognition.match」必須是 exact 或 near，使用內建的值",
             self.match_near),
        ]
        for name, make, line, text, built_in in cases:
            with self.subTest(name):
                work, mic = make()
                m = Meru(work, mic_input=mic)
                try:  # a failed case leaves no window behind for the next
                    m.wait_ready()
                    self.assertEqual([l for l in m.lines if l.startswith("meru.toml")], [line])
                    self.wait_rows(m, [problem_row(line, text)])
                    built_in(m, work)
                    m.press("Escape")
                    self.assertEqual(m.wait_exit(), 0)
                finally:
                    m.kill()


if __name__ == "__main__":
    unittest.main(verbosity=2)
