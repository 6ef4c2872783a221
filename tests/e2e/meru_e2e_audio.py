"""Audio for the disk driver: microphone input made with espeak-ng, and
looking into what the assistant played (SDL_DISKAUDIOFILE)."""
import math
import os
import struct
import subprocess

MIC_RATE = 16000      # the microphone: 16 kHz mono S16
SPEAKER_RATE = 22050  # the mixer's output (app/media.h kMixRate), mono S16


def silence(seconds):
    return b"\0\0" * int(seconds * MIC_RATE)


def spoken(text, work):
    """`text` spoken by espeak-ng, as 16 kHz mono S16 samples."""
    wav = os.path.join(work, "phrase.wav")
    raw = os.path.join(work, "phrase.raw")
    subprocess.run(["espeak-ng", "-v", "cmn-latn-pinyin", "-w", wav, text], check=True)
    subprocess.run(["sox", wav, "-r", str(MIC_RATE), "-c", "1", "-b", "16", "-e", "signed-integer",
                    "-t", "raw", raw], check=True)
    with open(raw, "rb") as f:
        return f.read()


def samples(pcm):
    return struct.unpack("<%dh" % (len(pcm) // 2), pcm[:len(pcm) // 2 * 2])


def voiced_seconds(pcm, level=1000):
    s = samples(pcm)
    loud = [i for i, v in enumerate(s) if abs(v) > level]
    return (loud[-1] - loud[0] + 1) / MIC_RATE


def windows(pcm, rate=SPEAKER_RATE, seconds=0.02):
    """(start s, RMS, zero crossings per second) of each 20 ms window."""
    s = samples(pcm)
    n = int(rate * seconds)
    out = []
    for at in range(0, len(s) - n + 1, n):
        w = s[at:at + n]
        rms = math.sqrt(sum(v * v for v in w) / n)
        crossings = sum(1 for a, b in zip(w, w[1:]) if (a < 0) != (b < 0))
        out.append((at / rate, rms, crossings / seconds))
    return out


def is_tone(window, hz=1000):
    """A window of the start tone: loud, and crossing zero twice a period."""
    _, rms, zc = window
    return rms > 5000 and abs(zc - 2 * hz) < 0.1 * 2 * hz


def sound_after_tone(pcm, rate=SPEAKER_RATE):
    """(end of the last run of at least 0.3 s of tone, seconds of sound after
    it), or (None, 0) without a tone."""
    ws = windows(pcm, rate)
    end, run = None, 0
    for i, w in enumerate(ws):
        run = run + 1 if is_tone(w) else 0
        if run >= 15:
            end = i
    if end is None:
        return None, 0.0
    while end + 1 < len(ws) and is_tone(ws[end + 1]):
        end += 1
    after = [w for w in ws[end + 1:] if w[1] > 300 and not is_tone(w)]
    return ws[end][0] + 0.02, 0.02 * len(after)
