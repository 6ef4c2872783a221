"""Voice capture with SDL's disk audio driver as the microphone and a fake
recognition service over HTTPS on loopback.

The microphone input is a 16 kHz mono S16 file (SDL_DISKAUDIOFILEIN) that
SDL plays in real time; after its end the microphone hears silence.
"""
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import meru_e2e_recognizer as recognizer
from meru_e2e_audio import MIC_RATE as RATE, silence, spoken, voiced_seconds
from meru_e2e import TOOLS


class VoiceCapture(recognizer.ServicePerClass, unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="meru-voice-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def run_capture(self, mic, service="google", outcome="text", mode="timed"):
        with open(os.path.join(self.work, "meru.toml"), "w", encoding="utf-8") as f:
            f.write(recognizer.settings(self.peer.url(recognizer.path(service, outcome)),
                                        self.peer.ca_file, key="e2e-key-77", service=service,
                                        timeout_s=10))
        mic_path = os.path.join(self.work, "mic.raw")
        with open(mic_path, "wb") as f:
            f.write(mic)
        env = dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILEIN=mic_path,
                   SDL_DISKAUDIOFILE=os.path.join(self.work, "speaker.raw"))
        before = len(self.peer.requests())
        start = time.monotonic()
        proc = subprocess.run([os.path.join(TOOLS, "voicecap"), mode], cwd=self.work, env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120)
        took = time.monotonic() - start
        lines = proc.stdout.decode("utf-8").splitlines()
        self.assertEqual(proc.returncode, 0, lines)
        return lines, [recognizer.describe(r) for r in self.peer.requests()[before:]], took

    def test_silence_gives_the_no_speech_marker_after_the_wait(self):
        lines, requests, took = self.run_capture(silence(12))
        self.assertEqual(lines[0], "正在調整環境噪音...")
        self.assertIn("請開始說話，將錄製 10 秒...", lines)
        self.assertEqual(lines[-2:], ["❌ 未检测到语音输入", "result: ---無語音"])
        self.assertEqual(requests, [])
        # 0.5 s of calibration and 10 s of listening, in audio time.
        self.assertGreater(took, 10.3)

    def test_spoken_phrase_reaches_the_service_and_comes_back(self):
        phrase = spoken("幾點", self.work)
        for service in ("google", "openai"):
            with self.subTest(service=service):
                lines, requests, _ = self.run_capture(silence(2) + phrase, service)
                self.assertIn("辨識結果：幾點", lines)
                self.assertIn("已複製到剪貼簿: 幾點", lines)
                self.assertEqual(lines[-1], "result: 幾點")
                self.assertEqual(len(requests), 1)
                r = requests[0]
                self.assertNotIn("broken", r)
                self.assertEqual(r["language"], "zh-TW" if service == "google" else "zh")
                self.assertEqual(r["key"], "e2e-key-77")
                self.assertEqual((r["rate"], r["channels"], r["bits"]), (16000, 1, 16))
                self.assertGreater(r["peak"], 5000)  # the speech itself, not silence
                # The phrase with 0.5 s before it and at most ~0.5 s after it.
                heard = r["samples"] / RATE
                voiced = voiced_seconds(phrase)
                self.assertGreater(heard, voiced + 0.4, r)
                self.assertLess(heard, voiced + 1.3, r)
                self.assertFalse(any("e2e-key-77" in line for line in lines))

    def test_service_outcomes_in_both_captures(self):
        phrase = spoken("大聲", self.work)
        cases = [
            ("timed", "google", "noresult", "無法辨識語音"),
            ("timed", "openai", "error400", "Google 服務錯誤：Invalid audio: sample rate mismatch"),
            ("free", "openai", "noresult", "x"),
            ("free", "google", "error500", "No response : HTTP status 500"),
        ]
        for mode, service, outcome, line in cases:
            with self.subTest(mode=mode, service=service, outcome=outcome):
                lines, requests, _ = self.run_capture(silence(1.5) + phrase, service, outcome, mode)
                self.assertEqual(lines[-2:], [line, "result: nothing"])
                self.assertEqual(len(requests), 1)
                if mode == "free":
                    self.assertEqual(lines[0], "Say ...")


if __name__ == "__main__":
    unittest.main(verbosity=2)
