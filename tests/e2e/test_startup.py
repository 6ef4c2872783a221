"""Start-up, window and shutdown of the real binary on a real X server."""
import unittest

from meru_e2e import Meru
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


if __name__ == "__main__":
    unittest.main()
