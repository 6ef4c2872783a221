"""Key C looks for the remote receiver: with tools/remote_sim on a
pseudo-terminal it sends the probe, without a receiver it says so."""
import subprocess
import time
import unittest

from meru_e2e import Meru, Receiver
from meru_e2e_keys import key_workdir, loud_seconds, speaker_size, wait_quiet


class LinkKey(unittest.TestCase):
    def test_c_with_the_receiver_sends_the_probe_again(self):
        work = key_workdir()
        sim = Receiver(self, work)
        m = Meru(work)
        self.addCleanup(m.kill)
        m.wait_line("linking...")
        m.wait_ready()
        self.assertTrue(sim.wait_heard("received b'ver'\n"), sim.lines)
        start, audio = len(m.lines), speaker_size(m)
        m.press("c")
        m.wait_line("linking...", start=start)
        self.assertTrue(sim.wait_heard("received b'ver'\n", count=2), sim.lines)
        self.assertEqual(sim.lines.count("received b'ver'\n"), 2, sim.lines)
        wait_quiet(m)
        self.assertEqual(m.lines[start:], ["linking..."])
        # The chime and "偵測連線" were played before the line.
        self.assertGreater(loud_seconds(m, audio), 0.5)
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)

    def test_c_without_a_receiver(self):
        m = Meru(key_workdir())
        self.addCleanup(m.kill)
        m.wait_ready()
        start = len(m.lines)
        # Shift held: the same key. Shift goes down first, as a person's
        # finger does: its own key-down runs a pass of the keyboard table,
        # and a press arriving during that pass is dropped by design.
        subprocess.run(["xdotool", "windowfocus", "--sync", m.window()], check=True)
        subprocess.run(["xdotool", "keydown", "Shift_L"], check=True)
        time.sleep(0.3)
        m.press("c")
        subprocess.run(["xdotool", "keyup", "Shift_L"], check=True)
        m.wait_line("no link Device!", start=start)
        wait_quiet(m)
        self.assertEqual(m.lines[start:], ["no link Device!"])
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
