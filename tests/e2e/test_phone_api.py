"""The phone remote's API as a script uses it, over HTTPS and WebSocket
against the real binary: each refusal and bound as one table (status, and
the console line it gives), then a paired phone that still works beside 50
idle connections and more stale tabs than the server keeps; a press of G00
is logged as the receiver's token is and announces the time. Nothing
secret reaches the console: no token, and no code but in its own pairing
line.

Two runs of MERU share one user folder: the first, with the test hook
MERU_PHONE_CODE_LIFE_S=3, sees a code expire and renew and pairs phone B;
the second pairs phone A with its start-up code, and B is forgotten with
`meru --phones forget B` while it runs. Apart: a port already taken is one
line, and MERU runs on without the phone page."""
import os
import socket
import subprocess
import time
import unittest

from meru_e2e import MERU_BIN, Meru, make_workdir
from meru_e2e_audio import samples
from meru_e2e_keys import TIME
from meru_e2e_phone import (Api, WebSocket, certificate_of, free_port, pairing_codes, phone_toml,
                            upgrade_status, wait_for)

REFUSED = "📱 手機遙控拒絕 127.0.0.1："
EVIL = "https://evil.example"


class PhoneApi(unittest.TestCase):
    def start(self, work, env=None):
        m = Meru(work, env=env)
        self.addCleanup(m.kill)
        m.wait_ready()
        self.assertTrue(wait_for(lambda: pairing_codes(m)), m.lines)
        return m

    def assert_line(self, m, line, start):
        self.assertTrue(wait_for(lambda: line in m.lines[start:], timeout=10),
                        "no line %r; got %r" % (line, m.lines[start:]))

    def test_refusals_bounds_and_a_paired_phone(self):
        port = free_port()
        work = make_workdir(toml=phone_toml(port))

        # --- run 1: a code runs out and is renewed; B pairs; codes spent ---
        m = self.start(work, env={"MERU_PHONE_CODE_LIFE_S": "3"})
        api = Api(port, certificate_of(work))
        self.assertTrue(wait_for(lambda: len(pairing_codes(m)) >= 2, timeout=15), m.lines)
        first, second = pairing_codes(m)[:2]
        start = len(m.lines)
        self.assertEqual(api.pair(first), (403, {"error": "配對碼已過期"}))
        self.assert_line(m, "📱 配對被拒：配對碼已過期", start)
        status, b = api.pair(second, "B")
        self.assertEqual(status, 200, b)
        self.assertEqual((b["name"], len(b["check"])), ("B", 4))
        self.assert_line(m, "📱 B 已配對", start)
        self.assertEqual(api.pair(second), (403, {"error": "配對碼已用過"}))
        self.assert_line(m, "📱 配對被拒：配對碼已用過", start)
        # Once a phone is paired no code is renewed by itself.
        time.sleep(4)
        self.assertEqual(pairing_codes(m), [first, second])
        secrets = [b["token"]]
        spent_codes = [first, second]
        lines = list(m.lines)
        m.kill()

        # --- run 2: A pairs with the start-up code, B is forgotten ---
        m = self.start(work)
        (code,) = pairing_codes(m)
        status, a = api.pair(code, "A")
        self.assertEqual(status, 200, a)
        token = a["token"]
        secrets.append(token)
        spent_codes.append(code)
        forget = subprocess.run([MERU_BIN, "--phones", "forget", "B"], capture_output=True,
                                env=dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data")))
        self.assertEqual(forget.returncode, 0, forget.stdout)

        big = '{"button": "%s"}' % ("G" * 5000)
        cases = [
            # name, the request, its status, the line it gives (None: a line
            # given already, which the same refusal within seconds repeats not)
            ("no token", lambda: api.press(None), 401, REFUSED + "沒有通行碼"),
            ("a wrong token", lambda: api.press("x" * 43), 401,
             REFUSED + "通行碼不對（或這支手機已被移除）"),
            ("a forgotten phone", lambda: api.press(b["token"]), 401, None),
            ("a foreign Origin", lambda: api.press(token, origin=EVIL), 403,
             REFUSED + "來源 https://evil.example 不是 MERU 的網頁"),
            ("a foreign Origin's WebSocket", lambda: (upgrade_status(api, token, EVIL),), 403, None),
            ("a WebSocket with a wrong token", lambda: (upgrade_status(api, "x" * 43),), 401, None),
            ("a body over the bound",
             lambda: api.request("POST", "/api/button", token=token, raw=big), 413, None),
            ("a button no row maps to", lambda: api.press(token, "G99"), 404, None),
            ("a listen without a token",
             lambda: api.request("POST", "/api/listen", {}), 401, None),
            ("a wrong code", lambda: api.pair("000000"), 403, "📱 配對被拒：配對碼不對"),
            ("a used code", lambda: api.pair(code), 403, "📱 配對被拒：配對碼已用過"),
        ]
        for name, request, status, line in cases:
            with self.subTest(name):
                start = len(m.lines)
                self.assertEqual(request()[0], status)
                if line:
                    self.assert_line(m, line, start)

        with self.subTest("a burst of wrong codes"):
            start = len(m.lines)
            answers = [api.pair("%06d" % n)[0] for n in range(111111, 111117)]
            # The one before counts: four more lock pairing, which then
            # refuses every code, the right one included.
            self.assertEqual(answers, [403, 403, 403, 429, 429, 429])
            self.assert_line(m, "📱 配對被拒：配對碼錯太多次，配對暫停 60 秒", start)

        with self.subTest("a WebSocket message over the bound"):
            ws = WebSocket(api, token)
            self.assertEqual(ws.status, 101)
            self.assertEqual(ws.message()["type"], "hello")
            ws.send("x" * 5000)
            self.assertTrue(ws.closed())
            ws.close()

        with self.subTest("a WebSocket that gives no token in time"):
            ws = WebSocket(api)
            self.assertEqual(ws.status, 101)
            self.assertTrue(ws.closed(timeout=15))
            ws.close()

        # --- 50 idle connections and nine stale tabs; A still works ---
        idle = [socket.create_connection(("127.0.0.1", port)) for _ in range(50)]
        self.addCleanup(lambda: [s.close() for s in idle])
        stale = [WebSocket(api, token) for _ in range(9)]
        self.addCleanup(lambda: [s.close() for s in stale])
        self.assertEqual([s.status for s in stale], [101] * 9)
        # The server keeps eight: the oldest tab was put out, and says so.
        self.assertTrue(stale[0].closed())
        live = WebSocket(api, token)
        self.addCleanup(live.close)
        hello = live.message()
        self.assertEqual(hello["type"], "hello", hello)
        self.assertIn({"token": "G00", "label": "報時"}, hello["buttons"])
        self.assertIn(REFUSED + "連線太多，最舊的一個已關閉", m.lines)

        sound_before = os.path.getsize(m.audio_out)
        start = len(m.lines)
        self.assertEqual(api.press(token, "G00"), (202, {"ok": True}))
        at = m.wait_line("b'G00'", start=start)
        self.assertTrue(wait_for(lambda: any(TIME.match(l) for l in m.lines[at + 1:])), m.lines)
        ran = wait_for(lambda: live.message())
        while ran and ran.get("type") != "ran":
            ran = live.message()
        self.assertEqual(ran, {"type": "ran", "text": "遙控 G00：報時"})
        # The sentence is spoken: loud samples reach the speaker after the press.
        def spoken():
            with open(m.audio_out, "rb") as f:
                f.seek(sound_before)
                return any(abs(v) > 1000 for v in samples(f.read()))
        self.assertTrue(wait_for(spoken, timeout=20))

        # A connection that never began its TLS handshake has been dropped
        # (it held a worker for 3 s; civetweb alone would spin on it for ever).
        for s in idle:
            s.settimeout(15)
            self.assertEqual(s.recv(1), b"")

        # Nothing secret on the console: no token, and each code only in
        # the line that offered it.
        lines += m.lines
        for secret in secrets:
            self.assertFalse([l for l in lines if secret in l])
        for c in spent_codes:
            self.assertEqual(len([l for l in lines if c in l]), 1, c)

    def test_a_port_in_use_is_one_line_and_meru_runs_on(self):
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            port = taken.getsockname()[1]
            m = Meru(make_workdir(toml=phone_toml(port)))
            self.addCleanup(m.kill)
            ready = m.wait_line("MERU 聲控電腦 已就緒：請說話、按遙控器或按鍵")
            line = ("⚠️ 手機遙控沒有啟動：cannot listen on 127.0.0.1 port %d: Address already in "
                    "use；MERU 照常執行" % port)
            self.assertIn(line, m.lines[:ready])
            self.assertEqual([l for l in m.lines if "手機" in l], [line])
            m.press("t")  # the keys still work: the time is announced
            self.assertTrue(wait_for(lambda: any(TIME.match(l) for l in m.lines[ready:])), m.lines)


if __name__ == "__main__":
    unittest.main()
