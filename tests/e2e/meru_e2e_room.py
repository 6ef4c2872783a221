"""The room between SDL's disk speaker and disk microphone (tests/tools/room):
MERU's playback comes back to its microphone through a loudspeaker and a
room, with the user's phrases put in at given times."""
import os
import subprocess
import threading
import time

from meru_e2e import TOOLS
from meru_e2e_audio import SPEAKER_RATE, samples, spoken


class Room:
    """One room process; `speaker` and `mic` are the FIFOs MERU's disk
    driver is pointed at. `phrases` are (text, where): where is "@T" (room
    second T) or "+D" (D seconds into the next playback after the phrase
    before). `mic_chunk`: the microphone in whole chunks of that many bytes,
    its pipe held open (SDL's disk capture under wine)."""

    def __init__(self, work, phrases=(), rt60=0.25, latency=0.0, drift=0.0, noise=30.0,
                 room_tool=None, mic_chunk=None):
        self.work = work
        self.speaker = os.path.join(work, "speaker.fifo")
        self.mic = os.path.join(work, "mic.fifo")
        os.mkfifo(self.speaker)
        os.mkfifo(self.mic)
        self.played = os.path.join(work, "played.raw")
        self.phrases = []
        args = [room_tool or os.path.join(TOOLS, "room"), self.speaker, self.mic,
                "--rt60", str(rt60), "--latency", str(latency), "--drift", str(drift),
                "--noise", str(noise), "--speaker-out", self.played]
        if mic_chunk:
            args += ["--mic-chunk", str(mic_chunk)]
        for i, (text, where) in enumerate(phrases):
            pcm = spoken(text, work)
            path = os.path.join(work, "phrase%d.raw" % i)
            with open(path, "wb") as f:
                f.write(pcm)
            self.phrases.append(pcm)
            args += ["--say", path + where]
        self.events = []  # (kind, number, seconds) as the room tells them
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.proc.stdout:
            parts = line.split()
            if parts[0] == "onset":
                self.events.append(("onset", None, float(parts[1])))
            elif parts[0] == "phrase":
                self.events.append(("phrase", int(parts[1]), float(parts[2])))

    def env(self):
        return {"SDL_DISKAUDIOFILE": self.speaker}

    def phrase_at(self, n, timeout=60):
        """The room second phrase `n` began at."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for kind, number, at in self.events:
                if kind == "phrase" and number == n:
                    return at
            time.sleep(0.1)
        raise AssertionError("phrase %d was never put in; the room saw %r" % (n, self.events))

    def sound_seconds(self, begin, end=None, level=300):
        """Seconds of MERU's playback in [begin, end) room seconds (20 ms
        windows above `level`)."""
        with open(self.played, "rb") as f:
            s = samples(f.read())
        n = int(SPEAKER_RATE * 0.02)
        first = int(begin * SPEAKER_RATE)
        last = len(s) if end is None else min(len(s), int(end * SPEAKER_RATE))
        loud = 0
        for at in range(first, last - n + 1, n):
            if max(abs(v) for v in s[at:at + n]) > level:
                loud += 1
        return loud * 0.02

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self._reader.join(timeout=5)
        self.proc.stdout.close()
