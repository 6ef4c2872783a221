"""Shared parts of the benchmarks that run the real binary: where it is, a
working directory with the demo assets, a pseudo-terminal as receiver, the
program started on SDL's disk audio driver with its console read as lines
stamped on arrival, the CPU time of a process, and the latency of remote
tokens."""
import os
import pty
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import tty

SRC = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
_DIRS = [a for a in sys.argv[1:] if not a.startswith("--")]  # options are the script's
BUILD = os.path.abspath(_DIRS[0]) if _DIRS else os.path.join(SRC, "build")
TICK = os.sysconf("SC_CLK_TCK")
READY = "MERU 聲控電腦 已就緒：請說話、按遙控器或按鍵"


def workdir():
    """A temporary folder with the demo assets; remove it with shutil.rmtree."""
    work = tempfile.mkdtemp(prefix="meru-bench-")
    for name in ("bg1.JPG", "py.wav", "meru.TXT"):
        shutil.copy(os.path.join(SRC, "assets", name), work)
    return work


def raw_pty():
    """A pseudo-terminal in raw mode as the receiver: (the receiver's end,
    the path the program opens)."""
    master, slave = pty.openpty()
    tty.setraw(slave)
    path = os.ttyname(slave)
    os.close(slave)
    return master, path


def write_com_txt(work, path):
    """Points the program at the receiver `path` through com.txt."""
    with open(os.path.join(work, "com.txt"), "w") as f:
        f.write(path + "\n")


class Lines:
    """The lines a child writes, each stamped (time.perf_counter()) when it
    arrived: a thread reads them as they come, so two streams can be
    compared."""

    def __init__(self, stream):
        self.got = []  # (time, line)
        self.cv = threading.Condition()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for raw in stream:
            with self.cv:
                self.got.append((time.perf_counter(), raw.rstrip(b"\n").decode("utf-8", "replace")))
                self.cv.notify_all()

    def until(self, text, start=0, timeout=60, prefix=False):
        """(index, arrival time) of the first line from `start` on that is
        `text` (or, with `prefix`, starts with it)."""
        deadline = time.perf_counter() + timeout
        with self.cv:
            while True:
                for i in range(start, len(self.got)):
                    line = self.got[i][1]
                    if line.startswith(text) if prefix else line == text:
                        return i, self.got[i][0]
                left = deadline - time.perf_counter()
                if left <= 0:
                    raise SystemExit(f"no line {text!r}; the last: {self.got[-5:]!r}")
                self.cv.wait(left)


def launch(argv, work, env=None):
    """Starts `argv` in `work` with SDL's disk audio driver as the speaker:
    (the process, its console as Lines, the time.perf_counter() of the
    start)."""
    full_env = dict(os.environ, SDL_AUDIODRIVER="disk",
                    SDL_DISKAUDIOFILE=os.path.join(work, "speaker.raw"), **(env or {}))
    t0 = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=work, env=full_env, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    return proc, Lines(proc.stdout), t0


def cpu_seconds(pid):
    """User + system time of process `pid` so far (0 once it is gone)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return 0.0
    return (int(fields[11]) + int(fields[12])) / TICK


def idle_cpu(proc, seconds=5.0):
    """Share of one core the process used over `seconds`, in %, after a
    second's settling."""
    time.sleep(1.0)
    c0, t0 = cpu_seconds(proc.pid), time.monotonic()
    time.sleep(seconds)
    return 100.0 * (cpu_seconds(proc.pid) - c0) / (time.monotonic() - t0)


def stop(proc, work):
    """Ends a MERU that launch() started and removes its working folder."""
    proc.terminate()  # SDL turns SIGTERM into a quit request
    proc.wait(timeout=20)
    shutil.rmtree(work, ignore_errors=True)


def token_latencies(master, waits, count, token=b"G04"):
    """Writes `token` to the receiver's end `count` times; for each
    (Lines, text) of `waits`, the seconds from each write to the next line
    `text` there. Returns one list per wait."""
    found = [len(lines.got) - 1 for lines, _ in waits]
    out = [[] for _ in waits]
    for _ in range(count):
        os.write(master, token)
        sent = time.perf_counter()
        for n, (lines, text) in enumerate(waits):
            found[n], when = lines.until(text, start=found[n] + 1)
            out[n].append(when - sent)
        time.sleep(0.1)  # apart like button presses, so tokens never share a chunk
    return out


def percentile(ordered, q):
    """The `q` quantile (0..1) of a sorted list, by nearest rank."""
    return ordered[min(len(ordered) - 1, int(round(q * (len(ordered) - 1))))]


def show_latencies(title, seconds):
    """Prints `title` and the p50, p99, max and mean of `seconds` in ms;
    returns them in ms, sorted."""
    ms = sorted(x * 1000 for x in seconds)
    print(f"{title}:")
    print(f"  p50 {percentile(ms, 0.50):.3f} ms   p99 {percentile(ms, 0.99):.3f} ms   "
          f"max {ms[-1]:.3f} ms   mean {statistics.mean(ms):.3f} ms")
    return ms
