"""A hostile working directory, hostile peers and impatient users, on the
real binary: planted links, floods of text, giant and odd files, image bombs,
settings out of range, control characters, signals and no display."""
import os
import signal
import subprocess
import time
import unittest

from meru_e2e import MERU_BIN, Meru, make_workdir
from meru_e2e_keys import key_workdir, speaker_size, wait_quiet


def started_speaking(m, before, timeout=30):
    """Waits until the speaker has played more than it had at `before`."""
    deadline = time.monotonic() + timeout
    while speaker_size(m) <= before + 22050 and time.monotonic() < deadline:
        time.sleep(0.02)


class StopRequests(unittest.TestCase):
    def test_a_signal_ends_meru_at_once_while_it_speaks(self):
        # Key V speaks three help lines, well over ten seconds of speech.
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                m = Meru(key_workdir())
                self.addCleanup(m.kill)
                m.wait_ready()
                before = speaker_size(m)
                m.press("v")
                started_speaking(m, before)
                sent = time.monotonic()
                m.proc.send_signal(sig)
                self.assertEqual(m.wait_exit(timeout=30), 0)
                took = time.monotonic() - sent
                # Generous for a slow machine; before, the help lines were
                # spoken to their end first.
                self.assertLess(took, 5, "the signal waited for the speech to end")


if __name__ == "__main__":
    unittest.main(verbosity=2)
