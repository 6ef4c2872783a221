"""The phone remote from meru.exe under wine, driven by a script on the
Linux side: the pairing address is read from the console line, the script
pairs over HTTPS trusting exactly MERU's certificate (made on first use in
%APPDATA%\\MERU\\phone of wine's profile) and presses G00, which is logged
as the receiver's token is and says the time."""
import os
import unittest

from meru_e2e_keys import TIME
from meru_e2e_phone import Api, free_port, pairing_codes, phone_toml, wait_for
from meru_wine import WineMeru, make_workdir, user_folder


class WindowsPhone(unittest.TestCase):
    def test_a_script_pairs_and_presses_g00(self):
        port = free_port()
        work = make_workdir(toml=phone_toml(port))
        m = WineMeru(work)
        self.addCleanup(m.kill)
        m.wait_ready(timeout=60)
        self.assertTrue(wait_for(lambda: pairing_codes(m), timeout=30), m.lines)
        api = Api(port, os.path.join(user_folder("Roaming"), "MERU", "phone", "certificate.pem"))
        status, paired = api.pair(pairing_codes(m)[0], "script")
        self.assertEqual(status, 200, paired)
        m.wait_line("📱 script 已配對", timeout=30)
        start = len(m.lines)
        self.assertEqual(api.press(paired["token"], "G00"), (202, {"ok": True}))
        at = m.wait_line("b'G00'", start=start, timeout=30)
        self.assertTrue(wait_for(lambda: any(TIME.match(l) for l in m.lines[at + 1:])), m.lines)
        # A press without the token runs nothing.
        self.assertEqual(api.press(None, "G00")[0], 401)
        m.close_window()
        self.assertEqual(m.wait_exit(timeout=30), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
