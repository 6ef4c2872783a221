#!/usr/bin/env python3
"""The real binary listening hands-free ("always" awake) to SDL's disk
microphone, one run per room fixture (silence, white and brown noise, a
television), pinned to 2 cores:

- CPU: user + system time of the process over the fixture's middle 16 s, as
  a share of one core (beside the same with listening off);
- recognitions per minute: requests that reached the recognition service
  (the tests' HTTPS peer, answering "no result");
- RSS: the resident set (VmRSS) at the end, and its high-water mark.

Usage: bench/hands_free.py [BUILD_DIR]   (needs an X display; without one run
it as tests/with-xvfb.sh bench/hands_free.py). Prints figures only.
"""
import os
import shutil
import subprocess
import sys
import time

from meru_bench import BUILD, SRC, Lines, cpu_seconds, workdir

sys.path.insert(0, os.path.join(SRC, "tests", "e2e"))
import meru_e2e_recognizer as recognizer  # noqa: E402
from meru_e2e_peer import Peer  # noqa: E402

RATE = 16000
SECONDS = 20
RAW = ["-r", str(RATE), "-c", "1", "-b", "16", "-e", "signed-integer", "-t", "raw"]


def room(kind, work):
    """SECONDS of the room as 16 kHz mono S16, made with sox and espeak-ng."""
    if kind == "silence":
        return b"\0\0" * (RATE * SECONDS)
    if kind in ("white", "brown"):
        return subprocess.run(["sox", "-R", "-q", "-n", *RAW, "-", "synth", str(SECONDS),
                               kind + "noise", "vol", "0.1"], check=True,
                              capture_output=True).stdout
    wav = os.path.join(work, "tv.wav")
    subprocess.run(["espeak-ng", "-v", "en-us", "-w", wav,
                    "Good evening. Tonight the weather turns cold in the north, with rain along "
                    "the coast. The city council met today to discuss the new bridge, and traffic "
                    "was slow on the main roads. Markets closed higher after a quiet week."],
                   check=True)
    one = subprocess.run(["sox", wav, *RAW, "-"], check=True, capture_output=True).stdout
    return (one * (RATE * SECONDS * 2 // len(one) + 1))[:RATE * SECONDS * 2]


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def run(kind, mode, peer):
    work = workdir()
    try:
        route = "/google/noresult/v1/speech:recognize"
        with open(os.path.join(work, "meru.toml"), "w", encoding="utf-8") as f:
            f.write(recognizer.settings(peer.url(route), peer.ca_file, key="bench") +
                    '[listening]\nmode = "%s"\n' % mode)
        mic = os.path.join(work, "mic.raw")
        with open(mic, "wb") as f:
            f.write(room(kind, work))
        env = dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILEIN=mic,
                   SDL_DISKAUDIOFILE=os.path.join(work, "speaker.raw"),
                   XDG_DATA_HOME=os.path.join(work, "data"))
        before = len(peer.requests())
        proc = subprocess.Popen(["taskset", "-c", "0,1", os.path.join(BUILD, "meru")], cwd=work,
                                env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        lines = Lines(proc.stdout)
        lines.until("MERU 聲控電腦 已就緒：請說話、按遙控器或按鍵")
        time.sleep(2)
        c0, t0 = cpu_seconds(proc.pid), time.monotonic()
        time.sleep(SECONDS - 4)
        cpu = (cpu_seconds(proc.pid) - c0) / (time.monotonic() - t0)
        rss, hwm = status_kib(proc.pid, "VmRSS"), status_kib(proc.pid, "VmHWM")
        time.sleep(2)
        requests = len(peer.requests()) - before
        proc.terminate()
        proc.wait(timeout=10)
        return cpu, requests * 60 / SECONDS, rss / 1024, hwm / 1024
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    peer = Peer(recognizer.routes())
    try:
        print("%-8s %-7s %8s %12s %8s %8s" % ("room", "mode", "CPU %", "requests/min", "RSS MiB",
                                              "HWM MiB"))
        for kind, mode in [("silence", "off"), ("silence", "always"), ("white", "always"),
                           ("brown", "always"), ("speech", "always")]:
            cpu, per_min, rss, hwm = run(kind, mode, peer)
            print("%-8s %-7s %8.2f %12.1f %8.1f %8.1f" % (kind, mode, 100 * cpu, per_min, rss, hwm))
    finally:
        peer.close()


if __name__ == "__main__":
    main()
