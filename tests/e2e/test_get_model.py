"""meru --get-model against a model server on loopback (the tests' HTTPS
peer, trusted through network.ca_file): a good file is installed whole with
its progress shown, a resumed transfer continues where it broke, and every
failure (wrong checksum, cut transfer, missing file, full disk, an endless
or trickling body, a redirect to plain http, a destination that is a folder
or a link, Ctrl+C) leaves the data folder as it was."""
import hashlib
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from meru_e2e import MERU_BIN
from meru_e2e_peer import Peer

MODEL = os.urandom(300_000)
SHA1 = hashlib.sha1(MODEL).hexdigest()
OTHER_SHA1 = SHA1.replace(SHA1[0], "0" if SHA1[0] != "0" else "1")
BEFORE = b"the model installed before"
PROGRESS = re.compile(r"(\d+) %  [\d.]+ / 0\.3 MiB  [\d.]+ MiB/s")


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
            "/resume/ggml-base.bin": {"body_file": served, "cut_after": 100_000, "ranges": True},
            "/empty/ggml-base.bin": {"body": ""},
            "/endless/ggml-tiny.bin": {"endless": True},
            "/trickle/ggml-base.bin": {"body_file": served, "trickle_s": 0.5},
            "/plain/ggml-base.bin": {"redirect": "http://localhost:1/ggml-base.bin"},
            "/local/ggml-base.bin": {"redirect": "file:///etc/hostname"},
            "/mirror/whisper-base-zh.bin": {"body_file": served},
        })

    @classmethod
    def tearDownClass(cls):
        cls.peer.close()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="meru-get-model-work-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.data = os.path.join(self.work, "data")
        self.meru = os.path.join(self.data, "meru")
        with open(os.path.join(self.work, "meru.toml"), "w", encoding="utf-8") as f:
            f.write('[network]\nca_file = "%s"\ntimeout_s = 2\n' % self.peer.ca_file)

    def env(self, route, sha1=SHA1):
        return dict(os.environ, MERU_MODEL_URL=self.peer.url("/" + route), MERU_MODEL_SHA1=sha1,
                    XDG_DATA_HOME=self.data)

    def run_meru(self, route, *args, sha1=SHA1, limit_kb=None):
        cmd = [MERU_BIN, "--get-model", *args]
        if limit_kb:  # a disk that fills up: writes beyond the limit fail
            cmd = ["bash", "-c", 'ulimit -f %d; exec "$@"' % limit_kb, "-", *cmd]
        return subprocess.run(cmd, cwd=self.work, env=self.env(route, sha1), capture_output=True,
                              text=True, timeout=60)

    def folder(self):
        return sorted(os.listdir(self.meru)) if os.path.isdir(self.meru) else []

    def installed(self, name="ggml-base.bin"):
        with open(os.path.join(self.meru, name), "rb") as f:
            return f.read()

    def requests_for(self, path):
        return [r for r in self.peer.requests() if r["path"] == path]

    def test_a_good_file_is_installed_whole_with_its_progress_and_said_where(self):
        r = self.run_meru("good")
        self.assertEqual(r.returncode, 0, r.stderr)
        dest = os.path.join(self.meru, "ggml-base.bin")
        lines = r.stdout.splitlines()
        # The length the server announces (300 000 bytes), not the published one.
        self.assertEqual(lines[0], "下載 %s（0.3 MiB）" % self.peer.url("/good/ggml-base.bin"))
        self.assertEqual(lines[-1], "已安裝 " + dest)
        # Not a terminal: a line at each tenth, the last at 100 %.
        tenths = [int(PROGRESS.match(l).group(1)) for l in lines if PROGRESS.match(l)]
        self.assertGreaterEqual(len(tenths), 3, lines)
        self.assertEqual(tenths, sorted(set(tenths)), lines)
        self.assertEqual(tenths[-1], 100, lines)
        self.assertEqual(self.folder(), ["ggml-base.bin"])
        self.assertEqual(self.installed(), MODEL)
        # The model is there: a second run says so and fetches nothing.
        asked = len(self.requests_for("/good/ggml-base.bin"))
        r = self.run_meru("good")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.splitlines()[0],
                         "ggml-base.bin 已經安裝：%s（沒有下載任何東西）" % dest)
        self.assertNotIn("下載 ", r.stdout)
        self.assertEqual(len(self.requests_for("/good/ggml-base.bin")), asked)

    def test_on_a_terminal_a_bar_and_another_size_says_which_setting_picks_it(self):
        master, slave = pty.openpty()
        proc = subprocess.Popen([MERU_BIN, "--get-model", "small"], cwd=self.work,
                                env=self.env("good"), stdout=slave, stderr=subprocess.PIPE)
        os.close(slave)
        out = b""
        while True:
            ready, _, _ = select.select([master], [], [], 30)
            if not ready:
                break
            try:
                piece = os.read(master, 65536)
            except OSError:  # the program ended: the terminal hung up
                break
            if not piece:
                break
            out += piece
        os.close(master)
        self.assertEqual(proc.wait(timeout=30), 0, proc.stderr.read())
        proc.stderr.close()
        text = out.decode("utf-8")
        self.assertRegex(text, r"\r\[#{30}\] 100 %  0\.3 / 0\.3 MiB  [\d.]+ MiB/s")
        self.assertIn('model_file = "ggml-small.bin"', text)
        self.assertEqual(self.folder(), ["ggml-small.bin"])

    def test_a_transfer_cut_short_continues_where_it_broke(self):
        r = self.run_meru("resume")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.installed(), MODEL)
        asked = self.requests_for("/resume/ggml-base.bin")
        self.assertEqual(len(asked), 2, asked)
        self.assertEqual(asked[1]["headers"].get("range"), "bytes=100000-")

    def test_failures_leave_nothing_behind_and_keep_an_installed_model(self):
        cases = [
            # route, size, checksum, file-size limit (KiB), what the message says
            ("good", "base", OTHER_SHA1, None, "的 SHA-1 是 %s，應該是 %s" % (SHA1, OTHER_SHA1)),
            ("cut", "base", SHA1, None, "失敗"),
            ("missing", "base", SHA1, None, "失敗：HTTP 狀態 404"),
            ("empty", "base", SHA1, None, "的 SHA-1 是"),
            ("good", "base", SHA1, 100, "File too large"),  # the disk is full after 100 KiB
            ("endless", "tiny", SHA1, None, "超過 82547445 位元組"),
            ("trickle", "base", SHA1, None, "too slow"),
            ("plain", "base", SHA1, None, "被轉到不加密的 http 位址，不接受"),
            ("local", "base", SHA1, None, "被轉到 file:// 位址，不接受（只接受 https）"),
        ]
        for keep in (False, True):
            for route, size, sha1, limit_kb, says in cases:
                with self.subTest(route=route, sha1=sha1, limit=limit_kb, keep=keep):
                    shutil.rmtree(self.meru, ignore_errors=True)
                    name = "ggml-%s.bin" % size
                    if keep:
                        os.makedirs(self.meru)
                        with open(os.path.join(self.meru, name), "wb") as f:
                            f.write(BEFORE)
                    r = self.run_meru(route, size, sha1=sha1, limit_kb=limit_kb)
                    self.assertEqual(r.returncode, 1, r.stdout)
                    self.assertIn(says, r.stderr)
                    self.assertIn("，沒有安裝任何東西", r.stderr)
                    if keep:
                        self.assertEqual(self.folder(), [name])
                        self.assertEqual(self.installed(name), BEFORE)
                    else:
                        self.assertEqual(self.folder(), [])

    def test_a_destination_that_is_no_regular_file_is_refused(self):
        elsewhere = os.path.join(self.work, "elsewhere")
        os.makedirs(elsewhere)
        for what, make in (("資料夾", lambda d: os.makedirs(d)),
                           ("符號連結", lambda d: os.symlink(elsewhere, d))):
            with self.subTest(what):
                shutil.rmtree(self.meru, ignore_errors=True)
                os.makedirs(self.meru)
                dest = os.path.join(self.meru, "ggml-base.bin")
                make(dest)
                r = self.run_meru("good")
                self.assertEqual(r.returncode, 1, r.stdout)
                self.assertIn("%s 是%s，不是模型檔，沒有安裝任何東西" % (dest, what),
                              r.stderr)
                self.assertEqual(self.folder(), ["ggml-base.bin"])
                self.assertEqual(os.listdir(elsewhere), [])

    def test_only_https_is_spoken(self):
        env = dict(self.env("good"), MERU_MODEL_URL="http://localhost:%d/good" % self.peer.port)
        r = subprocess.run([MERU_BIN, "--get-model"], cwd=self.work, env=env,
                           capture_output=True, text=True, timeout=30)
        self.assertEqual(r.returncode, 1)
        self.assertIn("失敗：下載只接受 https，沒有安裝任何東西", r.stderr)
        self.assertEqual(self.folder(), [])

    def test_a_stop_ends_the_transfer_at_once_and_leaves_nothing(self):
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=sig.name):
                shutil.rmtree(self.meru, ignore_errors=True)
                proc = subprocess.Popen([MERU_BIN, "--get-model"], cwd=self.work,
                                        env=self.env("trickle"), stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
                # The transfer runs once its temporary file is there.
                deadline = time.monotonic() + 20
                while not self.folder() and time.monotonic() < deadline:
                    time.sleep(0.02)
                self.assertTrue(self.folder(), "the download never started")
                time.sleep(0.3)
                sent = time.monotonic()
                proc.send_signal(sig)
                status = proc.wait(timeout=10)
                took = time.monotonic() - sent
                err = proc.stderr.read()
                proc.stdout.close()
                proc.stderr.close()
                print("%s to exit: %.3f s" % (sig.name, took))
                self.assertEqual(status, 1, err)
                self.assertIn("已停止，沒有安裝任何東西", err)
                self.assertLess(took, 2.0)
                self.assertEqual(self.folder(), [])

    def test_the_address_names_a_folder_or_the_file_and_the_checksum_any_case(self):
        cases = [
            # MERU_MODEL_URL, the path asked for, MERU_MODEL_SHA1
            ("/good", "/good/ggml-base.bin", SHA1),
            ("/good/", "/good/ggml-base.bin", SHA1),
            ("/mirror/whisper-base-zh.bin", "/mirror/whisper-base-zh.bin", SHA1),
            ("/good", "/good/ggml-base.bin", SHA1.upper()),
        ]
        for url, path, sha1 in cases:
            with self.subTest(url=url, sha1=sha1):
                shutil.rmtree(self.meru, ignore_errors=True)
                asked = len(self.requests_for(path))
                env = dict(self.env("good", sha1), MERU_MODEL_URL=self.peer.url(url))
                r = subprocess.run([MERU_BIN, "--get-model"], cwd=self.work, env=env,
                                   capture_output=True, text=True, timeout=60)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout.splitlines()[0],
                                 "下載 %s（0.3 MiB）" % self.peer.url(path))
                self.assertEqual(len(self.requests_for(path)), asked + 1)
                self.assertEqual(self.folder(), ["ggml-base.bin"])
                self.assertEqual(self.installed(), MODEL)

    def test_a_killed_runs_temporary_file_goes_with_the_next_run(self):
        def slow_run():
            proc = subprocess.Popen([MERU_BIN, "--get-model"], cwd=self.work,
                                    env=self.env("trickle"), stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            self.addCleanup(proc.wait)
            self.addCleanup(proc.kill)
            deadline = time.monotonic() + 20
            while not self.folder() and time.monotonic() < deadline:
                time.sleep(0.02)
            self.assertEqual(len(self.folder()), 1, "the download never started")
            return proc, self.folder()[0]

        # A run killed outright leaves its file; the next good run removes it.
        killed, left = slow_run()
        killed.kill()
        killed.wait()
        self.assertEqual(self.folder(), [left])
        self.assertEqual(self.run_meru("good").returncode, 0)
        self.assertEqual(self.folder(), ["ggml-base.bin"])
        # The file of a run still downloading stays.
        os.remove(os.path.join(self.meru, "ggml-base.bin"))
        running, part = slow_run()
        self.assertEqual(self.run_meru("good").returncode, 0)
        self.assertEqual(self.folder(), sorted([part, "ggml-base.bin"]))
        self.assertIsNone(running.poll())

    def test_an_unknown_size_is_refused(self):
        r = self.run_meru("good", "huge")
        self.assertEqual(r.returncode, 2)
        self.assertIn("usage", r.stderr)
        self.assertEqual(self.folder(), [])

    def test_nothing_is_installed_into_a_folder_another_user_could_change(self):
        # Their file under the model's name would be loaded as the user's.
        cases = [("the model folder writable by anyone", self.meru, False,
                  "它的資料夾 %s 其他使用者也能寫入" % self.meru),
                 ("the data folder of another user", self.data, True,
                  "它的資料夾 %s 屬於其他使用者（uid 65534）" % self.data)]
        for name, folder, foreign, why in cases:
            with self.subTest(name):
                if foreign and os.geteuid() != 0:
                    self.skipTest("giving a folder to another user needs root")
                os.makedirs(folder, exist_ok=True)
                os.chmod(folder, 0o777)
                if foreign:
                    os.chown(folder, 65534, 65534)
                asked = len(self.requests_for("/good/ggml-base.bin"))
                r = self.run_meru("good")
                self.assertEqual((r.returncode, r.stderr),
                                 (1, "meru --get-model：%s：%s，沒有安裝任何東西\n"
                                     % (self.meru, why)))
                self.assertEqual(self.folder(), [])
                self.assertEqual(len(self.requests_for("/good/ggml-base.bin")), asked)
                shutil.rmtree(self.data)


if __name__ == "__main__":
    unittest.main(verbosity=2)
