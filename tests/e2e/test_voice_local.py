"""Recognition on this computer: the real binary with whisper.cpp and a model
generated here (tools/make_whisper_model), no recognition server at all.
Space and the remote's "G08" run the timed capture; the microphone is SDL's
disk audio with a phrase spoken by espeak-ng."""
import os
import re
import subprocess
import threading
import time
import unittest

from meru_e2e import TOOLS, Meru
from meru_e2e_keys import assert_pasted
from meru_e2e_keys import (KeyRecorder, clipboard_text, key_workdir, mic_phrase, wait_lines,
                           wait_quiet)

TIME = re.compile(r"^(上午|下午|晚上)\d{1,2}點\d{2}分$")
ASK = ["正在調整環境噪音...", "請開始說話，將錄製 10 秒..."]


def make_model(path, *args):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run([os.path.join(TOOLS, "make_whisper_model"), path, *args], check=True)


def start_line(m):
    """The start-up line that names the recognition service."""
    for line in m.lines:
        if line.startswith("語音辨識："):
            return line
    m.wait_line("never", timeout=10)


class LocalRecognition(unittest.TestCase):
    def start(self, work, **kw):
        m = Meru(work, **kw)
        self.addCleanup(m.kill)
        m.wait_ready()
        keys = KeyRecorder()
        self.addCleanup(keys.stop)
        return m, keys

    def test_a_model_installed_while_meru_runs_is_used_at_once(self):
        # "auto" with no model at start-up: nothing, or Google with a key;
        # the model put into the data folder (renamed into place, as
        # --get-model does) is named by the 聆聽 row within a few seconds
        # and hears the next Space.
        from meru_e2e import screenshot
        from meru_e2e_keys import RECOGNIZE_PATH, recognition_peer
        import meru_e2e_recognizer as recognizer
        from test_status_area import Row

        def nothing(test):
            work = key_workdir("")
            return work, "聆聽：語音未設定　執行 meru --get-model base"

        def google(test):
            peer = recognition_peer("Google 聽到的")
            test.addCleanup(peer.close)
            work = key_workdir(recognizer.settings(peer.url(RECOGNIZE_PATH), peer.ca_file,
                                                   service="auto"))
            return work, "聆聽：待命（Google）"

        for name, setup in (("no service", nothing), ("Google", google)):
            with self.subTest(name):
                work, before = setup(self)
                m, keys = self.start(work, mic_input=mic_phrase("幾點", work))
                deadline = time.monotonic() + 10
                while not Row("listen", before).shown_in(screenshot(m.window())):
                    self.assertLess(time.monotonic(), deadline, "the row never said %r" % before)
                    time.sleep(0.1)
                model = os.path.join(work, "data", "meru", "ggml-base.bin")
                make_model(model + ".new", "answer", "幾點")
                os.rename(model + ".new", model)
                m.wait_line("語音辨識：本機，使用 %s（MERU 執行中安裝的）" % model,
                            timeout=15)
                ready = Row("listen", "聆聽：待命（本機 base）")
                deadline = time.monotonic() + 10
                while not ready.shown_in(screenshot(m.window())):
                    self.assertLess(time.monotonic(), deadline, "the row never named the model")
                    time.sleep(0.1)
                start = len(m.lines)
                m.press("space")
                lines = wait_lines(m, 4, start)
                self.assertEqual(lines[:4], ASK + ["辨識結果：幾點", "已複製到剪貼簿: 幾點"])
                wait_quiet(m)
                m.press("Escape")
                self.assertEqual(m.wait_exit(), 0)

    def test_space_with_the_model_in_the_data_folder_runs_the_phrase(self):
        # No settings at all: "auto" finds ggml-base.bin in the user's data
        # folder. The model says 幾點 whatever it hears.
        work = key_workdir("")
        model = os.path.join(work, "data", "meru", "ggml-base.bin")
        make_model(model, "answer", "幾點")
        m, keys = self.start(work, mic_input=mic_phrase("幾點", work))
        self.assertEqual(start_line(m), "語音辨識：本機，使用 %s（在背景載入）"
                         % model)
        start = len(m.lines)
        m.press("space")
        lines = wait_lines(m, 5, start)
        self.assertEqual(lines[:4], ASK + ["辨識結果：幾點", "已複製到剪貼簿: 幾點"])
        self.assertRegex(lines[4], TIME)
        wait_quiet(m)
        self.assertEqual(len(m.lines), start + 5, m.lines[start:])
        assert_pasted(self, keys, "幾點")
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)

    def test_g08_with_random_weights_handles_garbage_like_any_text(self):
        work = key_workdir('[recognition]\nservice = "local"\nmatch = "exact"\n'
                           'model_file = "noise.bin"\nthreads = 2\n')
        make_model(os.path.join(work, "noise.bin"), "random")
        sim = subprocess.Popen([os.path.join(TOOLS, "remote_sim"), os.path.join(work, "com.txt"),
                                "wait ver", "-i"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               text=True)
        self.addCleanup(sim.kill)
        self.assertTrue(sim.stdout.readline().startswith("remote_sim: receiver on /dev/"))
        threading.Thread(target=lambda: list(sim.stdout), daemon=True).start()
        m, keys = self.start(work, mic_input=mic_phrase("打開收音機", work))
        m.wait_line("linking...")
        self.assertEqual(start_line(m), "語音辨識：本機，使用 noise.bin（在背景載入）")
        subprocess.run(["xdotool", "windowfocus", "--sync", m.window()], check=True)
        start = len(m.lines)
        sim.stdin.write("G08\n")
        sim.stdin.flush()
        at = m.wait_line("b'G08'", start=start)
        lines = wait_lines(m, 3, at + 1)
        self.assertEqual(lines[:2], ASK)
        wait_quiet(m)
        lines = m.lines[at + 1:]
        if lines[2] == "無法辨識語音":
            self.assertEqual(len(lines), 3, lines)
        else:
            # Some text: echoed, copied, pasted; no phrase matches it.
            self.assertTrue(lines[2].startswith("辨識結果："), lines)
            text = lines[2][len("辨識結果："):]
            self.assertEqual(lines[3:], ["已複製到剪貼簿: " + text])
            self.assertTrue(keys.wait_down("v"), keys.events)
            self.assertEqual(clipboard_text(), text)
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)

    def test_a_truncated_model_is_told_at_start_and_space_answers_at_once(self):
        work = key_workdir('[recognition]\nservice = "local"\nmodel_file = "cut.bin"\n')
        whole = os.path.join(work, "whole.bin")
        make_model(whole, "answer", "幾點")
        with open(whole, "rb") as f, open(os.path.join(work, "cut.bin"), "wb") as out:
            out.write(f.read()[:3_000_000])
        m, keys = self.start(work, mic_input=mic_phrase("幾點", work))
        self.assertRegex(start_line(m), r"^語音辨識：本機，有問題：the speech model cut\.bin is "
                         r"truncated \(3000000 bytes\): it ends inside tensor ")
        start = len(m.lines)
        pressed = time.monotonic()
        m.press("space")
        lines = wait_lines(m, 1, start)
        self.assertLess(time.monotonic() - pressed, 3, "no recording before the answer")
        self.assertEqual(lines, ["語音未設定：請換掉損壞的 cut.bin"])
        wait_quiet(m)
        self.assertEqual(len(m.lines), start + 1, m.lines[start:])
        m.press("t")  # MERU goes on: the next command runs
        self.assertRegex(wait_lines(m, 1, start + 1)[0], TIME)
        wait_quiet(m)
        # A whole model put in its place is picked up at the next capture.
        os.replace(whole, os.path.join(work, "cut.bin"))
        start = len(m.lines)
        m.press("space")
        lines = wait_lines(m, 3, start)
        self.assertEqual(lines[:2], ASK)
        self.assertEqual(lines[2], "辨識結果：幾點")
        wait_quiet(m)
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)

if __name__ == "__main__":
    unittest.main(verbosity=2)
