"""The status area of the real binary on a real X server, with SDL's disk
audio driver as microphone and speaker: screenshots of each row against the
row's text rendered by the same font (tools/status_text), and the menu rows
above it unchanged by anything the area shows."""
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import meru_e2e_recognizer as recognizer
from meru_e2e import raw_receiver
from meru_e2e import TOOLS, Meru, make_workdir, screenshot
from meru_e2e_keys import key_workdir, mic_phrase, wait_quiet
from meru_e2e_peer import Peer

MENU_ROWS = 80            # the menu rows lie above this line; the area below
BAR = (80, 220, 120)      # the level bar's colour (app/status_area.h)
LOST = "✗ 遙控接收器斷線，不再讀取 (link lost): "
NO_PORT = "✗ 無法開啟 COMX: "
# Neither a model nor a key: the listening row says what to do.
UNSET = "聆聽：語音未設定　執行 meru --get-model base"
GOOGLE = "聆聽：待命（Google）"


class Row:
    """What one row must show: the tool's rendering of the text, and the
    rectangle it covers in the window."""

    def __init__(self, name, text, fit=False):
        out = os.path.join(tempfile.gettempdir(), "meru-row-%d.ppm" % os.getpid())
        args = [os.path.join(TOOLS, "status_text")] + (["--fit"] if fit else []) + [out, name, text]
        rect = subprocess.run(args, capture_output=True, text=True, check=True).stdout.split()
        self.x, self.y, self.w, self.h = map(int, rect)
        with open(out, "rb") as f:
            data = f.read()
        os.remove(out)
        self.pixels = data[data.index(b"255\n") + 4:]
        self.text = text

    def crop(self, shot):
        w, _, rgb = shot
        return b"".join(rgb[((self.y + r) * w + self.x) * 3:((self.y + r) * w + self.x + self.w) * 3]
                        for r in range(self.h))

    def shown_in(self, shot):
        return self.crop(shot) == self.pixels

    def watch_args(self, folder):
        """xwatch's arguments for this row: where it lies and a PPM of it."""
        path = os.path.join(folder, "row-%d-%d.ppm" % (self.x, self.y))
        with open(path, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (self.w, self.h) + self.pixels)
        return [str(self.x), str(self.y), path]


def watch(m, rows, folder, timeout):
    """tools/xwatch looking, from now on, for a moment when the window shows
    every row at once; wait() on it is 0 if that moment came."""
    args = [os.path.join(TOOLS, "xwatch"), m.window(), str(timeout)]
    for row in rows:
        args += row.watch_args(folder)
    return subprocess.Popen(args, stdout=subprocess.DEVNULL)


def menu_rows_before_the_area(work):
    """The menu rows as start-up drew them before there was a status area:
    the working directory's background and the two menu lines, drawn by
    start-up's own functions in a window nobody sees."""
    out = os.path.join(work, "menu.ppm")
    rect = subprocess.run([os.path.join(TOOLS, "status_text"), "--menu", out], cwd=work,
                          capture_output=True, text=True, check=True).stdout.split()[-4:]
    with open(out, "rb") as f:
        data = f.read()
    return int(rect[3]), data[data.index(b"255\n") + 4:]


def menu_rows(shot):
    w, _, rgb = shot
    return rgb[:MENU_ROWS * w * 3]


def bar_width(shot):
    """Pixels of the level bar's colour on its row's middle line."""
    w, _, rgb = shot
    y = 114 + 9  # the level row (18 pixels high) and its middle
    line = rgb[y * w * 3:(y + 1) * w * 3]
    return sum(1 for x in range(w) if tuple(line[x * 3:x * 3 + 3]) == BAR)


