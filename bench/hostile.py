#!/usr/bin/env python3
"""Figures of the real binary in a hostile working directory.

- peak memory: the process's high-water resident set (VmHWM, read until it
  ends) for each hostile fixture: the bad files of start-up, a recognised
  text of 1000 characters full of control characters, a watch page whose
  count has 100 000 digits; the largest of them is the figure;
- stop time: from SIGTERM, from closing the window and from Escape to the
  end of the process, each during a long sentence (the V key's help lines),
  an hour's pause step and a row that logs 200 KB into a console nobody
  reads; median and largest of 3 runs per case;
- the merge of a 1 MB commands file of two phrase rows of 125 000 phrases
  (commands_bench, which prints the parse and merge time);
- start-up with each bad file: from process start to its error line or,
  when start-up goes on, to the window's first frame.

Usage: bench/hostile.py [BUILD_DIR]   (needs an X display; without one run it
as tests/with-xvfb.sh bench/hostile.py). Prints figures only.
"""
import os
import signal
import statistics
import subprocess
import sys
import threading
import time

from meru_bench import BUILD, SRC

os.environ.setdefault("MERU_SOURCE_DIR", SRC)
os.environ.setdefault("MERU_BINARY_DIR", BUILD)
os.environ.setdefault("MERU_BIN", os.path.join(BUILD, "meru"))
os.environ.setdefault("MERU_TOOLS", os.path.join(BUILD, "tools"))
os.environ["SDL_AUDIODRIVER"] = "disk"
sys.path.insert(0, os.path.join(SRC, "tests", "e2e"))

from meru_e2e import Meru, make_workdir  # noqa: E402
from meru_e2e_keys import (key_workdir, mic_phrase, recognition_peer, recognition_toml,  # noqa
                           speaker_size, wait_quiet)
from meru_e2e_peer import Peer  # noqa: E402
from test_hostile import BAD_FILES, key_to, meru_window, started_speaking  # noqa: E402


class PeakMemory:
    """Follows VmHWM of a running process until it ends."""

    def __init__(self, pid):
        self.pid = pid
        self.mib = 0.0
        self._thread = threading.Thread(target=self._follow, daemon=True)
        self._thread.start()

    def _follow(self):
        while True:
            try:
                with open("/proc/%d/status" % self.pid) as f:
                    for line in f:
                        if line.startswith("VmHWM:"):
                            self.mib = max(self.mib, int(line.split()[1]) / 1024)
            except OSError:
                return
            time.sleep(0.01)

    def result(self):
        self._thread.join(timeout=5)
        return self.mib


def bad_file_runs():
    """(name, seconds to the line or the first frame, peak MiB) per bad file."""
    out = []
    for name, plant, line, window in BAD_FILES:
        work = make_workdir()
        plant(work)
        m = Meru(work)
        peak = PeakMemory(m.proc.pid)
        at = m.wait_line(line(work) if callable(line) else line, timeout=30)
        took = m.times[at] - m.started
        if window:
            ready = m.wait_ready()
            took = max(took, m.times[ready] - m.started)
            m.press("Escape")
        m.wait_exit(timeout=30)
        out.append((name, took, peak.result()))
        m.kill()
    return out


def hostile_answer_peaks():
    """(name, peak MiB) for the flood fixtures."""
    out = []
    service = recognition_peer("\x1b[2J\r\n" + "字" * 1000)
    work = key_workdir(recognition_toml(service))
    m = Meru(work, mic_input=mic_phrase("幾點", work))
    peak = PeakMemory(m.proc.pid)
    m.wait_ready()
    m.press("space")
    m.wait_line("已複製到剪貼簿: [2J  " + "字" * 495 + "…（省略 505 字）", timeout=120)
    wait_quiet(m, timeout=120)
    m.press("Escape")
    m.wait_exit(timeout=30)
    out.append(("recognised text of 1000 characters", peak.result()))
    m.kill()
    service.close()

    peer = Peer({"/watch": {"headers": {"Content-Type": "text/html"},
                            "body": '"viewCount":"%s"' % ("7" * 100000)}})
    work = key_workdir('[network]\nca_file = "%s"\n[web]\nmain_domain = "localhost:%d"\n'
                       '[targets]\nview_count_video = "https://www.localhost:%d/watch?v=x"\n'
                       % (peer.ca_file, peer.port, peer.port))
    m = Meru(work)
    peak = PeakMemory(m.proc.pid)
    m.wait_ready()
    m.press("q")
    m.wait_line("發生錯誤：a count of 100000 digits is longer than any real count", timeout=60)
    wait_quiet(m)
    m.press("Escape")
    m.wait_exit(timeout=30)
    out.append(("count of 100 000 digits", peak.result()))
    m.kill()
    peer.close()
    return out


