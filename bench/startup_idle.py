#!/usr/bin/env python3
"""Start-up and idle figures of the real binary (no receiver).

- start-up: from process start to the first presented frame (the start-up
  banner is logged right after the first frame is presented and the chime
  started), median of 5 runs;
- idle CPU: user + system time of the running process over 5 s with nothing
  happening, as a share of one core;
- peak memory: the process's high-water resident set (VmHWM) after that.

Usage: bench/startup_idle.py [BUILD_DIR]   (needs an X display; without one
run it as tests/with-xvfb.sh bench/startup_idle.py). Prints figures only.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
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


def run_once(measure_idle):
    work = tempfile.mkdtemp(prefix="meru-bench-")
    for name in ("bg1.JPG", "py.wav", "meru.TXT"):
        shutil.copy(os.path.join(SRC, "assets", name), work)
    env = dict(os.environ, SDL_AUDIODRIVER="disk",
               SDL_DISKAUDIOFILE=os.path.join(work, "speaker.raw"))
    t0 = time.perf_counter()
    proc = subprocess.Popen([os.path.join(BUILD, "meru")], cwd=work, env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    startup = None
    for raw in proc.stdout:
        if raw.startswith("MERU ".encode()) and "聲控電腦".encode() in raw:
            startup = time.perf_counter() - t0
            break
    idle = hwm = None
    if measure_idle:
        time.sleep(1.0)  # let the chime finish
        c0, w0 = cpu_seconds(proc.pid), time.perf_counter()
        time.sleep(5.0)
        idle = (cpu_seconds(proc.pid) - c0) / (time.perf_counter() - w0)
        hwm = vm_hwm_mib(proc.pid)
    proc.kill()
    proc.wait()
    shutil.rmtree(work, ignore_errors=True)
    return startup, idle, hwm


def main():
    startups = []
    for i in range(5):
        startup, idle, hwm = run_once(measure_idle=(i == 4))
        startups.append(startup)
    print(f"start-up to first frame: median {statistics.median(startups) * 1000:.1f} ms "
          f"(min {min(startups) * 1000:.1f}, max {max(startups) * 1000:.1f}, 5 runs)")
    print(f"idle CPU over 5 s: {idle * 100:.2f} % of one core")
    print(f"peak memory (VmHWM): {hwm:.1f} MiB")


if __name__ == "__main__":
    main()
