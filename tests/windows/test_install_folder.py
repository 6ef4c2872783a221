"""meru.exe unpacked into a folder whose name is Chinese, as a user's
download folder may be: the data that ships beside it (espeak-ng's voices,
OpenCC's dictionaries) is still found, and it speaks."""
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


if __name__ == "__main__":
    unittest.main(verbosity=2)
