"""tools/get-model.sh against a model server on loopback (the tests' HTTPS
peer): a good file is installed whole, and every failure (wrong checksum, cut
transfer, missing file, full disk) leaves the data folder as it was."""
import hashlib
import os
import shutil
import subprocess
import tempfile
import unittest

from meru_e2e import SOURCE_DIR
from meru_e2e_peer import Peer

SCRIPT = os.path.join(SOURCE_DIR, "tools", "get-model.sh")
MODEL = os.urandom(300_000)
SHA1 = hashlib.sha1(MODEL).hexdigest()


class GetModel(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="meru-get-model-")
        served = os.path.join(cls.dir, "served.bin")
        with open(served, "wb") as f:
            f.write(MODEL)
        cls.peer = Peer({
            "/good/ggml-base.bin": {"body_file": served},
            "/good/ggml-small.bin": {"body_file": served},
            "/cut/ggml-base.bin": {"body_file": served, "cut_after": 100_000},
            "/empty/ggml-base.bin": {"body": ""},
        })

    @classmethod
    def tearDownClass(cls):
        cls.peer.close()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def setUp(self):
        self.data = tempfile.mkdtemp(prefix="meru-data-")
        self.addCleanup(shutil.rmtree, self.data, True)

    def run_script(self, route, name="base", sha1=SHA1, limit_kb=None):
        env = dict(os.environ, MERU_MODEL_URL=self.peer.url("/" + route), MERU_MODEL_SHA1=sha1,
                   XDG_DATA_HOME=self.data, CURL_CA_BUNDLE=self.peer.ca_file)
        cmd = [SCRIPT, name]
        if limit_kb:  # a disk that fills up: writes beyond the limit fail
            cmd = ["bash", "-c", 'ulimit -f %d; exec "$@"' % limit_kb, "-", *cmd]
        return subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=60)

    def folder(self):
        meru = os.path.join(self.data, "meru")
        return sorted(os.listdir(meru)) if os.path.isdir(meru) else []

    def installed(self, name="ggml-base.bin"):
        with open(os.path.join(self.data, "meru", name), "rb") as f:
            return f.read()

    def test_a_good_file_is_installed_whole_and_said_where(self):
        r = self.run_script("good")
        self.assertEqual(r.returncode, 0, r.stderr)
        dest = os.path.join(self.data, "meru", "ggml-base.bin")
        self.assertIn("Installed " + dest, r.stdout)
        self.assertEqual(self.folder(), ["ggml-base.bin"])
        self.assertEqual(self.installed(), MODEL)
        # Another size says which setting picks it.
        r = self.run_script("good", name="small")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn('model_file = "ggml-small.bin"', r.stdout)
        self.assertEqual(self.folder(), ["ggml-base.bin", "ggml-small.bin"])

    def test_failures_leave_nothing_behind_and_keep_an_installed_model(self):
        cases = [
            ("good", SHA1.replace(SHA1[0], "0" if SHA1[0] != "0" else "1"), None, "SHA-1"),
            ("cut", SHA1, None, "failed"),
            ("missing", SHA1, None, "failed"),
            ("empty", SHA1, None, "SHA-1"),
            ("good", SHA1, 100, "failed"),  # the disk is full after 100 KiB
        ]
        for keep in (False, True):
            for route, sha1, limit_kb, says in cases:
                with self.subTest(route=route, sha1=sha1, limit=limit_kb, keep=keep):
                    shutil.rmtree(os.path.join(self.data, "meru"), ignore_errors=True)
                    if keep:
                        os.makedirs(os.path.join(self.data, "meru"))
                        with open(os.path.join(self.data, "meru", "ggml-base.bin"), "wb") as f:
                            f.write(b"the model installed before")
                    r = self.run_script(route, sha1=sha1, limit_kb=limit_kb)
                    self.assertNotEqual(r.returncode, 0, r.stdout)
                    self.assertIn(says, r.stderr)
                    self.assertIn("nothing was installed", r.stderr)
                    if keep:
                        self.assertEqual(self.folder(), ["ggml-base.bin"])
                        self.assertEqual(self.installed(), b"the model installed before")
                    else:
                        self.assertEqual(self.folder(), [])

    def test_an_unknown_size_is_refused(self):
        r = self.run_script("good", name="huge")
        self.assertEqual(r.returncode, 2)
        self.assertIn("usage", r.stderr)
        self.assertEqual(self.folder(), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
