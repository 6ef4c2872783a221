#!/usr/bin/env python3
"""Hotkey figures of the real binary: from a press to the first sound of its
answer, over 50 presses each, for a [hotkeys] chord pressed while another
program's window has the focus, beside the same row's key pressed in MERU's
own window. Both rows play the chime, so what differs is the way in.

Keys are sent through XTEST from this process (libXtst by ctypes), stamped
once the server has them (XSync); the speaker is SDL's disk driver file,
read every millisecond from where it stood at the press, until a loud
sample. The disk driver writes whole periods in real time, so both figures
include its period; their difference is the hotkey's own cost.

Usage: bench/hotkey_latency.py [BUILD_DIR]   (needs an X display; without one
run it as tests/with-xvfb.sh bench/hotkey_latency.py). Prints figures only.
"""
import ctypes
import os
import shutil
import statistics
import struct
import subprocess
import time

from meru_bench import BUILD, READY, launch, percentile, workdir

PRESSES = 50
LOUD = 2000
COMMANDS = """
[[key]]
key = "f9"
steps = ["chime"]

[hotkeys]
"ctrl+alt+j" = ["chime"]
"""

x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
dpy = x11.XOpenDisplay(None)


def code(name):
    return x11.XKeysymToKeycode(dpy, x11.XStringToKeysym(name.encode()))


def keys(names, down):
    for n in (names if down else reversed(names)):
        xtst.XTestFakeKeyEvent(dpy, code(n), 1 if down else 0, 0)
    x11.XSync(dpy, 0)


def speaker_size(path):
    try:
        return os.path.getsize(path)
    except OSError:
        return 0


def first_sound(path, since, timeout=5.0):
    """perf_counter() when a loud sample first shows in the speaker file
    after byte `since`."""
    pos = since - since % 2
    deadline = time.perf_counter() + timeout
    with open(path, "rb") as f:
        while time.perf_counter() < deadline:
            f.seek(pos)
            data = f.read()
            now = time.perf_counter()
            n = len(data) // 2
            if n and any(abs(s) > LOUD for s in struct.unpack("<%dh" % n, data[:n * 2])):
                return now
            pos += n * 2
            time.sleep(0.001)
    raise SystemExit("no sound after a press")


def latencies(names, speaker):
    out = []
    for _ in range(PRESSES):
        since = speaker_size(speaker)
        keys(names, True)
        pressed = time.perf_counter()
        heard = first_sound(speaker, since)
        keys(names, False)
        out.append(heard - pressed)
        time.sleep(1.2)  # the chime ends before the next press
    return out


def main():
    work = workdir()
    with open(os.path.join(work, "commands.toml"), "w") as f:
        f.write(COMMANDS)
    proc, con, _ = launch([os.path.join(BUILD, "meru")], work)
    con.until(READY)
    time.sleep(1.0)
    speaker = os.path.join(work, "speaker.raw")
    wid = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--class", "^meru$"],
                         capture_output=True, text=True, check=True).stdout.split()[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", wid], check=True)
    key = latencies(["F9"], speaker)
    other = subprocess.Popen([os.path.join(BUILD, "tools", "xholder")], stdout=subprocess.PIPE)
    other.stdout.readline()  # "ready": its window has the focus
    hot = latencies(["Control_L", "Alt_L", "j"], speaker)
    other.kill()
    other.wait()
    proc.terminate()
    proc.wait(timeout=20)
    shutil.rmtree(work, ignore_errors=True)
    for what, values in (("F9 in MERU's window", key),
                         ("ctrl+alt+j, another window focused", hot)):
        ms = sorted(x * 1000 for x in values)
        print(f"press to first sound ({what}), {len(ms)} presses:")
        print(f"  p50 {percentile(ms, 0.50):.2f} ms   p90 {percentile(ms, 0.90):.2f} ms   "
              f"max {ms[-1]:.2f} ms   mean {statistics.mean(ms):.2f} ms")
    print("goal: the hotkey's p50 within 5 ms of the key's")


if __name__ == "__main__":
    main()
