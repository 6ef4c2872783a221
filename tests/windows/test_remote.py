"""The receiver on COM7 under wine: a pseudo-terminal behind wine's COM7
link. MERU's key presses reach keywin.exe, the Windows window in front; its
opened items reach argrec.exe."""
import os
import time
import unittest

from meru_e2e_keys import TIME, loud_seconds, speaker_size, wait_quiet
import meru_e2e
from meru_wine import PREFIX, Linked, WineMeru, com7, make_workdir, recording_toml, wait_recorded
from meru_wine import write_toml

VK_F5, VK_VOLUME_MUTE = 0x74, 0xAD


class WindowsRemote(unittest.TestCase):
    def test_probe_time_mute_slide_show_and_unplug(self):
        work = make_workdir()
        write_toml(work, recording_toml(work))
        open(os.path.join(work, "TEST.PPTX"), "w").close()
        linked = Linked(self, work)
        m, master, linking, keys = linked.meru, linked.master, linked.linking, linked.keys
        self.assertEqual(linked.probe[:3], b"ver", "the probe")
        self.assertIn("✓ 成功連線到 COM7", m.lines[:linking])

        # The loop sleeps while idle: the port's watcher must wake it.
        time.sleep(1.0)
        audio = speaker_size(m)
        os.write(master, b"G00")
        at = m.wait_line("b'G00'", start=linking)
        deadline = time.monotonic() + 20
        while len(m.lines) <= at + 1 and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertRegex(m.lines[at + 1], TIME)
        wait_quiet(m)
        self.assertGreater(loud_seconds(m, audio), 0.5, "the time was spoken")

        os.write(master, b"G04")
        m.wait_line("mute", start=m.wait_line("b'G04'", start=at))
        mute = keys.wait_down(VK_VOLUME_MUTE)
        self.assertEqual(len(mute), 1, keys.events())
        self.assertNotEqual(mute[0][3], 0, "the key carries its scan code")

        os.write(master, b"G01")
        opened = wait_recorded(os.path.join(work, "launched.txt"), 1)
        self.assertEqual([args for _, args in opened], [["TEST.PPTX"]])
        f5 = keys.wait_down(VK_F5)
        self.assertEqual(len(f5), 1, keys.events())
        self.assertAlmostEqual(f5[0][0] - opened[0][0], 2.0, delta=0.7)

        # The receiver is unplugged: one line, and MERU goes on.
        os.close(master)
        deadline = time.monotonic() + 20
        lost = None
        while lost is None and time.monotonic() < deadline:
            lost = next((l for l in m.lines if l.startswith("✗ 遙控接收器斷線")), None)
            time.sleep(0.05)
        self.assertIsNotNone(lost, m.lines)
        self.assertIsNone(m.proc.poll(), "MERU keeps running without its receiver")
        m.close_window()  # keywin.exe has the focus
        self.assertEqual(m.wait_exit(timeout=30), 0)

    def test_the_receiver_comes_back_on_com7_without_a_restart(self):
        master = com7(self)
        m = WineMeru(make_workdir())
        self.addCleanup(m.kill)
        m.wait_line("linking...", timeout=60)
        # Unplugged: the terminal hangs up and COM7 names nothing.
        os.close(master)
        link = os.path.join(PREFIX, "dosdevices", "com7")
        os.remove(link)
        deadline = time.monotonic() + 20
        while not any(l.startswith("✗ 遙控接收器斷線") for l in m.lines):
            self.assertLess(time.monotonic(), deadline, m.lines)
            time.sleep(0.05)
        start = len(m.lines)
        again, path = meru_e2e.raw_pty()
        self.addCleanup(os.close, again)
        os.symlink(path, link)
        back = m.wait_line("✓ 成功連線到 COM7", start=start, timeout=30)
        os.write(again, b"G04")
        m.wait_line("mute", start=m.wait_line("b'G04'", start=back))
        m.close_window()
        self.assertEqual(m.wait_exit(timeout=30), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
