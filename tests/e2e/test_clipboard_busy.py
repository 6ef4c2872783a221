"""Another program reads MERU's clipboard while MERU is busy: inside a 10 s
timed capture, and while it waits for a recognition service that answers
late. The clipboard has an owner of its own, so the answer comes at once,
long before the capture or the request ends."""
import subprocess
import time
import unittest

from meru_e2e_keys import HEARD, Hearing, mic_phrase, recognition_routes, wait_lines, wait_quiet

LATE_S = 5  # how late the service answers the second request
BOUND_S = 2.0  # generous: the goal is well under 0.1 s


def timed_read():
    """(text, seconds) of one `xclip -o` on the CLIPBOARD, process start included."""
    start = time.monotonic()
    r = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                       timeout=20)
    took = time.monotonic() - start
    return (r.stdout.decode("utf-8", "replace") if r.returncode == 0 else None), took


class ClipboardWhileBusy(unittest.TestCase):
    def test_another_client_reads_the_text_while_meru_listens_and_waits(self):
        hearing = Hearing(self)
        # Enough quiet before the phrase that the capture is surely still
        # listening when the prompt has been read.
        hearing.mic = mic_phrase("幾點", hearing.work, quiet_before=5.0)
        m = hearing.start()
        m.wait_ready()
        service = hearing.service

        # The first capture puts "幾點" on the clipboard.
        start = len(m.lines)
        m.press("space")
        self.assertEqual(wait_lines(m, 4, start)[:4], HEARD)
        wait_quiet(m)
        _, idle = timed_read()

        service.set_routes(recognition_routes("幾點", delay_s=LATE_S))
        start = len(m.lines)
        m.press("space")
        prompt = m.wait_line(HEARD[1], start=start)
        text, listening = timed_read()
        self.assertEqual(text, "幾點")
        self.assertLess(listening, BOUND_S)
        self.assertEqual(len(m.lines), prompt + 1, "the capture ended before the read: %r"
                         % m.lines[prompt:])
        self.assertEqual(len(service.requests()), 1, "the capture ended before the read")

        # The phrase went out; the service sits on it.
        deadline = time.monotonic() + 30
        while len(service.requests()) < 2 and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertEqual(len(service.requests()), 2, m.lines[start:])
        sent = time.monotonic()
        text, waiting = timed_read()
        self.assertEqual(text, "幾點")
        self.assertLess(waiting, BOUND_S)
        self.assertLess(time.monotonic() - sent, LATE_S - 1)
        self.assertEqual(len(m.lines), prompt + 1, "the answer came before the read: %r"
                         % m.lines[prompt:])

        m.wait_line(HEARD[2], start=prompt, timeout=LATE_S + 30)
        print("clipboard read by another client (xclip, start to exit): idle %.1f ms, "
              "inside the capture %.1f ms, during the slow request %.1f ms"
              % (idle * 1000, listening * 1000, waiting * 1000))
        wait_quiet(m)
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