LONG_PAUSE = '[[key]]\nkey = "d"\nsteps = ["log pausing", "pause 3600"]\n'
LOUD_ROW = '[[key]]\nkey = "d"\nsteps = [%s]\n' % ", ".join(
    '"log %03d %s"' % (i, "x" * 1900) for i in range(100))


def one_stop(situation, ask):
    """Seconds from the request to the end of the process, and its peak MiB."""
    work = key_workdir()
    if situation != "speech":
        with open(os.path.join(work, "commands.toml"), "w") as f:
            f.write(LONG_PAUSE if situation == "pause" else LOUD_ROW)
    stalled = situation == "stalled console"
    if stalled:
        # A console nobody reads: the pipe's read end is held and never read.
        read_end, write_end = os.pipe()
        env = dict(os.environ, SDL_AUDIODRIVER="disk", XDG_DATA_HOME=os.path.join(work, "data"),
                   SDL_DISKAUDIOFILE=os.path.join(work, "speaker.raw"))
        proc = subprocess.Popen([os.environ["MERU_BIN"]], cwd=work, env=env, stdout=write_end,
                                stderr=subprocess.DEVNULL)
        os.close(write_end)
        peak = PeakMemory(proc.pid)
        wid = meru_window()
        time.sleep(0.5)
        key_to(wid, "d")
        time.sleep(0.5)
    else:
        m = Meru(work)
        proc = m.proc
        peak = PeakMemory(proc.pid)
        m.wait_ready()
        wid = m.window()
        before = speaker_size(m)
        m.press("v" if situation == "speech" else "d")
        if situation == "speech":
            started_speaking(m, before)
        else:
            m.wait_line("pausing")
    sent = time.monotonic()
    if ask == "SIGTERM":
        proc.send_signal(signal.SIGTERM)
    elif ask == "close the window":
        subprocess.run([os.path.join(os.environ["MERU_TOOLS"], "xclose"), wid], check=True)
    else:
        sent = key_to_timed(wid, "Escape")
    proc.wait(timeout=60)
    took = time.monotonic() - sent
    mib = peak.result()
    if stalled:
        os.close(read_end)
    else:
        m.kill()
    return took, mib


def key_to_timed(wid, key):
    """Presses `key` in the window; returns when it went down."""
    subprocess.run(["xdotool", "windowfocus", "--sync", wid], check=True)
    subprocess.run(["xdotool", "keydown", key], check=True)
    sent = time.monotonic()
    subprocess.run(["xdotool", "keyup", key], check=True)
    return sent


def stop_times(runs=3):
    """[(situation, ask, [seconds], peak MiB)]"""
    out = []
    for situation in ("speech", "pause", "stalled console"):
        for ask in ("SIGTERM", "close the window", "Escape"):
            results = [one_stop(situation, ask) for _ in range(runs)]
            out.append((situation, ask, [t for t, _ in results], max(m for _, m in results)))
    return out


def merge_figure():
    bench = os.path.join(BUILD, "bench", "commands_bench")
    if not os.path.exists(bench):
        return "(no %s: build with MERU_BENCH=ON)" % bench
    r = subprocess.run([bench, "--benchmark_filter=LargePhraseRows/rows:2/"],
                       capture_output=True, text=True, timeout=600)
    return "\n".join("  " + l for l in r.stdout.splitlines() if "LargePhraseRows" in l)


def main():
    peaks = []
    print("start-up with each bad file (to its line, or to the first frame when start-up goes on):")
    for name, took, mib in bad_file_runs():
        print("  %-34s %6.3f s   peak RSS %5.1f MiB" % (name, took, mib))
        peaks.append((mib, name))
    for name, mib in hostile_answer_peaks():
        print("  %-34s            peak RSS %5.1f MiB" % (name, mib))
        peaks.append((mib, name))
    print("from the request to the end of the process (median, largest of 3):")
    for situation, ask, times, mib in stop_times():
        print("  %-16s %-17s %6.3f s  %6.3f s   peak RSS %5.1f MiB"
              % (situation, ask, statistics.median(times), max(times), mib))
        peaks.append((mib, "%s, %s" % (situation, ask)))
    top = max(peaks)
    print("peak RSS across all fixtures: %.1f MiB (%s)" % top)
    print("merging a commands file of two phrase rows of 125 000 phrases (parse included):")
    print(merge_figure())


if __name__ == "__main__":
    main()
