"""The status area of meru.exe under wine, as the Linux tests see it: each
row's pixels against the row rendered apart by status_text.exe (the tests'
renderer, built on the program's own libraries and run beside meru.exe),
with Debian's Noto Sans CJK in the prefix's Fonts folder and with no
Chinese face in the system at all, where the subset shipped beside meru.exe
must draw it. Both times Chinese shows as characters, not boxes."""
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from meru_e2e import screenshot
from meru_wine import PREFIX, WIN_DIR, WIN_TOOLS, WineMeru, make_workdir, win_path

NOTO = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
FONTS = os.path.join(PREFIX, "drive_c", "windows", "Fonts")
CHINESE_FACES = ("msjh.ttc", "mingliu.ttc", "NotoSansCJK-Regular.ttc", "NotoSansCJKtc-Regular.otf",
                 "NotoSansTC-Regular.otf", "msyh.ttc", "simsun.ttc")
UNSET = "聆聽：語音未設定　執行 meru --get-model base"


class Row:
    """One row as status_text.exe renders it: its rectangle in the window's
    client area and its pixels."""

    def __init__(self, name, text):
        out = tempfile.mktemp(suffix=".ppm")
        r = subprocess.run(["wine", os.path.join(WIN_DIR, "status_text.exe"), win_path(out), name,
                            text], capture_output=True, timeout=60)
        assert r.returncode == 0, r
        self.x, self.y, self.w, self.h = map(int, r.stdout.split())
        with open(out, "rb") as f:
            data = f.read()
        os.remove(out)
        self.pixels = data[data.index(b"255\n") + 4:]
        self.text = text

    def shown_in(self, shot):
        w, _, rgb = shot
        return b"".join(rgb[((self.y + r) * w + self.x) * 3:((self.y + r) * w + self.x + self.w) * 3]
                        for r in range(self.h)) == self.pixels


class WindowsStatusArea(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.copy(os.path.join(WIN_TOOLS, "status_text.exe"), WIN_DIR)

    def wait_rows(self, m, rows, timeout=20):
        deadline = time.monotonic() + timeout
        while True:
            shot = screenshot(m.window())
            missing = [r.text for r in rows if not r.shown_in(shot)]
            if not missing:
                return
            self.assertLess(time.monotonic(), deadline, "the rows do not show %r" % missing)
            time.sleep(0.2)

    def test_the_rows_draw_chinese_with_and_without_a_system_face(self):
        for name, face in (("no Chinese face on the system", None),
                           ("Noto Sans CJK TC in the Fonts folder", NOTO)):
            with self.subTest(name):
                self.assertEqual([f for f in CHINESE_FACES
                                  if os.path.exists(os.path.join(FONTS, f))], [])
                installed = face and os.path.join(FONTS, os.path.basename(face))
                if installed:
                    shutil.copy(face, installed)
                try:
                    self.rows_show_chinese()
                finally:
                    if installed:
                        os.remove(installed)

    def rows_show_chinese(self):
        # Two texts that differ only in their Chinese characters render
        # apart: boxes would look alike.
        time_row = Row("command", "指令：按鍵 T：報時、報日期")
        self.assertNotEqual(time_row.pixels, Row("command", "指令：按鍵 T：報日、報時期").pixels)
        m = WineMeru(make_workdir())
        try:
            m.wait_ready(timeout=60)
            m.window()
            self.wait_rows(m, [Row("listen", UNSET), Row("heard", "聽到：—")])
            m.press("t")
            self.wait_rows(m, [time_row])
            m.press("Escape")
            self.assertEqual(m.wait_exit(timeout=30), 0)
        finally:
            m.kill()

if __name__ == "__main__":
    unittest.main(verbosity=2)
