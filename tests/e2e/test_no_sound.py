"""MERU without a sound output: SDL's disk driver told to write where it
cannot. The window, its keys, the
remote and recognition work; one line and the 說話 row say why there is no
sound; spoken sentences are logged instead of heard; the device is tried
again quietly and taken when it comes, and lost and taken again while MERU
runs."""
import os
import time
import unittest

from meru_e2e import Meru, Receiver, make_workdir, screenshot
from meru_e2e_keys import TIME, Hearing, loud_seconds, speaker_size
from test_status_area import Row

MISSING = "⚠️ 沒有聲音輸出（"
BACK = "🔊 聲音輸出接上了"
MUTED = "🔇 "


def prefixed(m, prefix, start=0):
    return [line for line in m.lines[start:] if line.startswith(prefix)]


class NoSoundOutput(unittest.TestCase):
    def start(self, hearing, env):
        m = Meru(hearing.work, env=env, mic_input=hearing.mic)
        self.addCleanup(m.kill)
        m.wait_ready()
        return m

    def heard_soon(self, m, before):
        """The speaker plays the next half second of sound after byte `before`."""
        deadline = time.monotonic() + 30
        while loud_seconds(m, before) < 0.5 and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertGreater(loud_seconds(m, before), 0.5, "nothing was heard")

    def wait_prefixed(self, m, prefix, start=0, timeout=30, count=1):
        deadline = time.monotonic() + timeout
        while len(prefixed(m, prefix, start)) < count and time.monotonic() < deadline:
            time.sleep(0.05)
        found = prefixed(m, prefix, start)
        self.assertGreaterEqual(len(found), count, "no line %r after %d: %r"
                                % (prefix, start, m.lines[start:]))
        return found[count - 1]

    def wait_row(self, m, row, timeout=10):
        deadline = time.monotonic() + timeout
        while not row.shown_in(screenshot(m.window())):
            self.assertLess(time.monotonic(), deadline, "the row never showed %r" % row.text)
            time.sleep(0.1)

    def works_silently(self, m, sim):
        """Keys, the remote and a capture each run their command, whose
        sentences are logged, and nothing reaches the speaker."""
        start = len(m.lines)
        m.press("t")
        said = self.wait_prefixed(m, MUTED, start)
        self.assertRegex(said[len(MUTED):], TIME)
        start = len(m.lines)
        sim.send("G00")
        self.assertRegex(self.wait_prefixed(m, MUTED, start)[len(MUTED):], TIME)
        start = len(m.lines)
        m.press("space")
        m.wait_line("辨識結果：幾點", start=start, timeout=40)
        self.assertEqual(self.wait_prefixed(m, MUTED, start), MUTED + "幾點")

    def test_no_device_then_one_comes(self):
        cases = [
            # name, environment, what makes the device come (None: it never does)
            ("the speaker file's folder is missing",
             lambda work: {"SDL_DISKAUDIOFILE": os.path.join(work, "gone", "speaker.raw")},
             lambda work: os.mkdir(os.path.join(work, "gone"))),
            ("the speaker file is a folder", lambda work: {"SDL_DISKAUDIOFILE": work}, None),
        ]
        for name, env, arrive in cases:
            with self.subTest(name):
                hearing = Hearing(self)
                sim = Receiver(self, hearing.work, "wait ver")
                m = self.start(hearing, env(hearing.work))
                m.wait_line("linking...")
                line = self.wait_prefixed(m, MISSING)
                self.assertTrue(line.endswith("）：說的話只寫在這裡，每 3 秒再試一次"), line)
                why = line[len(MISSING):line.rindex("）：")]
                self.wait_row(m, Row("speaking", "說話：沒有聲音輸出（%s）" % why, fit=True))
                self.works_silently(m, sim)
                if arrive is None:
                    time.sleep(4)  # past a retry, which says nothing
                    self.assertEqual(len(prefixed(m, MISSING)), 1, m.lines)
                    self.assertEqual(prefixed(m, BACK), [], m.lines)
                else:
                    arrive(hearing.work)
                    m.wait_line(BACK, timeout=15)
                    self.assertEqual(len(prefixed(m, MISSING)), 1, "the retries spoke: %r" % m.lines)
                    self.wait_row(m, Row("speaking", "說話：—"))
                    m.audio_out = os.path.join(hearing.work, "gone", "speaker.raw")
                    before = speaker_size(m)
                    start = len(m.lines)
                    m.press("t")
                    self.heard_soon(m, before)
                    self.assertEqual(prefixed(m, MUTED, start), [])
                m.press("Escape")
                self.assertEqual(m.wait_exit(), 0)

    def test_a_device_that_goes_away_is_taken_again_when_it_comes_back(self):
        # The speaker file is a link to a device that takes no bytes: SDL
        # opens it, its first write fails and SDL says the device went away.
        # Each retry opens it and loses it again, until the link names a
        # file once more.
        hearing = Hearing(self)
        link = os.path.join(hearing.work, "speaker-link")
        os.symlink("/dev/full", link)
        m = self.start(hearing, {"SDL_DISKAUDIOFILE": link})
        line = self.wait_prefixed(m, MISSING)
        self.assertIn("輸出裝置不見了", line)
        self.wait_row(m, Row("speaking", "說話：沒有聲音輸出（輸出裝置不見了）"))
        start = len(m.lines)
        m.press("t")
        self.assertRegex(self.wait_prefixed(m, MUTED, start)[len(MUTED):], TIME)
        os.remove(link)
        os.symlink("speaker.raw", link)
        start = len(m.lines)
        # A retry that had opened /dev/full just before may still lose it.
        while True:
            at = m.wait_line(BACK, start=start, timeout=30)
            time.sleep(1)
            if not prefixed(m, MISSING, at):
                break
            start = at + 1
        self.wait_row(m, Row("speaking", "說話：—"))
        before = speaker_size(m)
        m.press("t")
        self.heard_soon(m, before)
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)

    def test_the_speaker_setting_names_a_device_or_falls_back_to_the_default(self):
        # SDL's disk driver lists one playback device by this name.
        listed = "System audio output device"
        cases = [
            ("a listed device", listed, None),
            ("a name SDL does not list", "Headset 7",
             "⚠️ audio.speaker：沒有叫「Headset 7」的輸出裝置，用預設的裝置"),
        ]
        for name, speaker, line in cases:
            with self.subTest(name):
                work = make_workdir(toml='[audio]\nspeaker = "%s"\n' % speaker)
                m = Meru(work)
                self.addCleanup(m.kill)
                m.wait_ready()
                warned = prefixed(m, "⚠️ audio.speaker")
                self.assertEqual(warned, [line] if line else [], m.lines)
                before = speaker_size(m)
                m.press("t")
                self.heard_soon(m, before)
                m.press("Escape")
                self.assertEqual(m.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
