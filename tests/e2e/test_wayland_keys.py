"""Keys in a Wayland session without any X server: a headless sway, MERU as
a Wayland client there, and wev as the focused window. A remote token and a
button row of the commands file arrive in wev as the right keys, chords
with their modifiers; MERU names the backend at start-up."""
import os
import unittest

from meru_e2e import Meru, make_workdir, raw_receiver
from meru_e2e_wayland import Sway, Wev

COMMANDS = """[[button]]
token = "W01"
steps = ["press F5", "press volumemute", "press volumeup", "press volumedown", "press a",
         "hotkey ctrl+v", "hotkey win+x"]
"""
CONTROL, SUPER, NONE = "mods 00000004", "mods 00000040", "mods 00000000"


class WaylandKeys(unittest.TestCase):
    def test_tokens_and_rows_reach_the_focused_wayland_window(self):
        sway = Sway(self)
        work = make_workdir()
        with open(os.path.join(work, "commands.toml"), "w") as f:
            f.write(COMMANDS)
        master, _ = raw_receiver(work)
        self.addCleanup(os.close, master)
        m = Meru(work, env=sway.env)
        self.addCleanup(m.kill)
        m.wait_line("Keys: wayland (the compositor's virtual keyboard); a Wayland session of sway")
        m.wait_ready()
        # SDL picked a Wayland window: there is no X server to pick.
        self.assertEqual(sway.windows().get("meru"), "xdg_shell", sway.windows())
        print("MERU's window: a Wayland client (xdg_shell)")
        wev = Wev(self, sway)
        start = len(wev.events)

        os.write(master, b"G03")  # the remote's space
        got = wev.wait_count(start + 2)[start:]
        self.assertEqual(got[:2], ["down space", "up space"], got)

        start = len(wev.events)
        os.write(master, b"W01")
        want = ["down F5", "up F5",
                "down XF86AudioMute", "up XF86AudioMute",
                "down XF86AudioRaiseVolume", "up XF86AudioRaiseVolume",
                "down XF86AudioLowerVolume", "up XF86AudioLowerVolume",
                "down a", "up a",
                "down Control_L", CONTROL, "down v", "up v", "up Control_L", NONE,
                "down Super_L", SUPER, "down x", "up x", "up Super_L", NONE]
        got = wev.wait_count(start + len(want))[start:]
        self.assertEqual(got, want)
        # A stop request ends it: no X server to send Escape through.
        m.proc.terminate()
        self.assertEqual(m.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
