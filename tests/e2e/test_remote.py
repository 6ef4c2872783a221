"""The remote receiver's link with the real binary: a pseudo-terminal plays
the receiver (through tools/remote_sim, and directly for the hang-up)."""
import os
import re
import time
import unittest

from meru_e2e import raw_pty, raw_receiver, read_master
from meru_e2e import Meru, Receiver, make_workdir, screenshot
from test_status_area import Row

BANNER = "MERUS PPT ~~RUNDLE-BASE "
HINT = "F1關於設計~鍵盤修改~~遙控修改~~~聲控修改~"
ASK = "請用裝置管理員~~確認 COMX 編號，填入com.TXT"
LOST = "✗ 遙控接收器斷線"


def point_link(link, target):
    """Points the symbolic link `link` at `target` in one step, as udev
    does with a USB adapter's /dev/serial/by-id/ name."""
    tmp = link + ".new"
    os.symlink(target, tmp)
    os.replace(tmp, link)


class RemoteTest(unittest.TestCase):
    def start(self, work):
        m = Meru(work)
        self.addCleanup(m.kill)
        return m

    def test_link_up_probe_token_and_hang_up(self):
        work = make_workdir()
        master, path = raw_receiver(work, "\r\n")
        m = self.start(work)
        linking = m.wait_line("linking...")
        self.assertEqual(read_master(master, b"ver")[:3], b"ver")
        banner = m.wait_ready()
        self.assertEqual(m.lines[0], BANNER)
        connected = m.lines.index("✓ 成功連線到 " + path)
        self.assertEqual(m.lines[connected - 1], path, "the com.txt line comes first")
        self.assertLess(connected, m.lines.index(HINT))
        self.assertLess(m.lines.index(HINT), banner)
        self.assertEqual(linking, banner + 1, "linking... right after the banner")
        time.sleep(0.3)
        self.assertEqual(read_master(master, b"never", timeout=0.3), b"",
                         "the probe is three bytes, nothing more")

        # The loop sleeps while idle; the receiver's bytes must wake it.
        time.sleep(1.0)
        os.write(master, b"KRQ")
        at = m.wait_line("b'KRQ'", start=linking)
        self.assertEqual(m.wait_line("Detect KRQ ZE-MOD!", start=at), at + 1)
        time.sleep(0.3)
        os.write(master, b"G04")
        m.wait_line("mute", start=m.wait_line("b'G04'", start=at))

        # The receiver is unplugged: one line, and MERU goes on.
        os.close(master)
        lost = None
        deadline = time.monotonic() + 20
        while lost is None and time.monotonic() < deadline:
            lost = next((l for l in m.lines if l.startswith("✗ 遙控接收器斷線")), None)
            time.sleep(0.05)
        self.assertIsNotNone(lost, m.lines)
        self.assertIn(path, lost)
        time.sleep(0.5)
        self.assertIsNone(m.proc.poll(), "MERU keeps running without its receiver")
        self.assertEqual(sum(l.startswith("✗ 遙控接收器斷線") for l in m.lines), 1)
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)

    def test_simulator_drives_meru(self):
        work = make_workdir()
        sim = Receiver(self, work, "wait ver", "G05", "GK1", "G06")
        m = self.start(work)
        m.wait_line("linking...")
        up = m.wait_line("VOL+", start=m.wait_line("b'G05'"))
        k1 = m.wait_line("K1~~", start=m.wait_line("b'GK1'", start=up))
        m.wait_line("VOL-", start=m.wait_line("b'G06'", start=k1))
        sim.send("hangup")
        self.assertEqual(sim.proc.wait(timeout=20), 0)
        self.assertTrue(sim.wait_heard("sent b'G05'\n"), sim.lines)
        self.assertIn("received b'ver'\n", sim.lines)
        deadline = time.monotonic() + 20
        while not any(l.startswith("✗ 遙控接收器斷線") for l in m.lines):
            self.assertLess(time.monotonic(), deadline, m.lines)
            time.sleep(0.05)
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)

    def test_no_receiver_start_up_goes_on_without_probe(self):
        m = self.start(make_workdir())
        banner = m.wait_ready()
        i = m.lines.index("com.TXT not found")
        self.assertEqual(m.lines[i + 1], ASK)
        self.assertTrue(m.lines[i + 2].startswith("✗ 無法開啟 COMX: "), m.lines)
        self.assertIn("COM7", m.lines[i + 2])
        self.assertLess(i + 2, m.lines.index(HINT))
        time.sleep(0.3)
        self.assertNotIn("linking...", m.lines[banner:])
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)

    def wait_receiver_row(self, m, text, fit=False, timeout=10):
        row = Row("receiver", text, fit=fit)
        deadline = time.monotonic() + timeout
        while not row.shown_in(screenshot(m.window())):
            self.assertLess(time.monotonic(), deadline, "the 遙控 row does not show %r" % text)
            time.sleep(0.1)

    def wait_prefix(self, m, prefix, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for line in m.lines:
                if line.startswith(prefix):
                    return line
            time.sleep(0.05)
        self.fail("no line %r in %r" % (prefix, m.lines))

    def test_the_receiver_comes_back_without_a_restart(self):
        # com.txt names a stable link; the adapter behind it goes and comes
        # back as a new pseudo-terminal.
        for unplugged in (True, False):
            with self.subTest("unplugged and plugged back" if unplugged
                              else "plugged in after start-up"):
                work = make_workdir()
                link = os.path.join(work, "receiver")
                with open(os.path.join(work, "com.txt"), "w", encoding="utf-8") as f:
                    f.write(link + "\n")
                linked = "✓ 成功連線到 " + link
                if unplugged:
                    first, first_path = raw_pty()
                    os.symlink(first_path, link)
                m = Meru(work)
                try:  # a failed case leaves no window behind for the next
                    self.relink(m, link, linked, first if unplugged else None)
                finally:
                    m.kill()

    def relink(self, m, link, linked, first):
        """Unplugs the adapter at `first` (or finds none), plugs a new one in
        behind `link` and sees MERU link to it and serve its buttons."""
        m.wait_ready()
        if first is not None:
            m.wait_line(linked)
            # Unplugged: the terminal hangs up and udev takes its name away
            # (a pseudo-terminal's number may soon be another test's).
            os.close(first)
            os.remove(link)
            why = self.wait_prefix(m, LOST).split(": ", 1)[1]
            port = re.fullmatch(r"port (.+): the line hung up", why)
            self.assertTrue(port, why)
            self.wait_receiver_row(m, "遙控：未連線（斷線：連接埠「%s」的線路已中斷）" % port.group(1),
                                   fit=True)
        else:
            self.wait_prefix(m, "✗ 無法開啟 COMX: ")
        # Retries go by quietly while the adapter is away.
        start = len(m.lines)
        time.sleep(2.5)
        self.assertEqual(m.lines[start:], [])
        master, path = raw_pty()
        self.addCleanup(os.close, master)
        point_link(link, path)
        back = m.wait_line(linked, start=start, timeout=10)
        self.wait_receiver_row(m, "遙控：已連線 " + link)
        # The port is watched again: a button wakes the idle loop.
        os.write(master, b"G04")
        m.wait_line("mute", start=m.wait_line("b'G04'", start=back))
        self.assertEqual(m.lines[start:].count(linked), 1, m.lines)
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
