#!/usr/bin/env python3
"""Remote link figures of the real binary, with a pseudo-terminal as receiver.

- latency: from the moment the last byte of a token is written to the
  pseudo-terminal to its action, over 200 tokens of G04: p50, p99, max, both
  to its console line ("mute") and to the injected mute key as an X client
  of our own sees it (tests/tools/xkeyrec);
- idle CPU of the process with the link up (loop asleep, watcher waiting),
  beside the same with the link down, so the audio driver's own share shows.

Usage: bench/remote_latency.py [BUILD_DIR]   (needs an X display; without one
run it as tests/with-xvfb.sh bench/remote_latency.py). Prints figures only.
"""
import os
import pty
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import tty

SRC = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(SRC, "build")
TOKENS = 200


class Console:
    """Line reader of a child's standard output."""

    def __init__(self, proc):
        self.fd = proc.stdout.fileno()
        os.set_blocking(self.fd, False)
        self.buf = b""

    def until(self, text, timeout=20):
        """Reads lines until one equals `text`; returns the time it was read."""
        want = text.encode()
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while b"\n" in self.buf:
                line, self.buf = self.buf.split(b"\n", 1)
                if line == want:
                    return time.perf_counter()
            r, _, _ = select.select([self.fd], [], [], 0.5)
            if r:
                chunk = os.read(self.fd, 65536)
                if not chunk:
                    break
                self.buf += chunk
        raise SystemExit(f"no line {text!r}")


def start(link):
    work = tempfile.mkdtemp(prefix="meru-bench-")
    for name in ("bg1.JPG", "py.wav", "meru.TXT"):
        shutil.copy(os.path.join(SRC, "assets", name), work)
    master = None
    if link:
        master, slave = pty.openpty()
        tty.setraw(slave)
        with open(os.path.join(work, "com.txt"), "w") as f:
            f.write(os.ttyname(slave) + "\n")
        os.close(slave)
    env = dict(os.environ, SDL_AUDIODRIVER="disk",
               SDL_DISKAUDIOFILE=os.path.join(work, "speaker.raw"))
    proc = subprocess.Popen([os.path.join(BUILD, "meru")], cwd=work, env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return proc, Console(proc), master, work


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def idle_cpu(proc, seconds=5.0):
    time.sleep(1.0)
    c0, t0 = cpu_seconds(proc.pid), time.monotonic()
    time.sleep(seconds)
    return 100.0 * (cpu_seconds(proc.pid) - c0) / (time.monotonic() - t0)


def stop(proc, work):
    proc.terminate()  # SDL turns SIGTERM into a quit request
    proc.wait(timeout=20)
    shutil.rmtree(work, ignore_errors=True)


def main():
    proc, con, master, work = start(link=True)
    con.until("linking...")
    select.select([master], [], [], 5)
    os.read(master, 16)  # the probe
    idle_up = idle_cpu(proc)

    rec = subprocess.Popen([os.path.join(BUILD, "tools", "xkeyrec")], stdout=subprocess.PIPE)
    keys = Console(rec)
    keys.until("ready")
    lat, key_lat = [], []
    for _ in range(TOKENS):
        os.write(master, b"G04")
        sent = time.perf_counter()
        lat.append(con.until("mute") - sent)
        key_lat.append(keys.until("down XF86AudioMute") - sent)
        time.sleep(0.1)  # apart like button presses, so tokens never share a chunk
    rec.kill()
    rec.wait()
    stop(proc, work)
    os.close(master)

    proc, con, _, work = start(link=False)
    con.until("MERU 聲控電腦 已就緒：請說話、按遙控器或按鍵")
    idle_down = idle_cpu(proc)
    stop(proc, work)

    for what, values in (("console line 'mute'", lat), ("injected key seen by xkeyrec", key_lat)):
        ms = sorted(x * 1000 for x in values)
        p = lambda q: ms[min(len(ms) - 1, int(round(q * (len(ms) - 1))))]
        print(f"token to action (G04 -> {what}), {len(ms)} tokens:")
        print(f"  p50 {p(0.50):.3f} ms   p99 {p(0.99):.3f} ms   max {ms[-1]:.3f} ms   "
              f"mean {statistics.mean(ms):.3f} ms")
        print("  slowest:", " ".join(f"{x:.1f}" for x in ms[-12:]))
    print(f"idle CPU, link up:   {idle_up:.2f} %")
    print(f"idle CPU, link down: {idle_down:.2f} %  (the audio driver's thread alone)")


if __name__ == "__main__":
    main()
