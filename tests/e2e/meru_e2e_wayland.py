"""A Wayland session for end-to-end tests: a headless sway of the test's own
(run as an unprivileged user, since sway refuses root), without any X
server, and wev as the focused Wayland window that records the keys it
gets."""
import json
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time

NOBODY = 65534
CONFIG = "output HEADLESS-1 resolution 1024x768\nxwayland disable\n"


class Sway:
    """One headless sway; `env` is what its clients need (no DISPLAY)."""

    def __init__(self, test):
        self.dir = tempfile.mkdtemp(prefix="meru-sway-")
        os.chown(self.dir, NOBODY, NOBODY)
        os.chmod(self.dir, 0o700)
        config = os.path.join(self.dir, "config")
        with open(config, "w") as f:
            f.write(CONFIG)
        self.log = open(os.path.join(self.dir, "sway.log"), "wb")
        base = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.dir,
                "XDG_RUNTIME_DIR": self.dir, "WLR_BACKENDS": "headless",
                "WLR_RENDERER": "pixman", "WLR_LIBINPUT_NO_DEVICES": "1"}
        self.proc = subprocess.Popen(
            ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups",
             "sway", "-c", config], env=base, stdout=self.log, stderr=subprocess.STDOUT)
        test.addCleanup(self.stop)
        socket = os.path.join(self.dir, "wayland-1")
        deadline = time.monotonic() + 20
        while not self._ipc() and time.monotonic() < deadline and self.proc.poll() is None:
            time.sleep(0.05)
        test.assertTrue(os.path.exists(socket) and self._ipc(), "sway did not start")
        self.env = {"XDG_RUNTIME_DIR": self.dir, "WAYLAND_DISPLAY": "wayland-1",
                    "XDG_SESSION_TYPE": "wayland", "XDG_CURRENT_DESKTOP": "sway",
                    "SWAYSOCK": self._ipc(), "DISPLAY": ""}

    def _ipc(self):
        names = [n for n in os.listdir(self.dir) if n.startswith("sway-ipc.")]
        return os.path.join(self.dir, names[0]) if names else None

    def tree(self):
        out = subprocess.run(["swaymsg", "-s", self._ipc(), "-t", "get_tree"],
                             capture_output=True, text=True, timeout=10).stdout
        return json.loads(out) if out else {}

    def windows(self):
        """{app_id: shell} of every window ("xdg_shell" for a Wayland client,
        "xwayland" for an X one)."""
        found = {}

        def walk(node):
            if node.get("app_id") or node.get("shell") == "xwayland":
                found[node.get("app_id") or node.get("window_properties", {}).get("class")] = \
                    node.get("shell")
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(self.tree())
        return found

    def focus(self, app_id):
        subprocess.run(["swaymsg", "-s", self._ipc(), '[app_id="%s"] focus' % app_id],
                       capture_output=True, timeout=10)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()
        shutil.rmtree(self.dir, ignore_errors=True)


KEY = re.compile(r"\] key: .*state: (\d)")
SYM = re.compile(r"^\s+sym: (\S+)")
MODS = re.compile(r"^\s+depressed: ([0-9a-f]{8})")


class Wev:
    """wev in `sway`, focused: `events` are ("down F5" / "up F5", the time
    read) and ("mods 00000004", time) for each modifier state it is told."""

    def __init__(self, test, sway):
        env = dict(os.environ)
        env.update(sway.env)
        self.events = []
        self.proc = subprocess.Popen(["stdbuf", "-oL", "wev", "-f", "wl_keyboard"], env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        test.addCleanup(self.stop)
        threading.Thread(target=self._read, daemon=True).start()
        deadline = time.monotonic() + 20
        while "wev" not in sway.windows() and time.monotonic() < deadline:
            time.sleep(0.05)
        sway.focus("wev")

    def _read(self):
        state = None
        for line in self.proc.stdout:
            key = KEY.search(line)
            if key:
                state = "down" if key.group(1) == "1" else "up"
                continue
            sym = SYM.match(line)
            if sym and state:
                self.events.append(("%s %s" % (state, sym.group(1)), time.monotonic()))
                state = None
                continue
            mods = MODS.match(line)
            if mods:
                self.events.append(("mods " + mods.group(1), time.monotonic()))

    def keys(self):
        return [e for e, _ in list(self.events)]

    def wait_count(self, count, timeout=20):
        deadline = time.monotonic() + timeout
        while len(self.events) < count and time.monotonic() < deadline:
            time.sleep(0.01)
        return self.keys()

    def stop(self):
        self.proc.kill()
        self.proc.wait()
        self.proc.stdout.close()
