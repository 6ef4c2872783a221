"""`meru --phones` and `meru --phones forget NAME|all` of the real binary on
the store in a temporary XDG_DATA_HOME: the listing of an empty and a filled
store, forgetting one phone, an unknown one and all of them, and a store
others could have written."""
import hashlib
import os
import re
import stat
import subprocess
import tempfile
import unittest

from meru_e2e import MERU_BIN


def sha256_hex(text):
    return hashlib.sha256(text.encode()).hexdigest()


PHONES = [("tok-ann", "2027-01-01T08:05:00", "Ann"),
          ("tok-xiaoming", "2027-01-02T20:15:03", "小明的 iPhone"),
          ("tok-bob", "2027-01-03T09:00:59", "Bob")]


class Phones(unittest.TestCase):
    def setUp(self):
        self.data = tempfile.TemporaryDirectory(prefix="meru-phones-")
        self.addCleanup(self.data.cleanup)
        self.env = dict(os.environ, XDG_DATA_HOME=self.data.name, HOME=self.data.name)
        self.folder = os.path.join(self.data.name, "meru", "phone")
        self.store = os.path.join(self.folder, "phones.txt")

    def meru(self, *args):
        r = subprocess.run([MERU_BIN, "--phones", *args], env=self.env, capture_output=True,
                           text=True, timeout=20)
        return r.returncode, r.stdout

    def fill(self, phones=PHONES):
        os.makedirs(self.folder, mode=0o700)
        with open(self.store, "w", encoding="utf-8") as f:
            f.write("# MERU's paired phones\n")
            for token, when, name in phones:
                f.write("%s\t%s\t%s\n" % (sha256_hex(token), when, name))
        os.chmod(self.store, 0o600)

    def test_an_empty_store_lists_no_phone(self):
        self.assertEqual(self.meru(), (0, "沒有配對的手機\n"))
        self.assertEqual(self.meru("forget", "all"), (0, "沒有配對的手機\n"))
        self.assertFalse(os.path.exists(self.folder), "listing or forgetting nothing writes nothing")

    def test_a_filled_store_lists_and_forgets_its_phones(self):
        self.fill()
        self.assertEqual(self.meru(), (0, "配對的手機（3 支）：\n"
                                          "  Ann（2027-01-01 08:05:00 配對）\n"
                                          "  小明的 iPhone（2027-01-02 20:15:03 配對）\n"
                                          "  Bob（2027-01-03 09:00:59 配對）\n"))
        self.assertEqual(self.meru("forget", "小明的 iPhone"), (0, "已忘記手機「小明的 iPhone」\n"))
        with open(self.store, encoding="utf-8") as f:
            text = f.read()
        self.assertNotIn(sha256_hex("tok-xiaoming"), text)
        self.assertNotIn("小明", text)
        for token in ("tok-ann", "tok-bob"):
            self.assertIn(sha256_hex(token), text)
        self.assertEqual(stat.S_IMODE(os.stat(self.store).st_mode), 0o600)
        self.assertEqual(os.listdir(self.folder), ["phones.txt"], "no partial file beside it")
        self.assertEqual(self.meru(),
                         (0, "配對的手機（2 支）：\n  Ann（2027-01-01 08:05:00 配對）\n"
                             "  Bob（2027-01-03 09:00:59 配對）\n"))

        self.assertEqual(self.meru("forget", "Dan"),
                         (1, "沒有叫「Dan」的手機（meru --phones 會列出配對的手機）\n"))
        self.assertEqual(self.meru("forget", "all"), (0, "已忘記所有手機（2 支）\n"))
        self.assertEqual(self.meru(), (0, "沒有配對的手機\n"))
        with open(self.store, encoding="utf-8") as f:
            self.assertIsNone(re.search("^[0-9a-f]{64}", f.read(), re.M))

    def test_a_store_others_could_have_written_is_refused(self):
        if os.name != "posix":
            self.skipTest("file modes are POSIX")
        self.fill()
        os.chmod(self.store, 0o666)
        for args in ((), ("forget", "Ann")):
            with self.subTest(args=args):
                code, out = self.meru(*args)
                self.assertEqual((code, out), (1, self.store + "：其他使用者也能寫入\n"))
        os.chmod(self.store, 0o600)
        self.assertEqual(self.meru("forget", "Ann"), (0, "已忘記手機「Ann」\n"))

    def test_usage_errors(self):
        for args, line in ((("forget",), "meru：--phones forget 要接手機的名稱或 all"),
                           (("--version",), "meru：--phones 只能和 --home 一起用")):
            with self.subTest(args=args):
                r = subprocess.run([MERU_BIN, "--phones", *args], env=self.env,
                                   capture_output=True, text=True, timeout=20)
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stderr.splitlines()[0], line)


if __name__ == "__main__":
    unittest.main()
