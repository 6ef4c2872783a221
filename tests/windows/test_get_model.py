"""meru.exe --get-model under wine against a model server on localhost
(trusted through network.ca_file): the model lands in %LOCALAPPDATA%\\MERU
with its progress shown, a second run fetches nothing, and a model left in
%APPDATA%\\MERU by an earlier version is still found at start-up."""
import base64
import hashlib
import os
import shutil
import subprocess
import unittest

from meru_e2e_peer import Peer
from meru_wine import WIN_DIR, WineMeru, make_workdir, user_folder, win_path, write_toml

MODEL = os.urandom(200_000)


class WindowsGetModel(unittest.TestCase):
    def test_the_model_goes_to_local_app_data_and_roaming_is_still_found(self):
        peer = Peer({"/m/ggml-base.bin": {"body_base64": base64.b64encode(MODEL).decode("ascii")}})
        self.addCleanup(peer.close)
        work = make_workdir()
        write_toml(work, '[network]\nca_file = "%s"\n' % win_path(peer.ca_file).replace("\\", "\\\\"))
        env = dict(os.environ, MERU_MODEL_URL=peer.url("/m"),
                   MERU_MODEL_SHA1=hashlib.sha1(MODEL).hexdigest())
        local = os.path.join(user_folder("Local"), "MERU")
        roaming = os.path.join(user_folder("Roaming"), "MERU")
        self.addCleanup(shutil.rmtree, local, True)
        self.addCleanup(shutil.rmtree, roaming, True)

        def get_model():
            return subprocess.run(["wine", os.path.join(WIN_DIR, "meru.exe"), "--get-model"],
                                  cwd=work, env=env, capture_output=True, timeout=120)

        r = get_model()
        out = r.stdout.decode("utf-8")
        self.assertEqual(r.returncode, 0, out + r.stderr.decode("utf-8", "replace"))
        lines = out.splitlines()
        self.assertIn("100 %  0.2 / 0.2 MiB", out)
        self.assertRegex(lines[-1], r"^已安裝 C:\\users\\[^\\]+\\AppData\\Local\\MERU\\ggml-base\.bin$")
        with open(os.path.join(local, "ggml-base.bin"), "rb") as f:
            self.assertEqual(f.read(), MODEL)
        self.assertEqual(os.listdir(local), ["ggml-base.bin"])
        asked = len(peer.requests())
        r = get_model()
        self.assertEqual(r.returncode, 0)
        self.assertIn("已經安裝：", r.stdout.decode("utf-8"))
        self.assertEqual(len(peer.requests()), asked)

        # Where an earlier version put it: found there all the same (these
        # bytes are no whisper model, which the start-up line says).
        os.makedirs(roaming, exist_ok=True)
        os.replace(os.path.join(local, "ggml-base.bin"), os.path.join(roaming, "ggml-base.bin"))
        m = WineMeru(work)
        self.addCleanup(m.kill)
        m.wait_ready(timeout=60)
        said = [l for l in m.lines if l.startswith("語音辨識：")]
        self.assertRegex(said[0], r"^語音辨識：本機，有問題：語音模型 "
                         r"C:\\users\\[^\\]+\\AppData\\Roaming\\MERU\\ggml-base\.bin 不是 "
                         r"whisper 模型")
        m.press("Escape")
        self.assertEqual(m.wait_exit(timeout=30), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
