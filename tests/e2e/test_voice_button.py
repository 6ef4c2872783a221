"""The remote's voice button end to end: tools/remote_sim sends "G08" to the
real binary, whose timed capture listens to SDL's disk microphone, has the
phrase recognised by the tests' HTTPS peer, speaks it, copies it to the X
clipboard and pastes it with Ctrl+V; the phrase table then acts on it."""
import os
import re
import shutil
import subprocess
import time
import unittest

import meru_e2e_recognizer as recognizer
from meru_e2e import Meru, Receiver, make_workdir
from meru_e2e_keys import KeyRecorder
from meru_e2e_audio import silence, sound_after_tone, spoken, voiced_seconds, MIC_RATE

TIME_RE = re.compile(r"(上午|中午|下午|晚上)\d+點\d\d分")


class VoiceButton(recognizer.ServicePerClass, unittest.TestCase):
    def test_g08_echoes_copies_pastes_then_acts(self):
        work = make_workdir(toml=recognizer.settings(
            self.peer.url(recognizer.path("google", "text")), self.peer.ca_file, key="e2e-key-08",
            timeout_s=10))
        self.addCleanup(shutil.rmtree, work, True)
        phrase = spoken("幾點", work)
        mic = os.path.join(work, "mic.raw")
        with open(mic, "wb") as f:
            f.write(silence(1.5) + phrase)

        keys = KeyRecorder()
        self.addCleanup(keys.stop)
        # The focused window that the paste goes to: another client's.
        target = subprocess.Popen(["xmessage", "-geometry", "+650+450", "paste target"],
                                  stderr=subprocess.DEVNULL)
        self.addCleanup(target.wait)
        self.addCleanup(target.kill)
        sim = Receiver(self, work, "wait ver")
        m = Meru(work, mic_input=mic)
        self.addCleanup(m.kill)
        m.wait_line("linking...")
        m.wait_ready()
        wid = None
        deadline = time.monotonic() + 20
        while not wid and time.monotonic() < deadline:
            wid = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^xmessage$"],
                                 capture_output=True, text=True).stdout.split()
            time.sleep(0.05)
        self.assertTrue(wid, "the paste target did not appear")
        subprocess.run(["xdotool", "windowfocus", "--sync", wid[0]], check=True)

        sim.send("G08")
        at = m.wait_line("b'G08'")
        self.assertEqual(m.wait_line("正在調整環境噪音...", start=at), at + 1)
        m.wait_line("請開始說話，將錄製 10 秒...", start=at)
        heard = m.wait_line("辨識結果：幾點", start=at, timeout=60)
        copied = m.wait_line("已複製到剪貼簿: 幾點", start=heard)
        self.assertEqual(copied, heard + 1)
        # The phrase table acts after the paste: "幾點" announces the time.
        deadline = time.monotonic() + 30
        while len(m.lines) <= copied + 1 and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertRegex(m.lines[copied + 1], TIME_RE)

        # Another X client reads the clipboard from MERU, Chinese intact.
        clip = subprocess.run(["xclip", "-o", "-selection", "clipboard"],
                              capture_output=True, timeout=10)
        self.assertEqual(clip.stdout.decode("utf-8"), "幾點")

        # Ctrl+V, half a second after the copy: the pause is a real sleep.
        copy_time = m.times[copied]
        deadline = time.monotonic() + 10
        while len(keys.after(copy_time)) < 4 and time.monotonic() < deadline:
            time.sleep(0.05)
        after = keys.after(copy_time)
        self.assertEqual([e for _, e in after[:4]],
                         ["down Control_L", "down v", "up v", "up Control_L"], after)
        delay = after[1][0] - copy_time
        self.assertGreater(delay, 0.3, after)
        self.assertLess(delay, 5.0, after)

        # The service heard the phrase with the key and in Taiwan Chinese.
        seen = [recognizer.describe(r) for r in self.peer.requests()]
        self.assertEqual(len(seen), 1, seen)
        self.assertNotIn("broken", seen[0])
        self.assertEqual((seen[0]["language"], seen[0]["key"]), ("zh-TW", "e2e-key-08"))
        self.assertGreater(seen[0]["samples"] / MIC_RATE, voiced_seconds(phrase) + 0.4)
        self.assertFalse(any("e2e-key-08" in line for line in m.lines))

        # A close request ends the loop even while the announcement plays,
        # and cuts the announcement short.
        m.close_window()
        self.assertEqual(m.wait_exit(), 0)
        # The tone, then the spoken echo (spoken before the copy).
        with open(m.audio_out, "rb") as f:
            tone_end, sound = sound_after_tone(f.read())
        self.assertIsNotNone(tone_end, "no start tone in the speaker output")
        self.assertGreater(sound, 0.3, "no echo after the tone")


if __name__ == "__main__":
    unittest.main(verbosity=2)
