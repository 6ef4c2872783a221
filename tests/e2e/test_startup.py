"""Start-up, window and shutdown of the real binary on a real X server."""
import os
import subprocess
import unittest

from meru_e2e import MERU_BIN, SOURCE_DIR, Meru, make_workdir
from startup_cases import StartupCases


class StartupTest(StartupCases, unittest.TestCase):
    PORT_HINT = ["Linux：接收器通常是 /dev/ttyUSB0 或 /dev/ttyACM0，ls /dev/serial/by-id/ 列出已接上的裝置"]

    def launch(self, work):
        return Meru(work)

    def drive_c(self):
        return "/"  # the file system of "/" stands for drive C:

    def test_malformed_settings_give_one_line_and_start_up_goes_on(self):
        m = self.start(toml="[network]\ntimeout_s = = 3\n")
        m.wait_ready()
        bad = [l for l in m.lines if l.startswith("meru.toml:")]
        self.assertEqual(len(bad), 1, m.lines)
        self.assertIn("meru.toml:2:", bad[0])
        self.escape_ends_with_status_0(m)

    def test_a_log_that_cannot_be_written_gives_one_line_and_start_up_goes_on(self):
        work = make_workdir()
        os.mkdir(os.path.join(work, "meru.log"))
        m = self.start(work)
        m.wait_ready()
        self.assertEqual([l for l in m.lines if "meru.log" in l],
                         ["⚠️ meru.log：這是資料夾，訊息只寫到主控台"])
        self.escape_ends_with_status_0(m)

    def test_home_from_a_source_build_takes_the_trees_demo_files(self):
        # build/meru, never installed: --home fills the user's folder from
        # the tree's assets/ and starts there.
        work = make_workdir(assets=False)
        m = Meru(work, args=["--home"])
        self.addCleanup(m.kill)
        assets = os.path.join(os.path.dirname(os.path.dirname(os.path.realpath(MERU_BIN))),
                              "assets")
        m.wait_line("已從 " + assets + " 複製示範檔案 bg1.JPG, meru.TXT, py.wav")
        m.wait_ready()
        home = os.path.join(work, "data", "meru")
        self.assertIn("工作資料夾：" + home, m.lines)
        self.assertTrue(all(os.path.isfile(os.path.join(home, n))
                            for n in ("bg1.JPG", "meru.TXT", "py.wav")))
        self.escape_ends_with_status_0(m)

    def test_readme_shows_the_programs_own_usage_line(self):
        r = subprocess.run([MERU_BIN, "--no-such-flag"], capture_output=True, text=True)
        self.assertEqual(r.returncode, 2)
        usage = r.stderr.splitlines()[-1]
        self.assertTrue(usage.startswith("usage: meru "), r.stderr)
        with open(os.path.join(SOURCE_DIR, "README.md"), encoding="utf-8") as f:
            self.assertIn(usage, f.read().splitlines(), "README's usage line is not the program's")


if __name__ == "__main__":
    unittest.main()
