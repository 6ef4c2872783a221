#!/usr/bin/env python3
"""Talking over MERU, on the real binary in the room of the end-to-end tests
(tests/tools/room): the user says 電腦休息 2 s into a long answer, RUNS
times; the figure is the time from the start of the phrase to the last of
MERU's sound before the playback stopped (room time, that is audio time),
p50 and p99.

Usage: bench/barge_in.py [RUNS]   (needs an X display and a build in build/;
without a display run it as tests/with-xvfb.sh bench/barge_in.py). Prints
figures only.
"""
import os
import sys
import unittest

SRC = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
os.environ.setdefault("MERU_BIN", os.path.join(SRC, "build", "meru"))
os.environ.setdefault("MERU_TOOLS", os.path.join(SRC, "build", "tools"))
os.environ.setdefault("MERU_SOURCE_DIR", SRC)
os.environ.setdefault("SDL_AUDIODRIVER", "disk")
sys.path.insert(0, os.path.join(SRC, "tests", "e2e"))
from meru_e2e_audio import SPEAKER_RATE, samples  # noqa: E402
from test_barge_in import BargeIn  # noqa: E402


def stopped_after(played_path, spoke):
    """Seconds from `spoke` to the end of the last 20 ms window of sound
    that is followed by 0.3 s of quiet."""
    with open(played_path, "rb") as f:
        s = samples(f.read())
    n = int(SPEAKER_RATE * 0.02)
    loud = [max(abs(v) for v in s[i:i + n]) > 300 for i in range(0, len(s) - n + 1, n)]
    first = int(spoke / 0.02)
    for i in range(first, len(loud) - 15):
        if not any(loud[i + 1:i + 16]):
            return (i + 1) * 0.02 - spoke
    return float("nan")


class Runs(BargeIn):
    figures = []

    def test_runs(self):
        for _ in range(int(os.environ.get("RUNS", "10"))):
            m, r = self.start(["念新聞", "電腦休息"], [("念新聞", "@3"), ("電腦休息", "+2")])
            self.wait_requests(1)
            spoke = r.phrase_at(1)
            m.wait_line("聆聽：休眠", timeout=30)
            Runs.figures.append(stopped_after(r.played, spoke))
            m.kill()
            r.close()


if __name__ == "__main__":
    if len(sys.argv) > 1:
        os.environ["RUNS"] = sys.argv[1]
    unittest.main(argv=[sys.argv[0], "Runs.test_runs"], exit=False, verbosity=0)
    f = sorted(Runs.figures)
    if f:
        p = lambda q: f[min(len(f) - 1, int(q * len(f)))]  # noqa: E731
        print("start of the phrase -> playback stopped: p50 %.3f s, p99 %.3f s (%d runs)"
              % (p(0.5), p(0.99), len(f)))
