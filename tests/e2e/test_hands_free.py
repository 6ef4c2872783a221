"""Hands-free listening end to end: the real binary listens to SDL's disk
microphone all the time, its recognition service is the tests' HTTPS peer
(answering each request in turn from a list), and what it heard runs rows,
wakes it or is nothing. Requests are counted: noise, silence and MERU's own
voice must never reach the service."""
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

import meru_e2e_recognizer as recognizer
from meru_e2e import TOOLS, Meru, make_workdir
from meru_e2e_audio import MIC_RATE, silence, spoken

# MERU's answer in the tests, long enough that the room hands part of it back
# while it still plays.
LONG_ANSWER = "好的，這是一句很長的回答，麥克風聽得到它，可是不會把它當成指令。"
TIME_RE = re.compile(r"(上午|中午|下午|晚上)\d+點\d\d分")


def answer(text):
    body = '{"results": [{"alternatives": [{"transcript": "%s"}]}]}' % text
    return {"status": 200, "body": body,
            "headers": {"Content-Type": "application/json; charset=utf-8"}}


def white_noise(seconds, level=600):
    """Quiet white noise (a fan), made by sox, repeatable."""
    out = subprocess.run(["sox", "-R", "-q", "-n", "-r", str(MIC_RATE), "-c", "1", "-b", "16",
                          "-e", "signed-integer", "-t", "raw", "-", "synth", str(seconds),
                          "whitenoise", "vol", str(level / 32768)],
                         check=True, capture_output=True)
    return out.stdout


