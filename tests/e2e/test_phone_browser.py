"""The phone remote in a real browser: Debian's headless chromium, driven by
playwright-core (tests/e2e/phone_browser.js), trusting exactly the
certificate MERU made (its public key's SHA-256), loads the address that
MERU logs and draws as a QR code in its window (decoded by zbarimg from a
screenshot), pairs, presses G00 (the time is announced), listens through
the page's button (the heard text appears on the page), and is still paired
after a reload; the tray menu's 配對手機 then makes a new code, which the
window draws; a phone forgotten meanwhile is told so on its next press. One
MERU and one browser for the whole path."""
import json
import os
import re
import socket
import subprocess
import tempfile
import time
import unittest

import meru_e2e_recognizer as recognizer
from meru_e2e import MERU_BIN, SOURCE_DIR, Meru
from meru_e2e_keys import HEARD, RECOGNIZE_PATH, TIME, key_workdir, mic_phrase, recognition_routes
from meru_e2e_peer import Peer
from meru_e2e_tray import SessionBus

PAIRING = re.compile(r"^📱 手機配對：(https://127\.0\.0\.1:(\d+)/#c=(\d{6}))$")
PAIRED = re.compile(r"^📱 (.+) 已配對$")
CHROMIUM = "/usr/lib/chromium/chromium"  # the binary itself: /usr/bin/chromium is a wrapper script


# Closes the page's event socket as a lost connection would, and waits for
# the page's own new one to open.
RECONNECTED = """new Promise((done, fail) => {
  const lost = socket;
  lost.close();
  const look = setInterval(() => {
    if (socket && socket !== lost && socket.readyState === WebSocket.OPEN) {
      clearInterval(look);
      done(true);
    }
  }, 50);
  setTimeout(() => fail(new Error("no new connection within 10 s")), 10000);
})"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def spki_sha256(certificate):
    """The base64 SHA-256 of the certificate's public key (DER), as
    chromium's --ignore-certificate-errors-spki-list takes it."""
    pem = subprocess.run(["openssl", "x509", "-in", certificate, "-pubkey", "-noout"],
                         capture_output=True, check=True).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=pem,
                         capture_output=True, check=True).stdout
    digest = subprocess.run(["openssl", "dgst", "-sha256", "-binary"], input=der,
                            capture_output=True, check=True).stdout
    return subprocess.run(["base64", "-w0"], input=digest, capture_output=True,
                          check=True).stdout.decode()


def window_qr(m, work):
    """What zbarimg reads from the QR code in a screenshot of MERU's window,
    once it shows one; None if none shows within 10 s."""
    path = os.path.join(work, "window.png")
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        subprocess.run(["import", "-window", m.window(), path], check=True)
        r = subprocess.run(["zbarimg", "--quiet", "--raw", "-Sdisable", "-Sqrcode.enable", path],
                           capture_output=True, text=True)
        if r.returncode == 0 and r.stdout.strip():
            return r.stdout.strip()
        time.sleep(0.2)
    return None


