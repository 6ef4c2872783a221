"""A Mandarin voice corpus made from packages at run time, for the voice
accuracy bench and the real-model end-to-end test. Nothing it makes is
committed: audio goes to a cache outside the tree (~/.cache/meru/voice-corpus,
or $MERU_VOICE_CORPUS_DIR), keyed by everything that shapes it, so a second
run reads what the first one wrote.

Voices:
  gcin   human Taiwan Mandarin syllables from Debian's gcin-voice, two speakers
         (ogg/<zhuyin><tone>/3.ogg and 5.ogg), joined with sox into phrases:
         tone sandhi applied, tempo changed, short gaps between syllables. A
         repeatable floor, not natural speech.
  espeak espeak-ng's Mandarin voice at several speeds and pitches.
Rooms: clean, reverberant, and white, brown and babble noise and a talking
television, each at 20, 10 and 5 dB SNR.

Every utterance is a 16 kHz mono S16 WAV file: a second of the room, the
speech, a second and a half of the room (the voice detector needs the room
before and the hang-over after).
"""
import bz2
import hashlib
import os
import random
import subprocess
import sys
import tomllib
import unicodedata
import wave


HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "cmake"))
import make_readings  # noqa: E402  (the readings MERU's matcher is built from)

RATE = 16000
GCIN_DIR = "/usr/share/gcin-voice/ogg"
GCIN_SPEAKERS = ("3", "5")
UNIHAN = "/usr/share/unicode/Unihan_Readings.txt.bz2"
LUNA = "/usr/share/rime-data/luna_pinyin.dict.yaml"
ESPEAK_VOICE = "cmn-latn-pinyin"  # espeak-ng's cmn voice reads characters as English pinyin
LEAD_S, TAIL_S = 1.0, 1.5
SNRS = (20, 10, 5)
NOISES = ("white", "brown", "babble", "tv")
ROOMS = ("clean", "reverb") + tuple(f"{n}{s}" for n in NOISES for s in SNRS)
# Changing how audio is made changes this, and with it every cache key.
RECIPE = "2"


def cache_dir():
    d = os.environ.get("MERU_VOICE_CORPUS_DIR") or os.path.expanduser(
        "~/.cache/meru/voice-corpus")
    os.makedirs(d, exist_ok=True)
    return d


def key_of(*parts):
    return hashlib.sha1(("\0".join(map(str, (RECIPE,) + parts))).encode()).hexdigest()[:16]


# --- the texts ---------------------------------------------------------------

def default_commands():
    """[(row index, [phrases])] of the built-in phrase rows, in table order."""
    with open(os.path.join(ROOT, "commands", "default_commands.toml"), "rb") as f:
        table = tomllib.load(f)
    return [(i, row["phrases"]) for i, row in enumerate(table.get("phrase", []))]


WAKE_PHRASES = ["電腦醒來"]   # listening.wake_phrases' built-in value
SLEEP_PHRASES = ["電腦休息"]  # listening.sleep_phrases' built-in value


def text_list(name):
    with open(os.path.join(HERE, name), encoding="utf-8") as f:
        return [s.strip() for s in f if s.strip() and not s.startswith("#")]


def negative_sentences():
    return text_list("voice_negatives.txt")


def television_script():
    return text_list("voice_television.txt")


def is_han(text):
    return all(0x3400 <= ord(c) <= 0x9FFF or 0xF900 <= ord(c) <= 0xFAFF for c in text)


# --- readings: pinyin with tones, then zhuyin -------------------------------

TONE_MARKS = {"\u0304": 1, "\u0301": 2, "\u030c": 3, "\u0300": 4}


def numbered(pinyin):
    """'jǐ' -> ('ji', 3); a syllable without a mark has the neutral tone 5."""
    s = unicodedata.normalize("NFD", pinyin.lower()).replace("u\u0308", "v")
    tone = next((TONE_MARKS[c] for c in s if c in TONE_MARKS), 5)
    return "".join(c for c in s if not unicodedata.combining(c)), tone


_readings = None


