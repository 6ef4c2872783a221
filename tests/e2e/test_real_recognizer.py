"""The converted real models (tools/get-test-model.sh) against whisper.cpp's
own command-line recogniser: on the same recorded Mandarin, whisper-cli and
the local recogniser (tests/tools/recognize_file) write the same text, and
that text is what was said. A converter that put a weight in the wrong
place, mangled the vocabulary's bytes or the mel filters would make both
write something else; a recogniser that set whisper.cpp up differently
from what it says (its prompt, the shortened audio context, greedy
decoding without the temperature fall-back, non-speech tokens suppressed)
would make the two differ.

whisper-cli is run with the recogniser's settings, which are not its
defaults: beam search of 5 and the fall-back to higher temperatures, the
full 30 s window and no prompt."""
import os
import shutil
import subprocess
import tempfile
import unittest

import real_models
from meru_e2e import TOOLS


def recognize_file(model, raw_path):
    out = subprocess.run([os.path.join(TOOLS, "recognize_file"), model, raw_path, "4"],
                         capture_output=True, encoding="utf-8", errors="replace", timeout=120)
    if out.returncode != 0:
        raise AssertionError("recognize_file failed: " + out.stderr)
    fields = dict(line.split(": ", 1) for line in out.stdout.splitlines() if ": " in line)
    for key in ("raw", "heard"):
        fields.setdefault(key, "")
    return fields


def whisper_cli(model, wav, settings):
    out = subprocess.run(
        [real_models.whisper_cli(), "-m", model, "-f", wav, "-l", "zh", "-t", "4", "-np", "-nt",
         "-bs", "1", "-nf", "-sns", "-ac", settings["audio_ctx"], "--prompt", settings["prompt"]],
        capture_output=True, encoding="utf-8", errors="replace", timeout=120)
    if out.returncode != 0:
        raise AssertionError("whisper-cli failed: " + out.stderr[-2000:])
    return out.stdout.strip()


class RealRecognizer(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="meru-real-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def test_whisper_cli_and_the_local_recogniser_write_what_was_said(self):
        for text in real_models.PHRASES:
            wav, pcm = real_models.phrase_audio(text, self.work)
            raw = os.path.join(self.work, "phrase.raw")
            with open(raw, "wb") as f:
                f.write(pcm)
            for name in real_models.models():
                with self.subTest(model=name, said=text):
                    ours = recognize_file(real_models.model(name), raw)
                    theirs = whisper_cli(real_models.model(name), wav, ours)
                    self.assertEqual(theirs, ours["raw"].strip(), ours)
                    self.assertEqual(ours["heard"].rstrip("。"), text, ours)


if __name__ == "__main__":
    real_models.require()
    unittest.main(verbosity=2)
