"""A real whisper model hearing Mandarin on the real binary: hands-free
listening (wake) reads SDL's disk microphone, which plays utterances of the
voice corpus (tests/tools/voice_corpus.py: gcin-voice's human syllables and
espeak-ng). The wake phrase wakes MERU, spoken commands run their rows, and
a sentence that is no command and a television talking run nothing.

The model is MERU_TEST_MODEL_DIR/ggml-NAME.bin (tests/real_models_setup.sh
puts it there); without it the test is skipped with one line saying why,
except in CI (real_models.require)."""
import os
import re
import subprocess
import sys
import tomllib
import unittest

import real_models
from meru_e2e import SOURCE_DIR, Meru, make_workdir

sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "tools"))
import voice_corpus as corpus  # noqa: E402

# The smallest model that hears these utterances right (bench/voice_accuracy.py).
MODEL = "base"
# (text, voice): gcin speaker and tempo, or espeak-ng speed and pitch.
WAKE = ("電腦醒來", ("gcin", "3", 1.1))
COMMANDS = [("四大特點", ("gcin", "3", 1.0)), ("系統空間", ("gcin", "3", 1.0))]
NEGATIVE = ("我們明天要去看爺爺奶奶", ("espeak", 175, 50))
TV_SECONDS = 8
ROW_RE = re.compile(r"第(\d+)列")


def model_file():
    return os.path.realpath(os.path.join(real_models.MODEL_DIR, f"ggml-{MODEL}.bin"))


def said(text, voice):
    if voice[0] == "gcin":
        return corpus.gcin_phrase(text, voice[1], voice[2])
    return corpus.espeak_phrase(text, voice[1], voice[2])


def raw_samples(wav, work, name):
    """The WAV file as raw samples, SDL's disk microphone's format."""
    out = os.path.join(work, name + ".raw")
    subprocess.run(["sox", wav, "-t", "raw", out], check=True)
    with open(out, "rb") as f:
        return f.read()


def silence(seconds):
    return b"\0\0" * int(seconds * corpus.RATE)


def marked_rows():
    """The built-in phrase rows again, each logging its own number instead
    of acting: every row that runs says so."""
    with open(os.path.join(SOURCE_DIR, "commands", "default_commands.toml"), "rb") as f:
        rows = tomllib.load(f)["phrase"]
    out = []
    for i, row in enumerate(rows):
        phrases = ", ".join('"%s"' % p for p in row["phrases"])
        out.append('[[phrase]]\nphrases = [%s]\nsteps = ["log 第%d列"]\n' % (phrases, i))
    return "\n".join(out)


def row_of(text):
    return next(i for i, phrases in corpus.default_commands() if text in phrases)


class RealVoice(unittest.TestCase):
    def test_the_wake_phrase_wakes_commands_run_their_rows_and_talk_runs_nothing(self):
        model = model_file()
        work = make_workdir(toml='[recognition]\nservice = "local"\nmatch = "near"\n'
                                 'model_file = "%s"\nthreads = 2\n'
                                 '[listening]\nmode = "wake"\n' % model)
        with open(os.path.join(work, "commands.toml"), "w", encoding="utf-8") as f:
            f.write(marked_rows())
        # The last command comes after the negative sentence and the
        # television: recognition takes utterances in order, so once its row
        # has run everything before it has been heard.
        first, last = COMMANDS
        mic = silence(1.5) + raw_samples(said(*WAKE), work, "wake") + silence(2.5)
        mic += raw_samples(said(*first), work, "first") + silence(2.5)
        mic += raw_samples(said(*NEGATIVE), work, "negative") + silence(2.5)
        mic += raw_samples(corpus.television(TV_SECONDS), work, "tv") + silence(2.5)
        mic += raw_samples(said(*last), work, "last") + silence(3.0)
        path = os.path.join(work, "mic.raw")
        with open(path, "wb") as f:
            f.write(mic)
        m = Meru(work, mic_input=path)
        self.addCleanup(m.kill)
        asleep = m.wait_line("聆聽：休眠", timeout=30)
        woke = m.wait_line("聆聽：醒著", start=asleep, timeout=30)
        m.wait_line("第%d列" % row_of(first[0]), start=woke, timeout=30)
        m.wait_line("第%d列" % row_of(last[0]), start=woke, timeout=60)
        ran = [int(ROW_RE.fullmatch(l).group(1)) for l in m.lines if ROW_RE.fullmatch(l)]
        self.assertEqual(ran, [row_of(first[0]), row_of(last[0])], m.lines)
        self.assertEqual(m.lines.count("聆聽：醒著"), 1, m.lines)
        m.close_window()
        self.assertEqual(m.wait_exit(), 0)


if __name__ == "__main__":
    real_models.require()
    unittest.main(verbosity=2)