def readings():
    """(character -> (toneless syllable, tone) as MERU reads it,
    character -> every toned reading Unihan gives, words -> toneless
    syllables where a word reads otherwise)."""
    global _readings
    if _readings is None:
        toneless = make_readings.read_unihan(UNIHAN)
        every = {}
        with bz2.open(UNIHAN, "rt", encoding="utf-8") as f:
            for line in f:
                if not line.startswith("U+"):
                    continue
                code, field, value = line.rstrip("\n").split("\t", 2)
                cp = int(code[2:], 16)
                if field == "kMandarin":
                    # Taiwan's reading (the last) first, as the matcher's table.
                    every.setdefault(cp, [])[:0] = [numbered(v) for v in reversed(value.split())]
                elif field == "kHanyuPinyin":
                    for part in value.split():
                        every.setdefault(cp, []).extend(
                            numbered(p) for p in part.split(":", 1)[1].split(","))
        words = make_readings.read_words(LUNA, toneless)
        _readings = (toneless, every, words)
    return _readings


def toned_syllables(text):
    """[(toneless pinyin, tone)] of a Han text: the syllables MERU's matcher
    reads (word readings first, longest word), each with its tone."""
    toneless, every, words = readings()
    out, at = [], 0
    while at < len(text):
        for n in range(min(make_readings.MAX_WORD, len(text) - at), 0, -1):
            piece = text[at:at + n]
            plain = words.get(piece) if n > 1 else [toneless.get(ord(piece))]
            if plain and all(plain):
                for c, s in zip(piece, plain):
                    tone = next((t for p, t in every.get(ord(c), []) if p == s), 1)
                    out.append((s, tone))
                at += n
                break
        else:
            raise ValueError(f"no reading for {text[at]!r} in {text!r}")
    return out


def sandhi(text, syllables):
    """Tones as spoken: 一 and 不 change before a fourth tone (and 一 before
    the others), and of two third tones in a row the first becomes a second."""
    tones = [t for _, t in syllables]
    for i, c in enumerate(text):
        nxt = tones[i + 1] if i + 1 < len(tones) else None
        if c == "一" and nxt is not None:
            tones[i] = 2 if nxt == 4 else 4
        elif c == "不" and nxt == 4:
            tones[i] = 2
    for i in range(len(tones) - 2, -1, -1):
        if tones[i] == 3 and tones[i + 1] == 3:
            tones[i] = 2
    return [(s, t) for (s, _), t in zip(syllables, tones)]


INITIALS = [("zh", "ㄓ"), ("ch", "ㄔ"), ("sh", "ㄕ"), ("b", "ㄅ"), ("p", "ㄆ"), ("m", "ㄇ"),
            ("f", "ㄈ"), ("d", "ㄉ"), ("t", "ㄊ"), ("n", "ㄋ"), ("l", "ㄌ"), ("g", "ㄍ"),
            ("k", "ㄎ"), ("h", "ㄏ"), ("j", "ㄐ"), ("q", "ㄑ"), ("x", "ㄒ"), ("r", "ㄖ"),
            ("z", "ㄗ"), ("c", "ㄘ"), ("s", "ㄙ")]
FINALS = {
    "a": "ㄚ", "o": "ㄛ", "e": "ㄜ", "ê": "ㄝ", "ai": "ㄞ", "ei": "ㄟ", "ao": "ㄠ", "ou": "ㄡ",
    "an": "ㄢ", "en": "ㄣ", "ang": "ㄤ", "eng": "ㄥ", "er": "ㄦ", "ong": "ㄨㄥ",
    "i": "ㄧ", "ia": "ㄧㄚ", "io": "ㄧㄛ", "ie": "ㄧㄝ", "iai": "ㄧㄞ", "iao": "ㄧㄠ",
    "iou": "ㄧㄡ", "ian": "ㄧㄢ", "in": "ㄧㄣ", "iang": "ㄧㄤ", "ing": "ㄧㄥ", "iong": "ㄩㄥ",
    "u": "ㄨ", "ua": "ㄨㄚ", "uo": "ㄨㄛ", "uai": "ㄨㄞ", "uei": "ㄨㄟ", "uan": "ㄨㄢ",
    "uen": "ㄨㄣ", "uang": "ㄨㄤ", "ueng": "ㄨㄥ",
    "v": "ㄩ", "ve": "ㄩㄝ", "van": "ㄩㄢ", "vn": "ㄩㄣ",
}


