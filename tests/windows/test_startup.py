"""Start-up, window and shutdown of meru.exe under wine."""
import os
import re
import unittest

from meru_wine import PREFIX, WineMeru, make_workdir
from meru_e2e import screenshot

BANNER = "MERUS PPT ~~RUNDLE-BASE "
HINT = "F1關於設計~鍵盤修改~~遙控修改~~~聲控修改~"
GIB = 1 << 30
# No speech model in the test's data folder and no service key.
NO_RECOGNITION = ("Speech recognition: none can work: no model file ggml-base.bin for local "
                  "recognition (run tools/get-model.sh base) and no recognition.api_key for google")
NO_RECEIVER = [
    "com.TXT not found",
    "請用裝置管理員~~確認 COMX 編號，填入com.TXT",
    "✗ 無法開啟 COMX: could not open port COM7: No such file or directory",
]


class WindowsStartup(unittest.TestCase):
    def start(self, **kw):
        m = WineMeru(make_workdir(**kw))
        self.addCleanup(m.kill)
        return m

    def test_console_order_and_escape(self):
        m = self.start()
        banner = m.wait_ready(timeout=60)
        m.window()
        lines = m.lines
        self.assertEqual(lines[0], BANNER)
        patterns = [r"C 碟總容量: (\d+\.\d\d) GB", r"C 碟剩餘空間: (\d+\.\d\d) GB",
                    r"已使用空間: (\d+\.\d\d) GB"]
        values = []
        for line, pattern in zip(lines[1:4], patterns):
            found = re.fullmatch(pattern, line)
            self.assertTrue(found, (line, lines))
            values.append(float(found.group(1)))
        # Drive C: of the wine prefix is a folder of this machine's file system.
        total, free, used = values
        vfs = os.statvfs(os.path.join(PREFIX, "drive_c"))
        self.assertAlmostEqual(total, vfs.f_blocks * vfs.f_frsize / GIB, delta=0.01)
        self.assertAlmostEqual(free, vfs.f_bavail * vfs.f_frsize / GIB, delta=2)
        self.assertAlmostEqual(total - free, used, delta=0.011)
        self.assertEqual(lines[4:7], NO_RECEIVER)
        self.assertEqual(lines[7], HINT)
        self.assertEqual(lines[8], NO_RECOGNITION)
        self.assertEqual(banner, 9, lines)
        m.press("Escape")
        self.assertEqual(m.wait_exit(timeout=30), 0)

    def test_closing_the_window_ends_with_status_0(self):
        m = self.start()
        m.wait_ready(timeout=60)
        m.close_window()
        self.assertEqual(m.wait_exit(timeout=30), 0)

    def test_window_shows_background_and_red_menu(self):
        m = self.start()
        m.wait_ready(timeout=60)
        w, h, rgb = screenshot(m.window())
        self.assertEqual((w, h), (600, 400))

        def px(x, y):
            i = (y * w + x) * 3
            return tuple(rgb[i:i + 3])

        def red_in_rows(y0, y1):
            return sum(1 for y in range(y0, y1) for x in range(0, 600, 2)
                       if px(x, y)[0] > 180 and px(x, y)[1] < 80 and px(x, y)[2] < 80)

        for x, y in ((1, 1), (598, 1), (1, 398), (598, 398), (300, 390)):
            r, g, b = px(x, y)
            self.assertGreater(b, r, f"background missing at {(x, y)}: {(r, g, b)}")
        self.assertGreater(red_in_rows(5, 35), 100, "first menu line not drawn in red")
        self.assertGreater(red_in_rows(35, 70), 100, "second menu line not drawn in red")
        self.assertEqual(red_in_rows(80, 400), 0, "red outside the two menu rows")
        m.press("Escape")
        self.assertEqual(m.wait_exit(timeout=30), 0)

    def test_missing_background_stops_start_up(self):
        work = make_workdir()
        os.remove(os.path.join(work, "bg1.JPG"))
        m = WineMeru(work)
        self.addCleanup(m.kill)
        self.assertNotEqual(m.wait_exit(timeout=60), 0)
        self.assertTrue(any("bg1.JPG" in l for l in m.lines), m.lines)
        self.assertNotIn(HINT, m.lines)


if __name__ == "__main__":
    unittest.main(verbosity=2)
