"""Real whisper models for the end-to-end tests named test_real_*.py, and
real Mandarin speech to give them.

The models are OpenAI's Whisper checkpoints from the model hub, converted to
whisper.cpp's format (tools/get-test-model.sh); tests/real_models_setup.sh
links them into MERU_TEST_MODEL_DIR before these tests run: ggml-NAME.bin
per model the suite gets (CMake's MERU_TEST_MODELS) and whisper.cpp's own
whisper-cli. Where the hub cannot be reached that folder holds `unavailable`
instead, one line saying why, and each such test skips with that line
(status 77, which CTest shows as skipped). In CI (CI=true) nothing skips.

The speech is Debian's gcin-voice: Taiwan Mandarin syllables recorded one
by one, joined here with sox. Speaker 3's syllables, joined without gaps,
are what the converted tiny and base models both transcribe word for word.
"""
import os
import subprocess
import sys

MODEL_DIR = os.environ.get("MERU_TEST_MODEL_DIR", "")
SKIPPED = 77
SYLLABLES = "/usr/share/gcin-voice/ogg"
RATE = 16000

# Phrases in speaker 3's syllables (zhuyin and tone, no digit for the first;
# third-tone sandhi written out: 幾 before 點 is said in the second tone).
PHRASES = {
    "現在幾點": ["ㄒㄧㄢ4", "ㄗㄞ4", "ㄐㄧ2", "ㄉㄧㄢ3"],
    "今天天氣": ["ㄐㄧㄣ", "ㄊㄧㄢ", "ㄊㄧㄢ", "ㄑㄧ4"],
    "對發票": ["ㄉㄨㄟ4", "ㄈㄚ", "ㄆㄧㄠ4"],
}


def require():
    """Ends the test program with one line and status 77 when the models are
    not to be had here; in CI that is a failure (status 1)."""
    if not MODEL_DIR:
        why = "MERU_TEST_MODEL_DIR is not set (CTest sets it after tests/real_models_setup.sh)"
    elif os.path.exists(os.path.join(MODEL_DIR, "unavailable")):
        with open(os.path.join(MODEL_DIR, "unavailable"), encoding="utf-8") as f:
            why = f.read().strip()
    else:
        return
    if os.environ.get("CI") == "true":
        print("real-model tests need the real models in CI: " + why)
        sys.exit(1)
    print("skipped, no real models here: " + why)
    sys.exit(SKIPPED)


def models():
    """The names of the models in MERU_TEST_MODEL_DIR, smallest first."""
    order = ["tiny", "base", "small", "base-q5_1"]
    have = [n for n in order if os.path.exists(model(n))]
    if not have:
        raise AssertionError("no ggml-*.bin in " + MODEL_DIR)
    return have


def model(name):
    return os.path.join(MODEL_DIR, "ggml-%s.bin" % name)


def whisper_cli():
    return os.path.join(MODEL_DIR, "whisper-cli")


def phrase_audio(text, work, pad_s=0.3):
    """`text` (a key of PHRASES) joined from speaker 3's syllables with
    `pad_s` of silence either side: (path of a 16 kHz mono S16 WAV file,
    its samples as raw bytes)."""
    wav = os.path.join(work, "phrase.wav")
    files = [os.path.join(SYLLABLES, s, "3.ogg") for s in PHRASES[text]]
    subprocess.run(["sox", *files, "-r", str(RATE), "-c", "1", "-b", "16", "-e", "signed-integer",
                    wav, "pad", str(pad_s), str(pad_s)], check=True)
    with open(wav, "rb") as f:
        data = f.read()
    # sox writes a plain 44-byte header for this format.
    assert data[36:40] == b"data", "unexpected WAV header from sox"
    return wav, data[44:]
