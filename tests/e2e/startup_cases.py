"""The start-up cases every build of MERU passes, whichever way it is
launched: the console's order and the disk report, the picture in the
window, the two ways to end, and missing media files.

A test class mixes StartupCases into unittest.TestCase and says how its
build starts (launch), which folder its drive C: is, and how patient to be.
"""
import os
import re

from meru_e2e import make_workdir, screenshot

BANNER = "MERUS PPT ~~RUNDLE-BASE "
HINT = "F1關於設計~鍵盤修改~~遙控修改~~~聲控修改~"
GIB = 1 << 30
NO_RECEIVER = [
    "com.TXT not found",
    "請用裝置管理員~~確認 COMX 編號，填入com.TXT",
    "✗ 無法開啟 COMX: could not open port COM7: No such file or directory",
]
# No speech model in the test's data folder and no service key: the line
# says what to do.
NO_RECOGNITION = ("語音辨識：沒有能用的服務：本機辨識沒有模型檔 ggml-base.bin"
                  "（執行 meru --get-model base），google 沒有 recognition.api_key")
DISK_REPORT = [r"C 碟總容量: (\d+\.\d\d) GB", r"C 碟剩餘空間: (\d+\.\d\d) GB",
               r"已使用空間: (\d+\.\d\d) GB"]


class StartupCases:
    READY_TIMEOUT = 20     # seconds to the start-up banner
    EXIT_TIMEOUT = 20      # seconds from a request to end to the exit
    MISSING_MEDIA = ("bg1.JPG", "py.wav")  # each alone stops start-up
    PORT_HINT = []         # the platform's line on where port names are, after NO_RECEIVER

    def launch(self, work):
        """The build under test, started in `work`."""
        raise NotImplementedError

    def drive_c(self):
        """The folder whose file system the program reports as drive C:."""
        raise NotImplementedError

    def start(self, work=None, **kw):
        m = self.launch(work or make_workdir(**kw))
        self.addCleanup(m.kill)
        return m

    def escape_ends_with_status_0(self, m):
        m.press("Escape")
        self.assertEqual(m.wait_exit(timeout=self.EXIT_TIMEOUT), 0)

    def test_console_order_window_and_escape(self):
        m = self.start()
        banner = m.wait_ready(timeout=self.READY_TIMEOUT)
        m.window()
        lines = m.lines
        self.assertEqual(lines[0], BANNER, "the banner comes first, with its trailing blank")
        values = []
        for line, pattern in zip(lines[1:4], DISK_REPORT):
            found = re.fullmatch(pattern, line)
            self.assertTrue(found, (line, lines))
            values.append(float(found.group(1)))
        total, free, used = values
        vfs = os.statvfs(self.drive_c())
        self.assertAlmostEqual(total, vfs.f_blocks * vfs.f_frsize / GIB, delta=0.01)
        self.assertAlmostEqual(free, vfs.f_bavail * vfs.f_frsize / GIB, delta=2)  # moves meanwhile
        self.assertAlmostEqual(total - free, used, delta=0.011)
        after = 7 + len(self.PORT_HINT)
        self.assertEqual(lines[4:after], NO_RECEIVER + self.PORT_HINT)
        self.assertEqual(lines[after], HINT)
        self.assertEqual(lines[after + 1], NO_RECOGNITION)
        self.assertEqual(banner, after + 2, lines)
        self.assertNotIn("linking...", m.lines, "no receiver: no probe")
        self.escape_ends_with_status_0(m)

    def test_background_fills_window_and_menu_is_red(self):
        m = self.start()
        m.wait_ready(timeout=self.READY_TIMEOUT)
        w, h, rgb = screenshot(m.window())
        self.assertEqual((w, h), (600, 400))

        def px(x, y):
            i = (y * w + x) * 3
            return tuple(rgb[i:i + 3])

        def red_in_rows(y0, y1):
            return sum(1 for y in range(y0, y1) for x in range(0, 600, 2)
                       if px(x, y)[0] > 180 and px(x, y)[1] < 80 and px(x, y)[2] < 80)

        # The demo background is a blue gradient: every corner shows it.
        for x, y in ((1, 1), (598, 1), (1, 398), (598, 398), (300, 390)):
            r, g, b = px(x, y)
            self.assertGreater(b, r, f"background missing at {(x, y)}: {(r, g, b)}")
        self.assertGreater(red_in_rows(5, 35), 100, "first menu line not drawn in red")
        self.assertGreater(red_in_rows(35, 70), 100, "second menu line not drawn in red")
        self.assertEqual(red_in_rows(80, 400), 0, "red outside the two menu rows")
        self.escape_ends_with_status_0(m)

    def test_closing_the_window_ends_with_status_0(self):
        m = self.start()
        m.wait_ready(timeout=self.READY_TIMEOUT)
        m.close_window()
        self.assertEqual(m.wait_exit(timeout=self.EXIT_TIMEOUT), 0)
        # Every console line is in the working folder's log, each with its time.
        with open(os.path.join(m.work, "meru.log"), encoding="utf-8") as f:
            logged = f.read().split("\n")
        self.assertEqual(logged.pop(), "", "the last line ends")
        stamp = re.compile(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (.*)")
        texts = [stamp.fullmatch(l).group(1) if stamp.fullmatch(l) else None for l in logged]
        self.assertNotIn(None, texts, logged)
        self.assertEqual(texts, m.lines[m.lines.index(BANNER):][:len(texts)])

    def test_missing_media_files_stop_start_up(self):
        for missing in self.MISSING_MEDIA:
            with self.subTest(missing=missing):
                work = make_workdir()
                os.remove(os.path.join(work, missing))
                m = self.start(work)
                self.assertNotEqual(m.wait_exit(timeout=self.READY_TIMEOUT), 0)
                self.assertTrue(any(missing in l for l in m.lines), m.lines)
                self.assertNotIn(HINT, m.lines)
