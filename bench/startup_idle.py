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

Each figure twice: without a speech model, and with a generated model of
the published base model's dimensions (tools/make_whisper_model) in the
data folder, which MERU checks and loads in the background.

With --tray, the figures without a speech model twice instead: without a
session bus, and with the tray item registered on a private session bus
with a panel that reads it (tests/support/fake_tray_host.py) and a
notification daemon (python3-dbusmock), desktop.notify = "all".

Usage: bench/startup_idle.py [--tray] [BUILD_DIR]   (needs an X display;
without one run it as tests/with-xvfb.sh bench/startup_idle.py). Prints
figures only.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from meru_bench import BUILD, Lines, cpu_seconds, launch, workdir


def vm_hwm_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return float("nan")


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


SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


class TrayBus:
    """A private session bus with a panel (a StatusNotifierWatcher that
    reads the items) and a notification daemon; `registered()` tells how
    many items registered so far."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="meru-bench-bus-")
        self.procs = []
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.procs.append(bus)
        self.address = bus.stdout.readline().strip()
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address)
        self.log = os.path.join(self.dir, "host.jsonl")
        host = os.path.join(SOURCE, "tests", "support", "fake_tray_host.py")
        for args in (["-t", host, "-p", json.dumps({"log": self.log})],
                     ["-t", "notification_daemon"]):
            self.procs.append(subprocess.Popen(
                ["/usr/bin/python3", "-m", "dbusmock", "--session", *args], env=env,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        time.sleep(1.0)  # the fakes take their names

    def registered(self):
        if not os.path.exists(self.log):
            return 0
        with open(self.log) as f:
            return sum('"registered"' in line for line in f)

    def close(self):
        for p in reversed(self.procs):
            p.kill()
            p.wait()
        self.procs[0].stdout.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def run_once(measure_idle, model, bus=None):
    work = workdir()
    data = os.path.join(work, "data")
    if model:
        os.makedirs(os.path.join(data, "meru"))
        shutil.copy(model, os.path.join(data, "meru", "ggml-base.bin"))
    env = {"XDG_DATA_HOME": data}
    if bus:
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.address
        with open(os.path.join(work, "meru.toml"), "a", encoding="utf-8") as f:
            f.write('\n[desktop]\nnotify = "all"\n')
    else:
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(work, "no-bus")
    before = bus.registered() if bus else 0
    proc, console, t0 = launch([os.path.join(BUILD, "meru")], work, env=env)
    startup = console.until("MERU ", timeout=30, prefix=True)[1] - t0
    idle = hwm = keys = None
    if measure_idle:
        deadline = time.monotonic() + 10
        while bus and bus.registered() == before and time.monotonic() < deadline:
            time.sleep(0.05)
        if bus and bus.registered() == before:
            raise SystemExit("the tray item did not register")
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


def figures(label, model, bus=None):
    startups = []
    for i in range(5):
        startup, idle, hwm, keys = run_once(measure_idle=(i == 4), model=model, bus=bus)
        startups.append(startup)
    print(f"{label}:")
    print(f"  start-up to first frame: median {statistics.median(startups) * 1000:.1f} ms "
          f"(min {min(startups) * 1000:.1f}, max {max(startups) * 1000:.1f}, 5 runs)")
    print(f"  idle CPU over 5 s: {idle * 100:.2f} % of one core")
    print(f"  peak memory (VmHWM): {hwm:.1f} MiB")
    print(f"  key-down to command (D -> 'key d test...'), 50 presses: "
          f"p50 {keys[len(keys) // 2] * 1000:.2f} ms, p99 {keys[-1] * 1000:.2f} ms")


def main():
    if "--tray" in sys.argv[1:]:
        figures("without a speech model, no session bus", None)
        bus = TrayBus()
        try:
            figures("without a speech model, the tray item registered", None, bus)
        finally:
            bus.close()
        return
    figures("without a speech model", None)
    folder = tempfile.mkdtemp(prefix="meru-bench-model-")
    model = os.path.join(folder, "ggml-base.bin")
    subprocess.run([os.path.join(BUILD, "tools", "make_whisper_model"), model, "random", "base"],
                   check=True)
    try:
        figures("with a base-size model (%.0f MiB)" % (os.path.getsize(model) / 2**20), model)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
