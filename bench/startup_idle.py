#!/usr/bin/env python3
"""Start-up and idle figures of the real binary (no receiver).

- start-up: from process start to the first presented frame (the start-up
  banner is logged right after the first frame is presented and the chime
  started), median of 5 runs;
- idle CPU: user + system time of the running process over 5 s with nothing
  happening, as a share of one core;
- peak memory: the process's high-water resident set (VmHWM) after that;
- key latency: from a key-down of D on the X server (as an X client of our
  own sees it, tools/xkeyrec) to the command's console line, 50 presses from
  the idle loop, p50 and p99.

Usage: bench/startup_idle.py [BUILD_DIR]   (needs an X display; without one
run it as tests/with-xvfb.sh bench/startup_idle.py). Prints figures only.
"""
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

SRC = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(SRC, "build")
TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK  # utime + stime


def vm_hwm_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return float("nan")


class Lines:
    """The lines a child writes, each stamped when it arrived (a thread reads
    them as they come, so two streams can be compared)."""

    def __init__(self, stream):
        self.got = []  # (time, line)
        self.cv = threading.Condition()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for raw in stream:
            with self.cv:
                self.got.append((time.perf_counter(), raw.rstrip(b"\n").decode("utf-8", "replace")))
                self.cv.notify_all()

    def until(self, prefix, start=0, timeout=10):
        """(index, arrival time) of the first line from `start` on with `prefix`."""
        deadline = time.perf_counter() + timeout
        with self.cv:
            while True:
                for i in range(start, len(self.got)):
                    if self.got[i][1].startswith(prefix):
                        return i, self.got[i][0]
                left = deadline - time.perf_counter()
                if left <= 0:
                    raise SystemExit(f"no line {prefix!r}")
                self.cv.wait(left)


def key_latency(console):
    rec = subprocess.Popen([os.path.join(BUILD, "tools", "xkeyrec")], stdout=subprocess.PIPE)
    keys = Lines(rec.stdout)
    ki, _ = keys.until("ready")
    ci = len(console.got)
    wid = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "^meru$"],
                         capture_output=True, text=True).stdout.split()[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", wid], check=True)
    lat = []
    for _ in range(50):
        subprocess.run(["xdotool", "keydown", "d"], check=True)
        ki, down = keys.until("down d", ki + 1)
        ci, done = console.until("key d test...", ci)
        ci += 1
        lat.append(done - down)
        subprocess.run(["xdotool", "keyup", "d"], check=True)
        time.sleep(0.1)
    rec.kill()
    rec.wait()
    return sorted(lat)


def run_once(measure_idle):
    work = tempfile.mkdtemp(prefix="meru-bench-")
    for name in ("bg1.JPG", "py.wav", "meru.TXT"):
        shutil.copy(os.path.join(SRC, "assets", name), work)
    env = dict(os.environ, SDL_AUDIODRIVER="disk",
               SDL_DISKAUDIOFILE=os.path.join(work, "speaker.raw"))
    t0 = time.perf_counter()
    proc = subprocess.Popen([os.path.join(BUILD, "meru")], cwd=work, env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    console = Lines(proc.stdout)
    startup = console.until("MERU ", timeout=30)[1] - t0
    idle = hwm = keys = None
    if measure_idle:
        time.sleep(1.0)  # let the chime finish
        c0, w0 = cpu_seconds(proc.pid), time.perf_counter()
        time.sleep(5.0)
        idle = (cpu_seconds(proc.pid) - c0) / (time.perf_counter() - w0)
        hwm = vm_hwm_mib(proc.pid)
        keys = key_latency(console)
    proc.kill()
    proc.wait()
    shutil.rmtree(work, ignore_errors=True)
    return startup, idle, hwm, keys


def main():
    startups = []
    for i in range(5):
        startup, idle, hwm, keys = run_once(measure_idle=(i == 4))
        startups.append(startup)
    print(f"start-up to first frame: median {statistics.median(startups) * 1000:.1f} ms "
          f"(min {min(startups) * 1000:.1f}, max {max(startups) * 1000:.1f}, 5 runs)")
    print(f"idle CPU over 5 s: {idle * 100:.2f} % of one core")
    print(f"peak memory (VmHWM): {hwm:.1f} MiB")
    print(f"key-down to command (D -> 'key d test...'), 50 presses: "
          f"p50 {keys[len(keys) // 2] * 1000:.2f} ms, p99 {keys[-1] * 1000:.2f} ms")


if __name__ == "__main__":
    main()
