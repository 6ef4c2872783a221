"""The microphone of one's choice on the real binary, with SDL's disk audio
driver (one recording device, "System audio capture device"): the chosen
name opens, a name that is not there gives its one line and the default,
the 聆聽 row names it, and --list-audio prints the devices."""
import os
import subprocess
import time
import unittest

from meru_e2e import MERU_BIN, Meru, screenshot
from meru_e2e_keys import key_workdir, mic_phrase, wait_quiet
from test_status_area import Row

DEVICE = "System audio capture device"  # the disk driver's one recording device
MISSING = ("⚠️ audio.microphone 的「Headset」不在錄音裝置之中（meru --list-audio 會列出它們），"
           "改用預設的麥克風錄音")


class MicrophoneChoice(unittest.TestCase):
    def test_the_chosen_name_or_the_default_records_and_the_row_names_it(self):
        cases = [
            ("none chosen", "", "聆聽：待命（Google）", False),
            ("a device there", '[audio]\nmicrophone = "%s"\n' % DEVICE,
             "聆聽：待命（Google，麥克風 %s）" % DEVICE, False),
            ("a name not there", '[audio]\nmicrophone = "Headset"\n',
             "聆聽：待命（Google，預設麥克風）", True),
        ]
        for name, toml, row, missing in cases:
            with self.subTest(name):
                work = key_workdir('[recognition]\napi_key = "k"\n' + toml)
                m = Meru(work, mic_input=mic_phrase("幾點", work))
                self.addCleanup(m.kill)
                m.wait_ready()
                listen = Row("listen", row, fit=True)
                deadline = time.monotonic() + 10
                while not listen.shown_in(screenshot(m.window())):
                    self.assertLess(time.monotonic(), deadline, "%s: the row shows no %r"
                                    % (name, row))
                    time.sleep(0.1)
                self.assertEqual(m.lines.count(MISSING), 1 if missing else 0, m.lines)
                # Space records through the device opened.
                start = len(m.lines)
                m.press("space")
                m.wait_line("正在調整環境噪音...", start=start)
                m.wait_line("請開始說話，將錄製 10 秒...", start=start)
                wait_quiet(m)
                self.assertNotIn("⚠️ 麦克风或录音出现未知错误", "\n".join(m.lines))
                self.assertEqual(m.lines.count(MISSING), 1 if missing else 0,
                                 "said once, not again at the capture")
                m.kill()

    def test_list_audio_prints_both_kinds_as_the_settings_take_them(self):
        r = subprocess.run([MERU_BIN, "--list-audio"], capture_output=True, text=True,
                           env=dict(os.environ, SDL_AUDIODRIVER="disk"), timeout=30)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, "錄音裝置（audio.microphone）：\n"
                         '  "System audio capture device"\n'
                         "播放裝置（audio.speaker）：\n"
                         '  "System audio output device"\n')


if __name__ == "__main__":
    unittest.main(verbosity=2)