def zhuyin(pinyin):
    """Toneless pinyin (ü as v) -> zhuyin: 'ji' -> 'ㄐㄧ', 'shi' -> 'ㄕ'."""
    s = pinyin
    if s.startswith("yu"):
        s = "v" + s[2:]
    elif s.startswith("yi"):
        s = s[1:]
    elif s.startswith("y"):
        s = "i" + s[1:]
    elif s.startswith("wu"):
        s = s[1:]
    elif s.startswith("w"):
        s = "u" + s[1:]
    initial, rest = "", s
    for p, z in INITIALS:
        if s.startswith(p) and len(s) > len(p):
            initial, rest = z, s[len(p):]
            break
    if initial in ("ㄐ", "ㄑ", "ㄒ") and rest.startswith("u"):
        rest = "v" + rest[1:]
    if initial in ("ㄓ", "ㄔ", "ㄕ", "ㄖ", "ㄗ", "ㄘ", "ㄙ") and rest == "i":
        return initial  # the empty rhyme
    rest = {"iu": "iou", "ui": "uei", "un": "uen"}.get(rest, rest)
    if rest not in FINALS:
        raise ValueError(f"no zhuyin for pinyin {pinyin!r}")
    return initial + FINALS[rest]


def gcin_syllable(pinyin, tone, speaker):
    """The gcin-voice file of a syllable (a neutral tone falls back to the
    first), or None when that speaker lacks it."""
    z = zhuyin(pinyin)
    folders = {1: [z], 2: [z + "2"], 3: [z + "3"], 4: [z + "4"], 5: [z + "1", z]}[tone]
    for folder in folders:
        path = os.path.join(GCIN_DIR, folder, speaker + ".ogg")
        if os.path.exists(path):
            return path
    return None


# --- sound (sox does every step) ---------------------------------------------

def run(argv):
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


TO_16K = ["-r", str(RATE), "-c", "1", "-b", "16", "-e", "signed-integer"]
TRIM = ["silence", "1", "0.02", "0.5%", "reverse", "silence", "1", "0.02", "0.5%", "reverse"]


def rms(path):
    """The RMS amplitude of a sound file, 0 to 1."""
    out = subprocess.run(["sox", path, "-n", "stat"], check=True, capture_output=True,
                         text=True).stderr
    return float(next(l for l in out.splitlines() if l.startswith("RMS     amplitude"))
                 .split()[-1])


def seconds_of(path):
    with wave.open(path) as w:
        return w.getnframes() / w.getframerate()


