#!/usr/bin/env python3
"""The voice path of the real binary, timed from the end of a spoken command:
to the recognised-text line, to the first sound of the answer (the echo)
and to the action (the time sentence of 幾點).

The microphone is a FIFO (SDL_DISKAUDIOFILEIN) with a one-page pipe whose
writer paces the audio at real time and stamps when the last chunk of speech
was delivered; the speaker file (SDL_DISKAUDIOFILE) is tailed every
millisecond for the first loud sample after that. Each trial starts the
program afresh and presses Space (the timed capture, recognition.pause_s 0.8).
Recognition runs once against a loopback HTTPS service that answers at once,
and once on this computer with a generated model of the real base
dimensions (4 threads).

Usage: bench/voice_path.py [BUILD_DIR] [TRIALS]   (needs a display, or
tests/with-xvfb.sh bench/voice_path.py)"""
import fcntl
import os
import statistics
import subprocess
import sys
import threading
import time

SRC = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(SRC, "build")
TRIALS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
os.environ.setdefault("MERU_BINARY_DIR", BUILD)
sys.path.insert(0, os.path.join(SRC, "tests", "e2e"))
sys.path.insert(0, os.path.join(SRC, "tests", "support"))

from meru_e2e import TOOLS, Meru  # noqa: E402
from meru_e2e_audio import MIC_RATE, samples, silence, spoken  # noqa: E402
from meru_e2e_keys import TIME, key_workdir, recognition_peer, recognition_toml  # noqa: E402

CHUNK = 1024  # samples the capture reads at a time (64 ms)
F_SETPIPE_SZ = 1031
LOUD = 800


class FifoMic:
    """Writes `before` s of silence, the phrase, then silence, at real time,
    into a FIFO the program's disk audio driver reads. `speech_end` is the
    monotonic time the last chunk holding speech was taken by the pipe."""

    def __init__(self, path, phrase, before=2.0):
        os.mkfifo(path)
        self.path = path
        self.audio = silence(before) + phrase
        self.speech_bytes = len(self.audio)
        self.speech_end = None
        self.stopped = False
        threading.Thread(target=self._write, daemon=True).start()

    def _write(self):
        fd = os.open(self.path, os.O_WRONLY)  # waits for the capture to open the device
        try:
            fcntl.fcntl(fd, F_SETPIPE_SZ, 4096)
        except OSError:
            pass
        step = CHUNK * 2
        t = time.monotonic()
        at = 0
        try:
            while not self.stopped:
                block = self.audio[at:at + step] if at < len(self.audio) else b"\0" * step
                os.write(fd, block.ljust(step, b"\0"))
                at += step
                if self.speech_end is None and at >= self.speech_bytes:
                    self.speech_end = time.monotonic()
                t += CHUNK / MIC_RATE
                time.sleep(max(0.0, t - time.monotonic()))
        except OSError:
            pass  # the capture closed the device
        finally:
            os.close(fd)


def first_loud_after(path, after_fn, stop):
    """Tails the speaker file every millisecond; returns a list that gets the
    time of the first loud sample written once after_fn() is not None."""
    found = []

    def tail():
        pos = 0
        while not stop.is_set() and not found:
            try:
                with open(path, "rb") as f:
                    f.seek(pos)
                    data = f.read()
            except FileNotFoundError:
                data = b""
            now = time.monotonic()
            if data:
                pos += len(data) // 2 * 2
                if after_fn() is not None and any(abs(s) > LOUD for s in samples(data)):
                    found.append(now)
            time.sleep(0.001)

    threading.Thread(target=tail, daemon=True).start()
    return found


def line_time(m, match, start, timeout=60):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for i in range(start, len(m.lines)):
            if match(m.lines[i]):
                return m.times[i]
        time.sleep(0.002)
    return None


def trial(toml, phrase, env=None):
    work = key_workdir(toml)
    mic = FifoMic(os.path.join(work, "mic.fifo"), phrase)
    m = Meru(work, mic_input=mic.path, env=env)
    try:
        m.wait_ready(timeout=30)
        stop = threading.Event()
        sound = first_loud_after(m.audio_out, lambda: mic.speech_end, stop)
        start = len(m.lines)
        m.press("space")
        text = line_time(m, lambda l: l == "辨識結果：幾點", start)
        action = line_time(m, lambda l: TIME.match(l) is not None, start)
        stop.set()
        mic.stopped = True
        end = mic.speech_end
        if end is None or text is None:
            return None
        return (text - end, (sound[0] - end) if sound else None,
                (action - end) if action else None)
    finally:
        m.kill()


def report(name, results):
    results = [r for r in results if r]
    print("%-34s" % name, end="")
    for i in range(3):
        vals = [r[i] for r in results if r[i] is not None]
        print(" %12s" % ("%.0f ms" % (statistics.median(vals) * 1e3) if vals else "-"), end="")
    print("   (%d trials)" % len(results))


def main():
    work = key_workdir("")
    phrase = spoken("幾點", work)
    peer = recognition_peer("幾點")
    model = os.path.join(work, "ggml-base.bin")
    subprocess.run([os.path.join(TOOLS, "make_whisper_model"), model, "answer", "幾點", "base"],
                   check=True)
    print("end of speech -> %27s %12s %12s" % ("text line", "first sound", "action"))
    try:
        report("HTTPS service on loopback", [trial(recognition_toml(peer), phrase)
                                             for _ in range(TRIALS)])
        local = ('[recognition]\nservice = "local"\nmodel_file = "%s"\nthreads = 4\n' % model)
        report("local, base dimensions, 4 threads", [trial(local, phrase) for _ in range(TRIALS)])
    finally:
        peer.close()
    print("goal: end of speech -> first sound under 1.1 s with the local service (pause_s 0.8)")


if __name__ == "__main__":
    main()
