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
import select
import shutil
import statistics
import subprocess
import tempfile
import time
import zipfile

from meru_bench import (BUILD, READY, SRC, cpu_seconds, launch, percentile, raw_pty,
                        token_latencies, workdir, write_com_txt)

ARCHIVE = os.path.join(SRC, "dist", "meru-windows-x64.zip")
TOKENS = 30


def pids_named(name):
    r = subprocess.run(["pgrep", "-x", name], capture_output=True, text=True)
    return [int(p) for p in r.stdout.split()]


class Build:
    def __init__(self, name, argv, env, link, wine=False):
        self.name, self.argv, self.env, self.link, self.wine = name, argv, env, link, wine

    def start(self, with_link):
        work = workdir()
        master = None
        if with_link:
            master, path = raw_pty()
            self.link(work, path)
        proc, con, t0 = launch(self.argv, work, self.env)
        return proc, con, master, work, t0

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
    con.until("linking...")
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
    lat = sorted(s * 1000 for s in token_latencies(master, [(con, "mute")], TOKENS)[0])
    b.stop(proc, work)
    os.close(master)
    print(f"{b.name}:")
    print(f"  start to first frame: median {statistics.median(starts):.3f} s "
          f"({' '.join(f'{s:.3f}' for s in starts)})")
    print(f"  idle CPU, link up: {idle:.2f} % of a core"
          + (f" (+ wineserver {idle_server:.2f} %)" if servers else ""))
    print(f"  token to action (G04 -> 'mute'), {TOKENS} tokens: "
          f"p50 {percentile(lat, 0.5):.2f} ms, p99 {percentile(lat, 0.99):.2f} ms, "
          f"max {lat[-1]:.2f} ms")


def main():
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
        measure(Build("Linux build", [os.path.join(BUILD, "meru")], {}, write_com_txt))
        measure(Build("Windows build under wine 8", wine_argv, wine_env, wine_link, wine=True))
    finally:
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, **wine_env))
        keeper.wait()
        shutil.rmtree(run, ignore_errors=True)
    print(f"archive: {os.path.getsize(ARCHIVE) / 1e6:.1f} MB ({ARCHIVE})")


if __name__ == "__main__":
    main()