def cached(name, make):
    """The cached file `name` (relative to the cache), made by make(path) once
    (written beside it and renamed, so a stopped run leaves no half file)."""
    path = os.path.join(cache_dir(), name)
    if not os.path.exists(path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        part = f"{path}.{os.getpid()}.part.wav"
        make(part)
        os.replace(part, path)
    return path


def gcin_phrase(text, speaker, tempo=1.0, gap_s=0.04):
    """`text` joined from one gcin-voice speaker's syllables; None when a
    syllable is missing for that speaker."""
    sylls = sandhi(text, toned_syllables(text))
    files = [gcin_syllable(p, t, speaker) for p, t in sylls]
    if None in files:
        return None

    def make(path):
        gap = path + ".gap.wav"
        run(["sox", "-n", "-r", "44100", "-c", "1", "-b", "16", gap, "trim", "0", str(gap_s)])
        parts = []
        for i, f in enumerate(files):
            trimmed = f"{path}.{i}.wav"
            run(["sox", f, "-b", "16", trimmed] + TRIM)
            parts += ([gap] if parts else []) + [trimmed]
        run(["sox"] + parts + TO_16K + [path, "tempo", "-s", str(tempo), "norm", "-3"])
        for p in set(parts):
            os.remove(p)

    return cached(f"speech/gcin-{key_of(text, speaker, tempo, gap_s)}.wav", make)


def espeak_phrase(text, speed=175, pitch=50, variant=""):
    def make(path):
        raw = path + ".es.wav"
        run(["espeak-ng", "-v", ESPEAK_VOICE + variant, "-s", str(speed), "-p", str(pitch),
             "-w", raw, text])
        run(["sox", raw] + TO_16K + [path] + TRIM + ["norm", "-3"])
        os.remove(raw)

    return cached(f"speech/espeak-{key_of(text, speed, pitch, variant)}.wav", make)


def talk(sentences, seed, speed=165, pitch=50, variant=""):
    """Talk on and on: the sentences in a shuffled order, as one recording."""
    order = list(sentences)
    random.Random(seed).shuffle(order)
    text = "。".join(order) + "。"

    def make(path):
        raw = path + ".es.wav"
        run(["espeak-ng", "-v", ESPEAK_VOICE + variant, "-s", str(speed), "-p", str(pitch),
             "-g", "4", "-w", raw, text])
        run(["sox", raw] + TO_16K + [path, "norm", "-3"])
        os.remove(raw)

    return cached(f"talk/{key_of(text, speed, pitch, variant)}.wav", make)


def looped(path, seconds, out):
    """`seconds` of `path`, played again from its start as often as needed."""
    times = int(seconds / seconds_of(path))
    run(["sox", path, out, "repeat", str(times), "trim", "0", str(seconds)])


def television(seconds):
    """`seconds` of a television talking (a news reader and a guest taking
    turns over the television script)."""
    script = television_script()
    half = len(script) // 2
    a = talk(script[:half], 1, speed=170, pitch=45)
    b = talk(script[half:], 2, speed=155, pitch=70, variant="+f2")

    def make(path):
        both = path + ".both.wav"
        run(["sox", a, b, both])
        looped(both, seconds, path)
        os.remove(both)

    return cached(f"noise/tv-{key_of(seconds)}.wav", make)


def babble(seconds):
    """Several people talking at once (the negative sentences in six voices)."""
    def make(path):
        sentences = negative_sentences()
        parts = []
        for i, (speed, pitch, variant) in enumerate(
                [(150, 40, ""), (170, 60, "+f2"), (190, 50, "+m3"), (160, 75, "+f4"),
                 (180, 30, "+m2"), (140, 65, "+f3")]):
            part = f"{path}.{i}.wav"
            looped(talk(sentences, 10 + i, speed, pitch, variant), seconds, part)
            parts.append(part)
        run(["sox", "-m"] + parts + [path, "norm", "-3"])
        for p in parts:
            os.remove(p)

    return cached(f"noise/babble-{key_of(seconds)}.wav", make)


def synth_noise(kind, seconds):
    def make(path):
        run(["sox", "-R", "-n"] + TO_16K + [path, "synth", str(seconds), kind + "noise",
                                            "vol", "0.3"])

    return cached(f"noise/{kind}-{key_of(seconds)}.wav", make)


def noise(kind, seconds):
    if kind in ("white", "brown"):
        return synth_noise(kind, seconds)
    if kind == "babble":
        return babble(seconds)
    return television(seconds)


def reverberant(path):
    def make(out):
        run(["sox", path, out, "reverb", "60", "50", "80", "100", "20", "norm", "-3"])

    return cached(f"reverb/{key_of(path)}.wav", make)


def in_room(speech_path, room, seed=0):
    """The utterance file: the speech with a second of the room before it and
    a second and a half after it, mixed at the room's SNR (speech RMS over
    the noise's RMS where the speech is)."""
    def make(path):
        src = reverberant(speech_path) if room == "reverb" else speech_path
        padded = path + ".pad.wav"
        run(["sox", src, padded, "pad", str(LEAD_S), str(TAIL_S)])
        if room in ("clean", "reverb"):
            os.replace(padded, path)
            return
        kind, snr = room.rstrip("0123456789"), int(room.lstrip("abcdefghijklmnopqrstuvwxyz"))
        bed, length = noise(kind, 120), seconds_of(padded)
        at = random.Random(f"{speech_path}{seed}").uniform(0, 120 - length - 0.1)
        piece = path + ".bed.wav"
        run(["sox", bed, piece, "trim", f"{at:.3f}", f"{length:.3f}"])
        scale = rms(src) / (rms(piece) * 10 ** (snr / 20))
        run(["sox", "-m", "-v", "1", padded, "-v", f"{scale:.6f}", piece, path, "norm", "-3"])
        os.remove(padded)
        os.remove(piece)

    return cached(f"rooms/{room}/{key_of(speech_path, room, seed)}.wav", make)


# --- the corpus ---------------------------------------------------------------

GCIN_TEMPOS = (0.9, 1.0, 1.1)
ESPEAK_STYLES = ((150, 50, ""), (175, 35, ""), (200, 60, "+f2"), (175, 70, "+f3"))


def voices_of(text):
    """[(voice name, path)] for every voice that can say `text`."""
    out = []
    if is_han(text):
        for speaker in GCIN_SPEAKERS:
            for tempo in GCIN_TEMPOS:
                p = gcin_phrase(text, speaker, tempo)
                if p:
                    out.append((f"gcin{speaker}@{tempo}", p))
    for speed, pitch, variant in ESPEAK_STYLES:
        out.append((f"espeak{variant or '+m1'}@{speed}/{pitch}",
                    espeak_phrase(text, speed, pitch, variant)))
    return out


def command_targets():
    """[(phrase, what should follow: ('row', index) | ('wake',) | ('sleep',))]."""
    out = [(p, ("row", i)) for i, phrases in default_commands() for p in phrases]
    out += [(p, ("wake",)) for p in WAKE_PHRASES]
    out += [(p, ("sleep",)) for p in SLEEP_PHRASES]
    return out


def utterances(rooms=ROOMS, per_room=2, negatives=True, negative_limit=None,
               phrase_filter=None, clean_all=True):
    """Yields dicts {file, text, expect, voice, room, kind} for the phrases
    (every voice in the clean room unless not `clean_all`; `per_room`
    voices, taken in turn, in every other room) and the negative sentences (one voice each, taken in
    turn, in the clean room and at 10 dB of television and of babble)."""
    turn = 0
    for text, expect in command_targets():
        if phrase_filter and not phrase_filter(text):
            continue
        vs = voices_of(text)
        for room in rooms:
            chosen = vs if room == "clean" and clean_all else [vs[(turn + k) % len(vs)]
                                                 for k in range(min(per_room, len(vs)))]
            turn += 1
            for voice, path in chosen:
                yield {"file": in_room(path, room), "text": text, "expect": list(expect),
                       "voice": voice, "room": room, "kind": "command"}
    if not negatives:
        return
    sentences = negative_sentences()[:negative_limit]
    for i, s in enumerate(sentences):
        speed, pitch, variant = ESPEAK_STYLES[i % len(ESPEAK_STYLES)]
        gcin = gcin_phrase(s, GCIN_SPEAKERS[i % 2]) if i % 3 == 0 else None
        voice, path = ((f"gcin{GCIN_SPEAKERS[i % 2]}@1.0", gcin) if gcin else
                       (f"espeak{variant or '+m1'}@{speed}/{pitch}",
                        espeak_phrase(s, speed, pitch, variant)))
        for room in ("clean", "tv10", "babble10"):
            if room in rooms:
                yield {"file": in_room(path, room), "text": s, "expect": ["none"],
                       "voice": voice, "room": room, "kind": "negative"}


def television_file(seconds):
    """A long recording of the television alone, for false wakes per hour."""
    return television(seconds)


if __name__ == "__main__":
    # python3 voice_corpus.py: makes the whole corpus and prints its size.
    n = sum(1 for _ in utterances())
    print(f"{n} utterances in {cache_dir()}")
