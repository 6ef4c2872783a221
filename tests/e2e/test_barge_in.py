"""Talking over MERU end to end: the real binary plays into a room
(tests/tools/room) that hands its sound back to the microphone, its
recognition service is the tests' HTTPS peer, and what MERU's own voice
sends there is counted. Its echo is cancelled, not shut out: the user's
phrase over a long answer stops the answer and runs; MERU's voice alone,
the chime and tones stop nothing and reach no recogniser."""
import base64
import json
import math
import os
import shutil
import time
import unittest

import meru_e2e_recognizer as recognizer
from meru_e2e import Meru, make_workdir
from meru_e2e_audio import MIC_RATE, samples
from meru_e2e_room import Room

# A long answer: espeak-ng reads it for about ten seconds.
LONG = ("好的，這是一段很長的回答，用來試試看在電腦說話的時候打斷它。"
        "今天天氣很好，我們一起去公園散步，看看花草樹木，聽聽鳥叫的聲音。")
COMMANDS = ('[[phrase]]\nphrases = ["念新聞"]\nsteps = ["say %s"]\n'
            '[[phrase]]\nphrases = ["念兩次"]\nsteps = ["chime", "pause 1", "say %s", "say %s"]\n'
            % (LONG, LONG, LONG))


def answer(text):
    body = '{"results": [{"alternatives": [{"transcript": "%s"}]}]}' % text
    return {"status": 200, "body": body,
            "headers": {"Content-Type": "application/json; charset=utf-8"}}


def request_audio(request):
    return samples(base64.b64decode(json.loads(request["body"])["audio"]["content"]))


def envelope(pcm_samples, n=160):
    """10 ms RMS envelope."""
    return [math.sqrt(sum(v * v for v in pcm_samples[i:i + n]) / n)
            for i in range(0, len(pcm_samples) - n + 1, n)]


def loudest_db(pcm_samples):
    """The level of the loudest half second, in dB."""
    env = envelope(pcm_samples)
    n = 50
    return max(10 * math.log10(sum(v * v for v in env[i:i + n]) / n + 1)
               for i in range(0, max(1, len(env) - n + 1)))


def best_match(audio, phrase):
    """How well `phrase` shows in `audio` (both 16 kHz): the highest
    correlation of their loudness envelopes over every placement that holds
    the phrase's beginning and at least three quarters of it (the detector
    may end an utterance in the phrase's fading last syllable)."""
    a, p = envelope(audio), envelope(samples(phrase))
    best = 0.0
    for off in range(0, len(a) - len(p) * 3 // 4 + 1):
        n = min(len(p), len(a) - off)
        seg, ref = a[off:off + n], p[:n]
        sm, rm = sum(seg) / n, sum(ref) / n
        sc, rc = [v - sm for v in seg], [v - rm for v in ref]
        sn = math.sqrt(sum(v * v for v in sc)) or 1
        rn = math.sqrt(sum(v * v for v in rc)) or 1
        best = max(best, sum(x * y for x, y in zip(sc, rc)) / (sn * rn))
    return best


class BargeIn(recognizer.ServicePerClass, unittest.TestCase):
    runs = 0

    def start(self, heard, phrases, barge_in=True, **room):
        # A route of each run's own: the peer answers each route's requests in turn.
        BargeIn.runs += 1
        route = "/google/run%d/v1/speech:recognize" % BargeIn.runs
        self.peer.set_routes({route: {"sequence": [answer(t) for t in heard]}})
        toml = recognizer.settings(self.peer.url(route), self.peer.ca_file, key="e2e-key-bi",
                                   timeout_s=10)
        toml += '[listening]\nmode = "always"\nbarge_in = %s\n' % ("true" if barge_in else "false")
        work = make_workdir(toml=toml)
        self.addCleanup(shutil.rmtree, work, True)
        with open(os.path.join(work, "commands.toml"), "w", encoding="utf-8") as f:
            f.write(COMMANDS)
        self.before = len(self.peer.requests())
        r = Room(work, phrases, **room)
        self.addCleanup(r.close)
        m = Meru(work, env=r.env(), mic_input=r.mic)
        self.addCleanup(m.kill)
        m.wait_line("聆聽：醒著")
        return m, r

    def requests(self):
        return self.peer.requests()[self.before:]

    def wait_requests(self, n, timeout=60):
        deadline = time.monotonic() + timeout
        while len(self.requests()) < n and time.monotonic() < deadline:
            time.sleep(0.1)
        return self.requests()

    def test_talking_over_a_long_answer_stops_it_and_runs_what_was_said(self):
        for name, room in [("RT60 0.25 s", {}),
                           ("150 ms more latency, 100 ppm drift",
                            {"latency": 0.15, "drift": 100})]:
            with self.subTest(name):
                m, r = self.start(["念新聞", "電腦休息", "unexpected"],
                                  [("念新聞", "@3"), ("電腦休息", "+2")], **room)
                self.wait_requests(1)
                spoke = r.phrase_at(1)
                m.wait_line("聆聽：休眠", timeout=30)
                time.sleep(1)
                # The answer stops soon after the user begins, not seconds later (what
                # plays after it is the sleep notes, 0.2 s).
                self.assertLess(r.sound_seconds(spoke + 0.6, spoke + 6), 0.5, name)
                got = self.requests()
                self.assertEqual(len(got), 2, [recognizer.describe(g) for g in got])
                # The phrase reached the recogniser, its start too, at its own
                # level: the canceller took MERU away, not the user.
                heard = request_audio(got[1])
                self.assertGreater(best_match(heard, r.phrases[1]), 0.5)
                self.assertLess(abs(loudest_db(heard) - loudest_db(samples(r.phrases[1]))), 6)
                m.kill()
                r.close()

    def test_with_barge_in_off_the_answer_plays_on_and_the_phrase_is_not_heard(self):
        m, r = self.start(["念新聞", "電腦休息"], [("念新聞", "@3"), ("電腦休息", "+2")],
                          barge_in=False)
        self.wait_requests(1)
        spoke = r.phrase_at(1)
        time.sleep(8)
        # The microphone hears nothing while MERU speaks, as before.
        self.assertGreater(r.sound_seconds(spoke + 0.6, spoke + 3), 1.5)
        self.assertEqual(len(self.requests()), 1)
        self.assertNotIn("聆聽：休眠", m.lines)

    def test_merus_voice_and_chime_alone_stop_nothing_and_are_not_sent(self):
        # The chime, then two long answers, nobody talking over them: in a
        # reverberant room with more latency and drifting clocks, and with
        # no room at all between clocks as far apart as SDL's disk devices'.
        for name, room in [("RT60 0.6 s, 150 ms, 100 ppm",
                            {"rt60": 0.6, "latency": 0.15, "drift": 100}),
                           ("bare, 2500 ppm", {"rt60": 0, "drift": 2500})]:
            with self.subTest(name):
                m, r = self.start(["念兩次", "unexpected"], [("念兩次", "@3")], **room)
                self.wait_requests(1)
                deadline = time.monotonic() + 60
                start = len(m.lines)
                while time.monotonic() < deadline and r.sound_seconds(4) < 12:
                    time.sleep(0.5)
                time.sleep(3)
                # Both answers played to their end.
                self.assertGreater(r.sound_seconds(4), 12, r.events)
                self.assertEqual(len(self.requests()), 1,
                                 [recognizer.describe(g) for g in self.requests()])
                self.assertNotIn("聆聽：休眠", m.lines[start:])
                m.kill()
                r.close()

if __name__ == "__main__":
    unittest.main()
