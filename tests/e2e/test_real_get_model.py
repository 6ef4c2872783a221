"""meru --get-model with a real model: the converted file (tools/get-test-model.sh)
served from the tests' HTTPS peer on loopback as the download's mirror
(MERU_MODEL_URL, a folder of ggml-NAME.bin, with that file's own SHA-1 in
MERU_MODEL_SHA1) is installed in the data folder, and MERU, started with
nothing but that file's name in its settings, loads it and turns real
Mandarin speech on its microphone into the line that runs its row."""
import hashlib
import os
import shutil
import subprocess
import tempfile
import unittest

import real_models
from meru_e2e import MERU_BIN, Meru
from meru_e2e_audio import silence
from meru_e2e_keys import key_workdir, launched, wait_lines, wait_quiet
from meru_e2e_peer import Peer

ASK = ["正在調整環境噪音...", "請開始說話，將錄製 10 秒..."]
SAID = "對發票"
INVOICE_PAGE = "https://invoice.etax.nat.gov.tw/"


def sha1_of(path):
    h = hashlib.sha1()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


class RealGetModel(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # --get-model knows tiny, base and small; the suite has what it fetched.
        cls.names = [n for n in real_models.models() if n in ("tiny", "base", "small")]
        cls.peer = Peer({"/models/ggml-%s.bin" % n: {"body_file": real_models.model(n)}
                         for n in cls.names})

    @classmethod
    def tearDownClass(cls):
        cls.peer.close()

    def test_the_installed_model_is_loaded_and_hears_the_phrase(self):
        for name in self.names:
            with self.subTest(model=name):
                self.get_and_listen(name)

    def get_and_listen(self, name):
        file_name = "ggml-%s.bin" % name
        work = key_workdir('[recognition]\nservice = "local"\nmodel_file = "%s"\n'
                           '[network]\nca_file = "%s"\n' % (file_name, self.peer.ca_file))
        self.addCleanup(shutil.rmtree, work, True)
        data = os.path.join(work, "data")
        env = dict(os.environ, MERU_MODEL_URL=self.peer.url("/models"), XDG_DATA_HOME=data,
                   MERU_MODEL_SHA1=sha1_of(real_models.model(name)))
        r = subprocess.run([MERU_BIN, "--get-model", name], cwd=work, env=env,
                           capture_output=True, text=True, timeout=300)
        self.assertEqual(r.returncode, 0, r.stderr)
        installed = os.path.join(data, "meru", file_name)
        self.assertEqual(r.stdout.splitlines()[-1], "已安裝 " + installed)
        self.assertEqual(sha1_of(installed), sha1_of(real_models.model(name)))

        _, pcm = real_models.phrase_audio(SAID, tempfile.mkdtemp(dir=work))
        mic = os.path.join(work, "mic.raw")
        with open(mic, "wb") as f:
            f.write(silence(2) + pcm)
        m = Meru(work, mic_input=mic)
        self.addCleanup(m.kill)
        m.wait_ready()
        self.assertIn("語音辨識：本機，使用 %s（在背景載入）" % installed,
                      m.lines)
        start = len(m.lines)
        m.press("space")
        lines = wait_lines(m, 4, start)
        # The phrase runs its row: the invoice page opens.
        self.assertEqual(lines[:4], ASK + ["辨識結果：" + SAID, "已複製到剪貼簿: " + SAID], lines)
        wait_quiet(m)
        self.assertEqual([item for _, item in launched(work)], [INVOICE_PAGE])
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)


if __name__ == "__main__":
    real_models.require()
    unittest.main(verbosity=2)
