"""The tray icon and the notifications on a private session bus: a fake
panel (tests/support/fake_tray_host.py, a StatusNotifierWatcher that reads
the item as a panel does and clicks its menu's entries) and python3-dbusmock's
notification daemon. The real binary registers its item, its icon follows
the listening state, its menu's entries run in MERU's main loop, and its
notifications say what was heard, each replacing the one before. Without
a watcher MERU says so in one line and works as before."""
import os
import time
import unittest

from meru_e2e import Meru
from meru_e2e_keys import (HEARD, RECOGNIZE_PATH, key_workdir, launched, mic_phrase,
                           recognition_routes, wait_lines)
from meru_e2e_peer import Peer
from meru_e2e_tray import ASLEEP, AWAKE, NO_WATCHER, OFF, RECOGNISING, SessionBus
import meru_e2e_recognizer as recognizer


def workdir(answer, settings):
    """A key working directory whose recognition service hears `answer`
    a second after each request (so the panel sees 辨識中), with `settings`
    in its [desktop] table."""
    peer = Peer(recognition_routes(answer, delay_s=1))
    work = key_workdir(settings + recognizer.settings(peer.url(RECOGNIZE_PATH), peer.ca_file))
    return peer, work


class Tray(unittest.TestCase):
    def start(self, bus, work, said):
        m = Meru(work, env={"DBUS_SESSION_BUS_ADDRESS": bus.address},
                 mic_input=mic_phrase(said, work))
        self.addCleanup(m.kill)
        m.wait_ready()
        return m

    def registered(self, bus):
        regs = bus.wait_registered()
        self.assertEqual(len(regs), 1, regs)
        self.assertRegex(regs[0], r"^org\.kde\.StatusNotifierItem-\d+-1$")

    def test_listen_now_captures_notifies_and_the_menu_runs_in_the_loop(self):
        bus = SessionBus(self)
        peer, work = workdir("幾點", 'notify = "all"\n')
        self.addCleanup(peer.close)
        m = self.start(bus, work, "幾點")
        self.registered(bus)
        bus.wait_icons([OFF])
        first = bus.host_records()[1]
        self.assertEqual(first["tooltip"], ["MERU 聲控電腦", "聆聽：關閉"])
        start = len(m.lines)
        bus.click("立即聆聽")
        self.assertEqual(wait_lines(m, 4, start)[:4], HEARD)
        bus.wait_icons([OFF, AWAKE, RECOGNISING, OFF])
        self.assertIn(["MERU 聲控電腦", "聆聽：辨識中"],
                      [r["tooltip"] for r in bus.host_records() if "tooltip" in r])
        self.assertNotIn(NO_WATCHER, m.lines)
        # What ran, then what was heard and what that ran, each replacing
        # the one before (the daemon's first id is 1).
        deadline = time.monotonic() + 20
        while len(bus.notifications()) < 3 and time.monotonic() < deadline:
            time.sleep(0.05)
        shown = bus.notifications()
        self.assertEqual(shown[0], (0, "執行", "系統匣 立即聆聽：限時聆聽"))
        self.assertIn((1, "聽到", "幾點"), shown)
        self.assertEqual({r for r, _, _ in shown[1:]}, {1}, shown)
        bus.click("開啟指令檔")
        deadline = time.monotonic() + 20
        while not launched(work) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual([arg for _, arg in launched(work)], ["commands.toml"])
        # There was none: a new one that changes nothing, to begin with.
        with open(os.path.join(work, "commands.toml"), encoding="utf-8") as f:
            self.assertTrue(f.read().startswith("# MERU's commands"))
        bus.click("結束")
        self.assertEqual(m.wait_exit(), 0)

    def test_hands_free_from_the_menu_wakes_recognises_and_sleeps(self):
        bus = SessionBus(self, notifications=False)
        peer, work = workdir("電腦休息", "")
        self.addCleanup(peer.close)
        m = self.start(bus, work, "電腦休息")
        self.registered(bus)
        bus.wait_icons([OFF])
        bus.click("免持聆聽")
        m.wait_line("聆聽：醒著")
        m.wait_line("聆聽：休眠", timeout=30)
        # The sleep phrase is heard (awake again for that moment) and then
        # obeyed: the panel may read the icon in between.
        bus.wait_icons([OFF, AWAKE, RECOGNISING, ASLEEP], [OFF, AWAKE, RECOGNISING, AWAKE, ASLEEP])
        self.assertEqual(bus.host_records()[-1]["tooltip"], ["MERU 聲控電腦", "聆聽：休眠"])
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)

    def test_no_watcher_one_line_keys_work_and_a_later_panel_gets_the_icon(self):
        bus = SessionBus(self, host=False, notifications=False)
        work = key_workdir()
        m = Meru(work, env={"DBUS_SESSION_BUS_ADDRESS": bus.address})
        self.addCleanup(m.kill)
        m.wait_ready()
        m.wait_line(NO_WATCHER)
        start = len(m.lines)
        m.press("F8")
        self.assertEqual(wait_lines(m, 1, start)[0], "新 Dir TEST")
        bus.start_host()
        self.registered(bus)
        bus.wait_icons([OFF])
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)
        self.assertEqual(m.lines.count(NO_WATCHER), 1)


if __name__ == "__main__":
    unittest.main(verbosity=2)