class Browser:
    """tests/e2e/phone_browser.js: one chromium page, one request a call."""

    def __init__(self, test, spki):
        playwright = subprocess.run([os.path.join(SOURCE_DIR, "tools", "get-playwright-core.sh")],
                                    capture_output=True, text=True, check=True).stdout.strip()
        profile = tempfile.mkdtemp(prefix="meru-chromium-")
        self.errors = tempfile.TemporaryFile()
        env = dict(os.environ, PLAYWRIGHT_CORE=playwright, CHROMIUM=CHROMIUM, SPKI=spki,
                   USER_DATA_DIR=profile, NO_SANDBOX="1" if os.geteuid() == 0 else "0")
        self.proc = subprocess.Popen(
            ["node", os.path.join(SOURCE_DIR, "tests", "e2e", "phone_browser.js")], env=env,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.errors, text=True)
        test.addCleanup(subprocess.run, ["rm", "-rf", profile])
        test.addCleanup(self.close)
        self.test = test

    def __call__(self, op, **args):
        self.proc.stdin.write(json.dumps(dict(args, op=op), ensure_ascii=False) + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        if not line:
            self.test.fail("the browser script ended: " + self.log())
        answer = json.loads(line)
        if not answer["ok"]:
            self.test.fail("%s %r: %s\nthe page shows: %s\n%s"
                           % (op, args, answer["error"], answer.get("page"), self.log()))
        return answer["value"]

    def log(self):
        self.errors.seek(0)
        return self.errors.read().decode("utf-8", "replace")

    def close(self):
        if self.proc.poll() is None:
            self.proc.stdin.write('{"op": "quit"}\n')
            self.proc.stdin.close()
            try:
                self.proc.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()


class PhoneBrowser(unittest.TestCase):
    def wait_match(self, m, pattern, start=0, timeout=20):
        """The first console line from `start` on that matches, and its index."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for i in range(start, len(m.lines)):
                found = pattern.match(m.lines[i])
                if found:
                    return found, i
            time.sleep(0.05)
        self.fail("no console line like %s; got %r" % (pattern.pattern, m.lines))

    def test_pair_from_the_window_press_listen_and_reload(self):
        port = free_port()
        peer = Peer(recognition_routes("幾點"))
        self.addCleanup(peer.close)
        work = key_workdir('[phone]\nenabled = true\nport = %d\nlisten = ["127.0.0.1"]\n' % port
                           + recognizer.settings(peer.url(RECOGNIZE_PATH), peer.ca_file))
        bus = SessionBus(self, notifications=False)
        m = Meru(work, env={"DBUS_SESSION_BUS_ADDRESS": bus.address},
                 mic_input=mic_phrase("幾點", work))
        self.addCleanup(m.kill)
        m.wait_ready()
        found, _ = self.wait_match(m, PAIRING)
        address = found.group(1)
        self.assertEqual(int(found.group(2)), port)

        # The window's QR code carries the very address the console gives.
        self.assertEqual(window_qr(m, work), address)

        certificate = os.path.join(work, "data", "meru", "phone", "certificate.pem")
        browser = Browser(self, spki_sha256(certificate))
        browser("open", url=address)
        browser("wait_visible", selector="#remote")
        paired, _ = self.wait_match(m, PAIRED)
        browser("wait_text", selector="#link", text="已連線")
        # The code has left the address: a reload cannot send it again.
        self.assertEqual(browser("eval", js="location.hash"), "")
        token = browser("eval", js="localStorage.getItem('meru.token')")
        self.assertTrue(token)

        # A press runs what the receiver's G00 runs: the time is announced.
        g00 = '#buttons button[data-token="G00"]'
        browser("wait_visible", selector=g00)
        start = len(m.lines)
        browser("click", selector=g00)
        at = m.wait_line("b'G00'", start=start)
        self.wait_match(m, TIME, start=at + 1)
        browser("wait_text", selector="#ran", text="遙控 G00", prefix=True)

        # The listen button: the timed capture; what it heard shows on the page.
        start = len(m.lines)
        browser("click", selector="#listen")
        m.wait_line(HEARD[2], start=start, timeout=60)
        browser("wait_text", selector="#heard", text="幾點")

        # A reload keeps the pairing: the same token, connected, no new pairing.
        browser("reload")
        browser("wait_visible", selector="#remote")
        browser("wait_text", selector="#link", text="已連線")
        self.assertEqual(browser("eval", js="localStorage.getItem('meru.token')"), token)
        self.assertEqual([l for l in m.lines if PAIRED.match(l)], [paired.group(0)])
        # A lost connection comes back by itself.
        self.assertTrue(browser("eval", js=RECONNECTED))
        browser("wait_text", selector="#link", text="已連線")
        start = len(m.lines)
        browser("click", selector=g00)
        m.wait_line("b'G00'", start=start)

        # Once a phone is paired a new code comes only on request: the tray's.
        bus.wait_registered()
        start = len(m.lines)
        bus.click("配對手機")
        renewed, _ = self.wait_match(m, PAIRING, start=start)
        self.assertNotEqual(renewed.group(3), found.group(3))
        self.assertEqual(window_qr(m, work), renewed.group(1))

        # A phone forgotten by `meru --phones forget` is refused at its next
        # press, and the page says so and asks for a new code.
        subprocess.run([MERU_BIN, "--phones", "forget", "all"], cwd=work, check=True,
                       env=dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data")),
                       capture_output=True)
        browser("click", selector=g00)
        browser("wait_visible", selector="#pair")
        browser("wait_text", selector="#pairMessage",
                text="這支手機的配對已取消，請用 MERU 視窗上的配對碼重新配對。")
        self.assertIsNone(browser("eval", js="localStorage.getItem('meru.token')"))


if __name__ == "__main__":
    unittest.main()
