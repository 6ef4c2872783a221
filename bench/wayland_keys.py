#!/usr/bin/env python3
"""Token to key in a Wayland session beside X11, the real binary in both:

- X11: MERU on the X display, the key as an X client of our own sees it
  (tests/tools/xkeyrec);
- Wayland: MERU in a headless sway of its own without any X server (as
  tests/e2e/meru_e2e_wayland.py starts it), the key as the focused Wayland
  window (wev) gets it through the compositor's virtual keyboard.

Each: 200 tokens of a button row that presses Space, from the moment the
token's last byte is written to the pseudo-terminal to the key's arrival:
p50, p99, max.

Usage: bench/wayland_keys.py [BUILD_DIR]   (needs an X display for the X11
half; without one run it as tests/with-xvfb.sh bench/wayland_keys.py).
Prints figures only.
"""
import os
import re
import shutil
import subprocess
import sys
import time

from meru_bench import BUILD, READY, SRC, Lines, launch, raw_pty, show_latencies, workdir, write_com_txt

sys.path.insert(0, os.path.join(SRC, "tests", "e2e"))
from meru_e2e_wayland import Sway  # noqa: E402

TOKENS = 200
ROW = '[[button]]\ntoken = "W01"\nsteps = ["press space"]\n'


class Cleanups:
    """What Sway wants of a test: cleanups to run, and a check that ends the run."""

    def __init__(self):
        self.todo = []

    def addCleanup(self, fn, *args):
        self.todo.append((fn, args))

    def assertTrue(self, ok, why=""):
        if not ok:
            raise SystemExit(why)

    def run(self):
        for fn, args in reversed(self.todo):
            fn(*args)


def latencies(master, keys, pressed):
    """Seconds from each token written to the next line of `keys` that `pressed` matches."""
    out = []
    seen = len(keys.got)
    for _ in range(TOKENS):
        os.write(master, b"W01")
        sent = time.perf_counter()
        deadline = sent + 10
        while True:
            with keys.cv:
                hit = next((i for i in range(seen, len(keys.got)) if pressed(keys.got[i][1])), None)
                if hit is not None:
                    out.append(keys.got[hit][0] - sent)
                    seen = hit + 1
                    break
                if time.perf_counter() > deadline:
                    raise SystemExit("no key arrived; the last lines: %r" % keys.got[-5:])
                keys.cv.wait(0.5)
        time.sleep(0.05)  # apart like button presses, so tokens never share a chunk
    return out


def run_meru(env):
    work = workdir()
    with open(os.path.join(work, "commands.toml"), "w") as f:
        f.write(ROW)
    master, path = raw_pty()
    write_com_txt(work, path)
    proc, con, _ = launch([os.path.join(BUILD, "meru")], work, env)
    con.until(READY)
    return proc, master, work


def stop(proc, master, work):
    proc.terminate()
    proc.wait(timeout=20)
    os.close(master)
    shutil.rmtree(work, ignore_errors=True)


def x11():
    proc, master, work = run_meru({})
    rec = subprocess.Popen([os.path.join(BUILD, "tools", "xkeyrec")], stdout=subprocess.PIPE)
    keys = Lines(rec.stdout)
    keys.until("ready")
    out = latencies(master, keys, lambda line: line == "down space")
    rec.kill()
    rec.wait()
    stop(proc, master, work)
    return out


def wayland():
    c = Cleanups()
    try:
        sway = Sway(c)
        proc, master, work = run_meru(sway.env)
        env = dict(os.environ, **sway.env)
        wev = subprocess.Popen(["stdbuf", "-oL", "wev", "-f", "wl_keyboard:key"], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        keys = Lines(wev.stdout)
        deadline = time.monotonic() + 20
        while "wev" not in sway.windows() and time.monotonic() < deadline:
            time.sleep(0.05)
        sway.focus("wev")
        time.sleep(0.3)
        space = re.compile(r"key: 65; state: 1 \(pressed\)")  # evdev's Space
        out = latencies(master, keys, lambda line: bool(space.search(line)))
        wev.kill()
        wev.wait()
        stop(proc, master, work)
        return out
    finally:
        c.run()


def show(what, values):
    show_latencies(f"token to key ({what}), {len(values)} tokens", values)


def main():
    show("X11: XTest, seen by xkeyrec", x11())
    show("Wayland: sway's virtual keyboard, seen by wev", wayland())


if __name__ == "__main__":
    main()
