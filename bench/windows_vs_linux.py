#!/usr/bin/env python3
"""The Windows build under wine beside the Linux build, in one run:

- start-up: process start to the start-up banner (logged right after the
  first frame is presented), median of 3 runs;
- idle CPU with the link up: the process's user + system time over 5 s with
  a receiver on a pseudo-terminal and nothing happening, as a share of one
  core (under wine also wineserver's share, which serves the process); the
  clock ticks of /proc make 0.2 % the smallest step;
- token to action: the receiver's G04 to the console line "mute", 30
  tokens, p50 and p99;
- the archive's size.

Usage: bench/windows_vs_linux.py [BUILD_DIR]  (after tools/build-windows.sh;
needs an X display: tests/with-xvfb.sh bench/windows_vs_linux.py). Makes a
wine prefix of its own. Prints figures only.
"""
import os
import pty
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import tty
import zipfile

SRC = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(SRC, "build")
ARCHIVE = os.path.join(SRC, "dist", "meru-windows-x64.zip")
TICK = os.sysconf("SC_CLK_TCK")
READY = "MERU 聲控電腦 已就緒：請說話、按遙控器或按鍵"
TOKENS = 30


def cpu_seconds(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return 0.0
    return (int(fields[11]) + int(fields[12])) / TICK


def pids_named(name):
    r = subprocess.run(["pgrep", "-x", name], capture_output=True, text=True)
    return [int(p) for p in r.stdout.split()]


class Console:
    def __init__(self, proc):
        self.got = []
        self.cv = threading.Condition()
        threading.Thread(target=self._read, args=(proc.stdout,), daemon=True).start()

    def _read(self, stream):
        for raw in stream:
            with self.cv:
                self.got.append((time.perf_counter(), raw.rstrip(b"\n").decode("utf-8", "replace")))
                self.cv.notify_all()

    def until(self, text, start=0, timeout=60):
        deadline = time.perf_counter() + timeout
        with self.cv:
            while True:
                for i in range(start, len(self.got)):
                    if self.got[i][1] == text:
                        return i, self.got[i][0]
                left = deadline - time.perf_counter()
                if left <= 0:
                    raise RuntimeError(f"no line {text!r}: {self.got[-5:]!r}")
                self.cv.wait(left)


class Build:
    def __init__(self, name, argv, env, link, wine=False):
        self.name, self.argv, self.env, self.link, self.wine = name, argv, env, link, wine

    def start(self, with_link):
        work = tempfile.mkdtemp(prefix="meru-bench-")
        for f in ("bg1.JPG", "py.wav", "meru.TXT"):
            shutil.copy(os.path.join(SRC, "assets", f), work)
        master = None
        if with_link:
            master, slave = pty.openpty()
            tty.setraw(slave)
            self.link(work, os.ttyname(slave))
            os.close(slave)
        env = dict(os.environ, SDL_AUDIODRIVER="disk",
                   SDL_DISKAUDIOFILE=os.path.join(work, "speaker.raw"), **self.env)
        t0 = time.perf_counter()
        proc = subprocess.Popen(self.argv, cwd=work, env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)
        return proc, Console(proc), master, work, t0

    @staticmethod
    def stop(proc, work):
        proc.kill()
        proc.wait()
        shutil.rmtree(work, ignore_errors=True)


def measure(b):
    starts = []
    for _ in range(3):
        proc, con, _, work, t0 = b.start(False)
        starts.append(con.until(READY)[1] - t0)
        b.stop(proc, work)
        time.sleep(1)
    proc, con, master, work, _ = b.start(True)
    at, _ = con.until("linking...")
    select.select([master], [], [], 10)
    os.read(master, 16)  # the probe
    time.sleep(1.5)
    servers = pids_named("wineserver") + pids_named("wineserver64") if b.wine else []
    c0 = cpu_seconds(proc.pid)
    s0 = sum(cpu_seconds(p) for p in servers)
    t0 = time.monotonic()
    time.sleep(5)
    span = time.monotonic() - t0
    idle = 100 * (cpu_seconds(proc.pid) - c0) / span
    idle_server = 100 * (sum(cpu_seconds(p) for p in servers) - s0) / span
    lat = []
    for _ in range(TOKENS):
        os.write(master, b"G04")
        sent = time.perf_counter()
        at, when = con.until("mute", start=at + 1)
        lat.append((when - sent) * 1000)
        time.sleep(0.1)
    b.stop(proc, work)
    os.close(master)
    lat.sort()
    p = lambda q: lat[min(len(lat) - 1, int(round(q * (len(lat) - 1))))]
    print(f"{b.name}:")
    print(f"  start to first frame: median {statistics.median(starts):.3f} s "
          f"({' '.join(f'{s:.3f}' for s in starts)})")
    print(f"  idle CPU, link up: {idle:.2f} % of a core"
          + (f" (+ wineserver {idle_server:.2f} %)" if servers else ""))
    print(f"  token to action (G04 -> 'mute'), {TOKENS} tokens: p50 {p(0.5):.2f} ms, "
          f"p99 {p(0.99):.2f} ms, max {lat[-1]:.2f} ms")


def main():
    def linux_link(work, path):
        with open(os.path.join(work, "com.txt"), "w") as f:
            f.write(path + "\n")

    run = tempfile.mkdtemp(prefix="meru-bench-wine-")
    prefix = os.path.join(run, "prefix")
    wine_env = {"WINEPREFIX": prefix, "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml="}
    with zipfile.ZipFile(ARCHIVE) as z:
        z.extractall(os.path.join(run, "meru"))
    subprocess.run(["wineboot", "-i"], env=dict(os.environ, **wine_env), capture_output=True)

    def wine_link(work, path):
        link = os.path.join(prefix, "dosdevices", "com7")
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(path, link)

    wine_argv = ["wine", os.path.join(run, "meru", "meru.exe")]
    # Keeps the wine server and its desktop running between the runs, as on
    # a machine where other Windows programs run.
    keeper = subprocess.Popen(["wineserver", "-f", "-p"], env=dict(os.environ, **wine_env))
    try:
        measure(Build("Linux build", [os.path.join(BUILD, "meru")], {}, linux_link))
        measure(Build("Windows build under wine 8", wine_argv, wine_env, wine_link, wine=True))
    finally:
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, **wine_env))
        keeper.wait()
        shutil.rmtree(run, ignore_errors=True)
    print(f"archive: {os.path.getsize(ARCHIVE) / 1e6:.1f} MB ({ARCHIVE})")


if __name__ == "__main__":
    main()
