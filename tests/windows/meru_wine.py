"""Driving the Windows build under wine in end-to-end tests.

The program is the real meru.exe, unpacked from dist/meru-windows-x64.zip
into MERU_WIN_DIR by tools/test-windows.sh, which also gives every run one
wine prefix (WINEPREFIX) and an X server (DISPLAY). The shared end-to-end
helpers (tests/e2e) read its console, look at its window and listen to SDL's
disk audio exactly as for the Linux build.

Windows-side helpers (tests/windows/*.cpp, cross-built beside meru.exe):
argrec.exe records the items MERU opens, keywin.exe the keys it sends.
"""
import atexit
import glob
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

import meru_e2e  # noqa: E402
from meru_e2e import Meru, make_workdir  # noqa: E402,F401

WIN_DIR = os.environ["MERU_WIN_DIR"]            # the unpacked archive
WIN_TOOLS = os.environ["MERU_WIN_TOOLS"]        # argrec.exe, keywin.exe
PREFIX = os.environ["WINEPREFIX"]
WINE_ENV = {"WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml="}


def wine_wrapper(exe, path):
    """Writes a program at `path` that runs the Windows program `exe`
    through wine, for the shared helpers to start (exec keeps the process,
    so its exit status is the Windows program's); returns `path`."""
    with open(path, "w") as f:
        f.write('#!/bin/sh\nexec wine "%s" "$@"\n' % exe)
    os.chmod(path, 0o755)
    return path


# The program WineMeru starts unless told another.
_WRAPPER = wine_wrapper(os.path.join(WIN_DIR, "meru.exe"), os.path.join(
    os.environ.get("TMPDIR", "/tmp"), "meru-wine-%d" % os.getpid()))
atexit.register(os.remove, _WRAPPER)
os.environ.update(WINE_ENV)


def user_folder(kind):
    """The wine user's AppData\\Local or AppData\\Roaming, as Linux sees it."""
    found = glob.glob(os.path.join(PREFIX, "drive_c", "users", "*", "AppData", kind))
    found = [f for f in found if "/Public/" not in f]
    assert found, "no %s folder in the wine prefix" % kind
    return found[0]


def win_path(path):
    """The Windows name of a Linux path: wine maps drive Z: to /."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class WineMeru(Meru):
    """meru.exe under wine; its window carries the Windows class name, so
    it is found by its title, and wine takes longer to show it."""
    WINDOW_SEARCH = ("--name", "^%s$" % meru_e2e.WINDOW_TITLE)
    WINDOW_TIMEOUT = 30
    WINDOW_POLL = 0.1

    def __init__(self, work, binary=_WRAPPER, **kw):
        super().__init__(work, binary=binary, **kw)


def recording_toml(work, extra="", args=()):
    """meru.toml lines that send every opened item and the sleep action to
    argrec.exe, which writes them to launched.txt and suspended.txt. `args`
    go to the open command before the item."""
    import json
    rec = win_path(os.path.join(WIN_TOOLS, "argrec.exe"))
    argv = [rec, win_path(os.path.join(work, "launched.txt"))] + list(args)
    sleep = [rec, win_path(os.path.join(work, "suspended.txt"))]
    text = lambda v: json.dumps(v, ensure_ascii=False)  # a TOML array of basic strings
    return "[desktop]\nopen_command = %s\nsuspend_command = %s\n%s" % (text(argv), text(sleep), extra)


def recorded(path):
    """[(time, [arguments])] that argrec.exe wrote to `path`, in the order
    the processes were started."""
    if not os.path.exists(path):
        return []
    out = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.endswith("\n"):
                fields = line.rstrip("\n").split("\t")
                out.append((float(fields[0]), fields[1:]))
    return sorted(out, key=lambda entry: entry[0])


def wait_recorded(path, count, timeout=30):
    deadline = time.monotonic() + timeout
    while len(recorded(path)) < count and time.monotonic() < deadline:
        time.sleep(0.05)
    return recorded(path)


class KeyWindow:
    """keywin.exe: a Windows window in front that logs the keys it gets as
    (time, "down", virtual key, scan code)."""

    def __init__(self, work):
        self.log = os.path.join(work, "keys.txt")
        self.proc = subprocess.Popen(["wine", os.path.join(WIN_TOOLS, "keywin.exe"),
                                      win_path(self.log)], stdout=subprocess.PIPE, text=True)
        first = self.proc.stdout.readline().strip()
        if first != "ready":
            raise AssertionError("keywin.exe did not start: %r" % first)
        time.sleep(0.5)  # the window manager part of wine settles the focus

    def events(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return [(float(t), kind, int(vk, 16), int(scan, 16))
                    for t, kind, vk, scan in (l.split() for l in f if l.endswith("\n"))]

    def wait_key(self, kind, vk, count=1, timeout=30):
        """The events of virtual key `vk` going `kind` ("down" or "up");
        waits for `count` of them."""
        deadline = time.monotonic() + timeout
        while True:
            found = [e for e in self.events() if e[1] == kind and e[2] == vk]
            if len(found) >= count or time.monotonic() > deadline:
                return found
            time.sleep(0.05)

    def wait_down(self, vk, count=1, timeout=30):
        """Times at which virtual key `vk` went down (waits for `count`)."""
        return self.wait_key("down", vk, count, timeout)

    def stop(self):
        self.proc.kill()
        self.proc.wait()
        self.proc.stdout.close()


def com7(test):
    """A pseudo-terminal as the receiver on COM7 (the port MERU tries when
    com.txt is missing): wine's dosdevices link points COM7 at it. Returns
    the receiver's end; both are removed when the test ends."""
    master, path = meru_e2e.raw_pty()
    link = os.path.join(PREFIX, "dosdevices", "com7")
    if os.path.lexists(link):
        os.remove(link)
    os.symlink(path, link)
    test.addCleanup(os.remove, link)

    def close_master():
        try:
            os.close(master)
        except OSError:
            pass  # the test closed it: the receiver was unplugged
    test.addCleanup(close_master)
    return master


class Linked:
    """meru.exe with a receiver on COM7 (com7()), once its probe has come,
    and keywin.exe in front to take the keys it sends: `meru`, `master`
    (the receiver's end), `linking` (the index of "linking..."), `probe`
    (the bytes the receiver read) and `keys`. All end with the test."""

    def __init__(self, test, work, **kw):
        self.master = com7(test)
        self.meru = WineMeru(work, **kw)
        test.addCleanup(self.meru.kill)
        self.linking = self.meru.wait_line("linking...", timeout=60)
        self.probe = read_master(self.master, b"ver")
        self.keys = KeyWindow(work)
        test.addCleanup(self.keys.stop)


def read_master(fd, want, timeout=30):
    """meru_e2e.read_master, with the longer patience wine needs."""
    return meru_e2e.read_master(fd, want, timeout)


def write_toml(work, text):
    with open(os.path.join(work, "meru.toml"), "w", encoding="utf-8") as f:
        f.write(text)
