"""Shared parts of the keyboard end-to-end tests: a working directory with a
recording launcher and a recording sleep command, the X key recorder, a
recognition service and a microphone for the timed capture, and a look at
what the speaker played.

Times are wall-clock seconds (time.time()) everywhere, so the launcher's
stamps and the recorder's can be compared.
"""
import json
import os
import re
import stat
import struct
import subprocess
import threading
import time

import meru_e2e_recognizer as recognizer
from meru_e2e import TOOLS, Meru, make_workdir
from meru_e2e_audio import SPEAKER_RATE, silence, spoken
from meru_e2e_peer import Peer

LAUNCHER = """#!/bin/sh
# Records each item MERU opens: the time, then the argument as given.
printf '%s %s\\n' "$(date +%s.%N)" "$1" >> "$(dirname "$0")/launched.txt"
"""
SUSPENDER = """#!/bin/sh
printf '%s suspend\\n' "$(date +%s.%N)" >> "$(dirname "$0")/suspended.txt"
"""

# Items the commands open from the working directory.
ITEMS = ("TEST.DOCX", "TEST.docx", "TEST.PPTX", "AI", "set37R.BAT")


def _script(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


def key_workdir(extra_toml=""):
    """A working directory with the demo assets, the items the keys open,
    and meru.toml pointing the open and sleep actions at recording scripts."""
    work = make_workdir()
    tools = os.path.join(work, "tools")
    os.mkdir(tools)
    _script(os.path.join(tools, "launch.sh"), LAUNCHER)
    _script(os.path.join(tools, "suspend.sh"), SUSPENDER)
    for name in ITEMS:
        open(os.path.join(work, name), "w").close()
    with open(os.path.join(work, "meru.toml"), "w", encoding="utf-8") as f:
        f.write('[desktop]\nopen_command = ["%s"]\nsuspend_command = ["%s"]\n%s'
                % (os.path.join(tools, "launch.sh"), os.path.join(tools, "suspend.sh"),
                   extra_toml))
    return work


def launched(work):
    """[(time, argument)] of every item opened so far."""
    path = os.path.join(work, "tools", "launched.txt")
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return [(float(t), arg) for t, arg in
                (line.rstrip("\n").split(" ", 1) for line in f if line.strip())]


def wait_launched(work, count, timeout=30):
    """Waits until `count` items were opened; returns them all."""
    deadline = time.monotonic() + timeout
    while True:
        got = launched(work)
        if len(got) >= count or time.monotonic() > deadline:
            return got
        time.sleep(0.05)


class KeyRecorder:
    """tests/tools/xkeyrec on the test's display: every key event any client
    makes, as (time.time(), "down F5"), and in `timed` as (time.monotonic(),
    event), comparable with Meru.times."""

    def __init__(self):
        self.events = []
        self.timed = []
        self.proc = subprocess.Popen([os.path.join(TOOLS, "xkeyrec")], stdout=subprocess.PIPE,
                                     text=True)
        first = self.proc.stdout.readline().strip()
        if first != "ready":
            raise AssertionError("xkeyrec did not start: %r" % first)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.timed.append((time.monotonic(), line.strip()))
            self.events.append((time.time(), line.strip()))

    def downs(self, name):
        """Times at which key `name` went down."""
        return [t for t, e in list(self.events) if e == "down " + name]

    def wait_down(self, name, count=1, timeout=30):
        deadline = time.monotonic() + timeout
        while len(self.downs(name)) < count and time.monotonic() < deadline:
            time.sleep(0.05)
        return self.downs(name)

    def after(self, t):
        """[(monotonic time, event)] of the events read at or after `t`."""
        return [(at, e) for at, e in list(self.timed) if at >= t]

    def stop(self):
        self.proc.kill()
        self.proc.wait()


def speaker_size(m):
    try:
        return os.path.getsize(m.audio_out)
    except OSError:
        return 0


def loud_seconds(m, start_byte=0, level=800):
    """Seconds of clearly audible output the speaker played after
    `start_byte` of its file (the mixer writes silence in between)."""
    with open(m.audio_out, "rb") as f:
        f.seek(start_byte - start_byte % 2)
        data = f.read()
    n = len(data) // 2
    samples = struct.unpack("<%dh" % n, data[:n * 2])
    return sum(1 for s in samples if abs(s) > level) / SPEAKER_RATE


def _speaker_tail_silent(m, seconds=0.6, level=300):
    size = speaker_size(m)
    want = int(seconds * SPEAKER_RATE) * 2
    if size < want:
        return True
    with open(m.audio_out, "rb") as f:
        f.seek(size - want)
        data = f.read(want)
    n = len(data) // 2
    return all(abs(s) <= level for s in struct.unpack("<%dh" % n, data[:n * 2]))


def wait_quiet(m, timeout=60):
    """Waits until MERU is idle as far as one can see: no new console line
    for a second and nothing played for the last 0.6 s. (A command that
    speaks logs first and speaks afterwards, and a key pressed meanwhile
    would be dropped.)"""
    deadline = time.monotonic() + timeout
    seen = len(m.lines)
    still = time.monotonic()
    while time.monotonic() < deadline:
        time.sleep(0.1)
        if len(m.lines) != seen:
            seen = len(m.lines)
            still = time.monotonic()
        elif time.monotonic() - still > 1.0 and _speaker_tail_silent(m):
            return
    raise AssertionError("MERU did not come to rest; console: %r" % m.lines[-5:])


def wait_lines(m, count, start, timeout=60):
    """Waits until at least `count` console lines follow index `start`;
    returns them."""
    deadline = time.monotonic() + timeout
    while len(m.lines) < start + count and time.monotonic() < deadline:
        time.sleep(0.05)
    return m.lines[start:]


def mic_phrase(text, work, quiet_before=2.0):
    """A microphone file (SDL_DISKAUDIOFILEIN): `quiet_before` s of silence,
    then `text` spoken by espeak-ng. After its end the microphone hears
    silence."""
    path = os.path.join(work, "mic.raw")
    with open(path, "wb") as out:
        out.write(silence(quiet_before) + spoken(text, work))
    return path


RECOGNIZE_PATH = "/v1/speech:recognize"


def recognition_routes(text="幾點", delay_s=0):
    """Routes of a Cloud Speech-to-Text v1 service that hears `text` in
    everything and answers `delay_s` seconds after each request."""
    answer = {"results": [{"alternatives": [{"transcript": text, "confidence": 0.9}]}]}
    return {RECOGNIZE_PATH: {"headers": {"Content-Type": "application/json"},
                             "body": json.dumps(answer, ensure_ascii=False), "delay_s": delay_s}}


def recognition_peer(text="幾點"):
    """A Cloud Speech-to-Text v1 service that hears `text` in everything."""
    return Peer(recognition_routes(text))


def recognition_toml(peer):
    """meru.toml lines that send recognition to `peer`."""
    return recognizer.settings(peer.url(RECOGNIZE_PATH), peer.ca_file)


# The timed capture's console lines when it hears "幾點" (calibration,
# prompt, echo, copy), and the time the phrase then announces.
HEARD = ["正在調整環境噪音...", "請開始說話，將錄製 10 秒...", "辨識結果：幾點", "已複製到剪貼簿: 幾點"]
TIME = re.compile(r"^(上午|下午|晚上)\d{1,2}點\d{2}分$")


class Hearing:
    """What the timed capture needs: a recognition service that hears
    `answer` in everything, and a key working directory (key_workdir) whose
    settings send recognition there and whose microphone says `said` (the
    answer unless given) after 2 s of silence. The service ends with `test`."""

    def __init__(self, test, answer="幾點", said=None):
        self.test = test
        self.service = recognition_peer(answer)
        test.addCleanup(self.service.close)
        self.work = key_workdir(recognition_toml(self.service))
        self.mic = mic_phrase(answer if said is None else said, self.work)

    def start(self):
        """MERU in the working directory, listening to the microphone; it is
        killed when the test ends."""
        m = Meru(self.work, mic_input=self.mic)
        self.test.addCleanup(m.kill)
        return m


def clipboard_text():
    """The CLIPBOARD selection's text, asked as another X client would."""
    r = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                       timeout=20)
    return r.stdout.decode("utf-8", "replace") if r.returncode == 0 else None


def assert_pasted(test, keys, text):
    """The text was copied and pasted: Ctrl+V reached the X server and
    another client reads `text` from the clipboard."""
    test.assertTrue(keys.wait_down("Control_L"), keys.events)
    test.assertTrue(keys.wait_down("v"), keys.events)
    test.assertEqual(clipboard_text(), text)
