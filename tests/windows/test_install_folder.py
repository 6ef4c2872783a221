"""meru.exe unpacked into a folder whose name is Chinese, as a user's
download folder may be: the data that ships beside it (espeak-ng's voices,
OpenCC's dictionaries) is still found, and it speaks. The archive's texts
are made for Notepad, and its README stands on its own."""
import os
import shutil
import tempfile
import unittest

from meru_e2e_keys import loud_seconds, speaker_size, wait_quiet
from meru_wine import WIN_DIR, WineMeru, make_workdir, wine_wrapper


class InstallFolder(unittest.TestCase):
    def test_speaks_from_a_folder_with_a_chinese_name(self):
        root = tempfile.mkdtemp(prefix="meru-install-")
        self.addCleanup(shutil.rmtree, root, True)
        folder = os.path.join(root, "語音電腦 MERU")
        shutil.copytree(WIN_DIR, folder)
        # meru.exe started from the copy, not from the archive's folder.
        m = WineMeru(make_workdir(), binary=wine_wrapper(os.path.join(folder, "meru.exe"),
                                                         os.path.join(folder, "run-meru.sh")))
        self.addCleanup(m.kill)
        m.wait_ready(timeout=60)
        m.window()
        audio = speaker_size(m)
        at = len(m.lines)
        m.press("t")
        wait_quiet(m)
        self.assertGreater(loud_seconds(m, audio), 0.5, ("the time was spoken", m.lines[at:]))
        m.press("Escape")
        self.assertEqual(m.wait_exit(timeout=30), 0)

    def test_the_texts_are_for_notepad_and_the_readme_is_whole(self):
        for name in ("README.txt", "meru.TXT", "NotoSansTC-MERU-LICENSE.txt", "licenses/README.txt",
                     "licenses/FreeType/FTL.TXT"):
            with self.subTest(name):
                with open(os.path.join(WIN_DIR, name), "rb") as f:
                    data = f.read()
                self.assertTrue(data.startswith(b"\xef\xbb\xbf"), "a UTF-8 byte-order mark")
                self.assertGreater(data.count(b"\r\n"), 10)
                self.assertEqual(data.count(b"\n"), data.count(b"\r\n"), "CR LF line ends only")
                data.decode("utf-8")
        with open(os.path.join(WIN_DIR, "README.txt"), encoding="utf-8-sig") as f:
            readme = f.read()
        chinese, english = readme.index("聲控電腦"), readme.index("MERU for Windows")
        self.assertLess(chinese, english, "Chinese first")
        # Nothing it sends the reader to is missing from the archive.
        self.assertNotIn("README.md", readme)
        for named in ("meru.TXT", "NotoSansTC-MERU.otf", "NotoSansTC-MERU-LICENSE.txt",
                      "espeak-ng-data", "opencc", "licenses"):
            self.assertIn(named, readme)
            self.assertTrue(os.path.exists(os.path.join(WIN_DIR, named)), named)
        for topic in ("--get-model", "api_key", 'service = "openai"', "com.txt", "commands.toml",
                      "UTF-16", "meru.log", "--autostart on", "[phone]", "--phones forget",
                      "檢查碼 4821", "barge_in = true"):
            self.assertEqual(readme.count(topic) >= 2, True, "%s in both parts" % topic)

    def test_every_dll_has_its_licence_beside_it(self):
        # licenses/README.txt: "component | covers | licence files", one
        # component a line; "covers" names DLLs, folders and meru.exe.
        licenses = os.path.join(WIN_DIR, "licenses")
        with open(os.path.join(licenses, "README.txt"), encoding="utf-8-sig") as f:
            rows = [line.split(" | ") for line in f.read().splitlines()[3:] if line]
        covered = {}
        for row in rows:
            self.assertEqual(len(row), 3, row)
            component, covers, files = row
            for item in covers.split(", "):
                covered.setdefault(item.split(" (")[0], []).extend(files.split())
        dlls = sorted(n for n in os.listdir(WIN_DIR) if n.lower().endswith(".dll"))
        self.assertIn("SDL2.dll", dlls)
        for dll in dlls:
            with self.subTest(dll):
                self.assertTrue(dll in covered, "no licence listed for it")
                for name in covered[dll]:
                    path = os.path.join(licenses, name)
                    self.assertTrue(os.path.isfile(path), name)
                    self.assertGreater(os.path.getsize(path), 200, name)
        # The libraries linked into meru.exe have theirs as well.
        for name in ("Mbed-TLS", "civetweb", "whisper.cpp", "SpeexDSP", "WebRTC-VAD"):
            self.assertTrue(os.listdir(os.path.join(licenses, name)), name)


if __name__ == "__main__":
    unittest.main(verbosity=2)