class HandsFree(recognizer.ServicePerClass, unittest.TestCase):
    def start(self, mic, heard, mode="wake", commands=None):
        """MERU listening to `mic`, its service answering `heard` in turn."""
        # A route of the test's own: the peer counts each route's requests.
        route = "/google/%s/v1/speech:recognize" % self.id().rsplit(".", 1)[-1]
        self.peer.set_routes({route: {"sequence": [answer(t) for t in heard]}})
        toml = recognizer.settings(self.peer.url(route), self.peer.ca_file, key="e2e-key-hf",
                                   timeout_s=10)
        toml += '[listening]\nmode = "%s"\n' % mode
        work = make_workdir(toml=toml)
        self.addCleanup(shutil.rmtree, work, True)
        if commands:
            with open(os.path.join(work, "commands.toml"), "w", encoding="utf-8") as f:
                f.write(commands)
        path = os.path.join(work, "mic.raw")
        with open(path, "wb") as f:
            f.write(mic(work))
        self.before = len(self.peer.requests())
        m = Meru(work, mic_input=path)
        self.addCleanup(m.kill)
        return m

    def requests(self):
        return self.peer.requests()[self.before:]

    def test_wake_then_command_runs_it_once_and_its_answer_is_not_heard(self):
        answer_text = LONG_ANSWER
        commands = ('[[phrase]]\nphrases = ["幾點"]\nsteps = ["tell_time", "say %s"]\n'
                    % answer_text)

        def mic(work):
            # Noise, the wake phrase, the command, and MERU's own answer as
            # the room hands it back while it plays.
            return (silence(1.0) + white_noise(2.0) + silence(1.0) + spoken("電腦醒來", work) +
                    silence(1.5) + spoken("幾點", work) + silence(2.5) +
                    spoken(answer_text[:12], work) + silence(5.0))

        m = self.start(mic, ["電腦醒來", "幾點", "unexpected"], commands=commands)
        asleep = m.wait_line("聆聽：休眠")
        woke = m.wait_line("聆聽：醒著", start=asleep, timeout=30)
        deadline = time.monotonic() + 30
        while not any(TIME_RE.fullmatch(l) for l in m.lines[woke:]) and time.monotonic() < deadline:
            time.sleep(0.1)
        # The rest of the microphone's file: the echo and the quiet after it.
        time.sleep(9)
        self.assertEqual(sum(1 for l in m.lines if TIME_RE.fullmatch(l)), 1, m.lines)
        got = [recognizer.describe(r) for r in self.requests()]
        self.assertEqual(len(got), 2, got)  # the wake phrase and the command, nothing else
        for r in got:
            self.assertEqual((r["language"], r["key"], r["rate"]), ("zh-TW", "e2e-key-hf", 16000))
            self.assertLess(r["samples"] / MIC_RATE, 3.0, r)
        self.assertNotIn("unexpected", " ".join(m.lines))

    def test_a_command_without_the_wake_phrase_runs_nothing(self):
        m = self.start(lambda work: silence(1.0) + spoken("幾點", work) + silence(4.0), ["幾點"])
        m.wait_line("聆聽：休眠")
        deadline = time.monotonic() + 20
        while not self.requests() and time.monotonic() < deadline:
            time.sleep(0.1)
        time.sleep(2)
        self.assertEqual(len(self.requests()), 1)
        self.assertFalse(any(TIME_RE.fullmatch(l) or l == "聆聽：醒著" for l in m.lines), m.lines)

    def test_asleep_the_level_shows_and_a_text_heard_shows_a_moment_off_the_console(self):
        from meru_e2e import screenshot
        from test_status_area import Row, bar_width

        m = self.start(lambda work: (silence(1.0) + white_noise(3.0) + silence(1.0) +
                                     spoken("幾點", work) + silence(10.0)), ["幾點"])
        m.wait_line("聆聽：休眠")
        heard = Row("heard", "聽到：（休眠中）幾點")
        widths, deadline = [], time.monotonic() + 30
        while True:
            shot = screenshot(m.window())
            widths.append(bar_width(shot))
            if heard.shown_in(shot):
                shown = time.monotonic()
                break
            self.assertLess(time.monotonic(), deadline, "the row never showed %r" % heard.text)
        self.assertGreater(max(widths), 0, "no level bar while asleep")
        # A few seconds later the row is as before, and the console never
        # named the text.
        before = Row("heard", "聽到：—")
        while not before.shown_in(screenshot(m.window())):
            self.assertLess(time.monotonic() - shown, 10, "the text stayed in the row")
            time.sleep(0.2)
        self.assertGreater(time.monotonic() - shown, 2)
        self.assertFalse(any("幾點" in line for line in m.lines), m.lines)
        self.assertEqual(len(self.requests()), 1)

    def test_a_capture_takes_the_microphone_over_and_gives_it_back(self):
        def mic(work):
            # The second command comes once MERU's echo of the first (幾點) is
            # no longer recent: within a few seconds it would count as its own.
            return (silence(4.0) + spoken("幾點", work) + silence(11.0) + spoken("幾點", work) +
                    silence(3.0))

        m = self.start(mic, ["幾點"], mode="always")
        m.wait_line("聆聽：醒著")
        m.wait_ready()
        start = len(m.lines)
        m.press("space")
        # The capture hears the first command, the listener (listening again
        # after the capture) the second; neither is heard twice.
        m.wait_line("辨識結果：幾點", start=start, timeout=30)
        deadline = time.monotonic() + 30
        while (sum(1 for l in m.lines[start:] if TIME_RE.fullmatch(l)) < 2 and
               time.monotonic() < deadline):
            time.sleep(0.1)
        time.sleep(3)
        self.assertEqual(sum(1 for l in m.lines[start:] if TIME_RE.fullmatch(l)), 2, m.lines)
        self.assertEqual(len(self.requests()), 2)

    def test_a_quiet_room_sends_nothing(self):
        m = self.start(lambda work: silence(2.0) + white_noise(6.0, level=2000) + silence(2.0),
                       ["幾點"], mode="always")
        m.wait_line("聆聽：醒著")
        time.sleep(11)
        self.assertEqual(self.requests(), [])
        m.close_window()
        self.assertEqual(m.wait_exit(), 0)


    def test_with_the_local_recogniser_a_command_runs_once_and_the_answer_is_not_heard(self):
        # The generated model says 幾點 whatever it hears, so anything that
        # reached it, noise or MERU's own answer, would tell the time again.
        work = make_workdir(toml='[recognition]\nservice = "local"\n[listening]\nmode = "always"\n')
        self.addCleanup(shutil.rmtree, work, True)
        with open(os.path.join(work, "commands.toml"), "w", encoding="utf-8") as f:
            f.write('[[phrase]]\nphrases = ["幾點"]\nsteps = ["tell_time", "say %s"]\n'
                    % (LONG_ANSWER + LONG_ANSWER))
        model = os.path.join(work, "data", "meru", "ggml-base.bin")
        os.makedirs(os.path.dirname(model))
        subprocess.run([os.path.join(TOOLS, "make_whisper_model"), model, "answer", "幾點"],
                       check=True)
        path = os.path.join(work, "mic.raw")
        with open(path, "wb") as f:
            f.write(silence(1.0) + white_noise(2.0, level=1500) + silence(1.0) +
                    spoken("幾點", work) + silence(2.5) + spoken(LONG_ANSWER, work) +
                    silence(4.0))
        m = Meru(work, mic_input=path)
        self.addCleanup(m.kill)
        m.wait_line("聆聽：醒著")
        deadline = time.monotonic() + 30
        while not any(TIME_RE.fullmatch(l) for l in m.lines) and time.monotonic() < deadline:
            time.sleep(0.1)
        time.sleep(12)
        self.assertEqual(sum(1 for l in m.lines if TIME_RE.fullmatch(l)), 1, m.lines)


if __name__ == "__main__":
    unittest.main()