class StatusArea(unittest.TestCase):
    def start(self, work, **kw):
        m = Meru(work, **kw)
        self.addCleanup(m.kill)
        m.wait_ready()
        return m

    def shot(self, m):
        return screenshot(m.window())

    def expect_rows(self, shot, rows, when):
        for row in rows:
            self.assertTrue(row.shown_in(shot), "%s: the %d,%d row does not show %r"
                            % (when, row.x, row.y, row.text))

    def wait_rows(self, m, rows, when, timeout=10):
        """The first screenshot that shows every row (the console line that
        the test waited for may come just before the report); fails after
        `timeout` with the last one."""
        deadline = time.monotonic() + timeout
        while True:
            shot = self.shot(m)
            if all(row.shown_in(shot) for row in rows) or time.monotonic() > deadline:
                self.expect_rows(shot, rows, when)
                return shot
            time.sleep(0.1)

    def wait_line(self, m, prefix, start=0, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for line in m.lines[start:]:
                if line.startswith(prefix):
                    return line
            time.sleep(0.05)
        self.fail("no console line %r; got %r" % (prefix, m.lines))

    def test_at_idle_without_a_receiver(self):
        work = make_workdir()
        m = self.start(work)
        # The console's English reason; the row's Chinese for it.
        self.assertEqual(self.wait_line(m, NO_PORT)[len(NO_PORT):],
                         "could not open port COM7: No such file or directory")
        idle = self.wait_rows(m, [
            Row("listen", UNSET),
            Row("heard", "聽到：—"),
            Row("speaking", "說話：—"),
            Row("receiver", "遙控：未連線（找不到 com.txt；無法開啟連接埠「COM7」：沒有這個檔案或裝置）",
                fit=True),
            Row("command", "指令：—"),
            Row("error", ""),
        ], "idle")
        self.assertEqual(bar_width(idle), 0)
        rows, before = menu_rows_before_the_area(work)
        self.assertLessEqual(rows, MENU_ROWS)
        self.assertEqual(idle[2][:rows * idle[0] * 3], before,
                         "the menu rows differ from those of start-up without the area")
        time.sleep(1.0)
        self.assertEqual(self.shot(m)[2], idle[2], "nothing changes while nothing happens")
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)

    def capture(self, outcome, mic):
        peer = Peer(recognizer.routes())
        self.addCleanup(peer.close)
        work = key_workdir(recognizer.settings(peer.url(recognizer.path("google", outcome)),
                                               peer.ca_file, key="k", timeout_s=10))
        m = self.start(work, mic_input=mic(work))
        return m, self.shot(m)

    def test_a_timed_capture_shows_its_phases_the_level_and_what_was_heard(self):
        m, idle = self.capture("text", lambda work: mic_phrase("幾點", work))
        countdown = {Row("listen", "聆聽：請說話　還有 %d 秒" % n).pixels: n for n in range(1, 11)}
        # The echo: its sentence shows while it is made and played, which is
        # over before the text is copied. A short sentence is heard for less
        # than half a second, shorter than a screenshot takes on a loaded
        # machine, so a watcher that asks the X server itself looks for it.
        echo = [Row("speaking", "說話：幾點"), Row("heard", "聽到：幾點")]
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        watcher = watch(m, echo, folder, timeout=60)
        self.addCleanup(watcher.kill)
        start = len(m.lines)
        m.press("space")
        listen_row = Row("listen", GOOGLE)  # where the countdown shows
        seconds, widths = [], []
        deadline = time.monotonic() + 30
        while "辨識結果：幾點" not in m.lines[start:] and time.monotonic() < deadline:
            shot = self.shot(m)
            n = countdown.get(listen_row.crop(shot))
            if n is not None:
                seconds.append(n)
                widths.append(bar_width(shot))
            self.assertEqual(menu_rows(shot), menu_rows(idle), "the menu rows changed")
        self.wait_line(m, "辨識結果：幾點", start)
        self.wait_line(m, "已複製到剪貼簿: 幾點", start)
        watcher.terminate()  # what it saw is seen by now; it ends at once if it saw it
        self.assertEqual(watcher.wait(), 0,
                         "echo: the rows never showed %r" % [r.text for r in echo])
        self.assertTrue(seconds, "the countdown was never on screen")
        # The wait's bound, then the phrase's once speech began: both start at 10.
        self.assertEqual(seconds[0], 10, seconds)
        self.assertGreater(max(widths), 0, "the level bar never moved")
        self.assertGreater(len(set(widths)), 1, "the level bar stood still: %r" % widths)
        # The echo is spoken and pasted, then the phrase's row says the time.
        wait_quiet(m)
        after = self.wait_rows(m, [
            Row("listen", GOOGLE),
            Row("speaking", "說話：—"),
            Row("heard", "聽到：幾點"),
            Row("command", "指令：語音「幾點」：報時"),
        ], "after a recognised phrase")
        self.assertEqual(bar_width(after), 0, "no bar once the microphone is closed")
        self.assertEqual(menu_rows(after), menu_rows(idle), "the menu rows changed")
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)

    def test_a_service_error_shows_its_reason(self):
        m, idle = self.capture("error500", lambda work: mic_phrase("幾點", work))
        start = len(m.lines)
        m.press("space")
        reason = self.wait_line(m, "Google 服務錯誤：", start)[len("Google 服務錯誤："):]
        shot = self.wait_rows(m, [
            Row("listen", GOOGLE),
            Row("heard", "聽到：服務錯誤（%s）" % reason, fit=True),
            Row("command", "指令：按鍵 SPACE：限時聆聽"),
        ], "after a service error")
        wait_quiet(m)
        self.assertEqual(menu_rows(shot), menu_rows(idle), "the menu rows changed")
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)

    def test_the_listen_row_says_what_recognises_or_what_to_do(self):
        # name, meru.toml, a model in the data folder ("whole", "cut" or
        # None), the start-up line's start, the rows, whether Space records
        BUT, GET = "語音辨識：本機，有問題：", "（執行 meru --get-model base）"
        cut_line = BUT + "the speech model %s is truncated (3000000 bytes): it ends inside tensor "
        cases = [
            ("no model and no key", "", None,
             "語音辨識：沒有能用的服務：本機辨識沒有模型檔 ggml-base.bin",
             lambda said: [Row("listen", UNSET), Row("error", "")], False),
            ("a corrupt model", "", "cut", cut_line % "{model}",
             lambda said: [Row("listen", UNSET),
                           Row("error", "錯誤：本機辨識錯誤：" + said[len(BUT):-len(GET)], fit=True)],
             False),
            ("a model present", "", "whole",
             "語音辨識：本機，使用 {model}（在背景載入）",
             lambda said: [Row("listen", "聆聽：待命（本機 base）"), Row("error", "")], True),
            ("a key only", '[recognition]\napi_key = "k"\n', None,
             "語音辨識：google（沒有模型檔 ggml-base.bin）",
             lambda said: [Row("listen", GOOGLE), Row("error", "")], True),
        ]

        def model_path(work):
            return os.path.join(work, "data", "meru", "ggml-base.bin")

        for name, toml, model, line, rows, records in cases:
            with self.subTest(name):
                work = key_workdir(toml)
                if model:
                    os.makedirs(os.path.dirname(model_path(work)))
                    subprocess.run([os.path.join(TOOLS, "make_whisper_model"), model_path(work),
                                    "answer", "幾點"], check=True)
                    if model == "cut":
                        os.truncate(model_path(work), 3_000_000)
                m = self.start(work, mic_input=mic_phrase("幾點", work))
                said = self.wait_line(m, "語音辨識：")
                self.assertTrue(said.startswith(line.format(model=model_path(work))), said)
                self.wait_rows(m, rows(said), name)
                start = len(m.lines)
                pressed = time.monotonic()
                m.press("space")
                if records:
                    self.wait_line(m, "正在調整環境噪音...", start)
                else:
                    answer = self.wait_line(m, "語音未設定：請", start)
                    took = time.monotonic() - pressed
                    print("%s: Space answered in %.2f s: %s" % (name, took, answer))
                    self.assertLess(took, 3, "Space recorded before it answered")
                    wait_quiet(m)
                    self.assertNotIn("正在調整環境噪音...", m.lines[start:])
                m.kill()

    def test_the_receiver_linked_a_button_and_the_hang_up(self):
        work = make_workdir()
        master, path = raw_receiver(work)
        m = self.start(work)
        idle = self.wait_rows(m, [Row("receiver", "遙控：已連線 " + path)], "linked")
        start = len(m.lines)
        os.write(master, b"G04")
        self.wait_line(m, "mute", start)
        self.wait_rows(m, [Row("command", "指令：遙控 G04：記錄、按鍵")], "a button")
        os.close(master)
        error = self.wait_line(m, LOST)[len(LOST):]
        self.assertEqual(error, "port %s: the line hung up" % path)
        shot = self.wait_rows(m, [Row("receiver", "遙控：未連線（斷線：連接埠「%s」的線路已中斷）" % path,
                                      fit=True)], "hung up")
        self.assertEqual(menu_rows(shot), menu_rows(idle), "the menu rows changed")
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
