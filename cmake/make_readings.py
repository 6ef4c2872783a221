#!/usr/bin/env python3
"""Writes the Mandarin reading table compiled into MERU.

make_readings.py UNIHAN_READINGS(.txt or .txt.bz2) LUNA_DICT OUTPUT.cpp
                 TERRA_DICT ESSAY SPEECH_OUTPUT.cpp

Characters: Unihan's kMandarin reading, its Taiwan value where it gives two
(the second), else the first kHanyuPinyin reading; tones are dropped and ü
is written v. Only characters of the Basic Multilingual Plane are kept:
recognisers and commands files write those, and the supplementary planes
would add more table than they could ever match.

Words: a word whose reading differs from its characters' own readings (銀行
is yin hang, not yin xing) is taken from the luna-pinyin dictionary of
Traditional words. Readings the dictionary weighs at 0 % are archaic ones
(大學 tai xue) and are left out; a word with one reading that its characters
give already needs no row.

Speech: the Taiwan readings, with tones, that the speech output hands to
espeak-ng as pinyin, since espeak-ng reads characters as the mainland does
(星期 xing1 qi1, Taiwan xing1 qi2). A character whose Unihan kMandarin gives
a Taiwan value of its own (髮 fa4 fa3) is read by it; a word of the
terra-pinyin dictionary (Taiwan's dictionary readings, tones included) is
read as a word when its reading differs from its characters' readings so
chosen. Every other word of the dictionary, and every common word of Rime's
vocabulary (essay.txt, weighed at ESSAY_WEIGHT or more), has a row too,
with no reading: the text is cut into words by all of them, so that 修改行號
is 修改 and 行號, never 改行. TAIWAN_EXTRA holds the common Taiwan readings
that neither source carries.
"""
import bz2
import os
import sys
import unicodedata

MAX_WORD = 8

# Taiwan readings missing from the Debian data: 垃圾 is no word of
# terra-pinyin, which weighs 垃's two readings alike; 和 alone is the
# conjunction, hàn in Taiwan (the words 和平, 溫和 ... keep he2 through the
# word rows, which differ from it).
TAIWAN_EXTRA = {
    "垃圾": "le4 se4",
    "和": "han4",
}
ESSAY_WEIGHT = 1000  # some 21 000 words of two to eight characters
TONE_MARKS = {"\u0304": "1", "\u0301": "2", "\u030c": "3", "\u0300": "4"}


def toneless(pinyin):
    s = unicodedata.normalize("NFD", pinyin.lower()).replace("u\u0308", "v")
    return "".join(c for c in s if not unicodedata.combining(c))


def numbered(pinyin):
    """xīng -> xing1; ü is written v; no mark is the neutral tone, 5."""
    tone, out = "5", ""
    for c in unicodedata.normalize("NFD", pinyin.lower()):
        if c in TONE_MARKS:
            tone = TONE_MARKS[c]
        elif c == "\u0308":
            out += "v"
        elif not unicodedata.combining(c):
            out += c
    return out + tone


def read_unihan_tones(path):
    """Each character's mainland and Taiwan reading with its tone."""
    opener = bz2.open if path.endswith(".bz2") else open
    mainland, taiwan = {}, {}
    with opener(path, "rt", encoding="utf-8") as f:
        for line in f:
            if not line.startswith("U+"):
                continue
            code, field, value = line.rstrip("\n").split("\t", 2)
            cp = int(code[2:], 16)
            if field == "kMandarin" and cp <= 0xFFFF:
                values = value.split()
                mainland[chr(cp)] = numbered(values[0])
                taiwan[chr(cp)] = numbered(values[-1])
    return mainland, taiwan


def rime_words(path):
    """The words of a Rime dictionary's body, in file order: (word, its
    syllables, its weight or None), only words of 2 to MAX_WORD characters
    of the Basic Multilingual Plane with one syllable per character."""
    body = False
    with open(path, encoding="utf-8") as f:
        for line in f:
            if not body:
                body = line.startswith("...")
                continue
            if line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 2:
                continue
            word, syllables = fields[0], fields[1].split()
            if not 2 <= len(word) <= MAX_WORD or len(word) != len(syllables):
                continue
            if any(ord(c) > 0xFFFF for c in word):
                continue
            yield word, syllables, weight_of(fields[2]) if len(fields) > 2 else None


def read_terra_words(path):
    """Each word's most weighted reading (the first of equals), tone digits."""
    best = {}  # word -> (weight, syllables)
    for word, syllables, weight in rime_words(path):
        weight = 100.0 if weight is None else weight
        if word not in best or weight > best[word][0]:
            best[word] = (weight, [s.replace("u:", "v") for s in syllables])
    return {w: s for w, (_, s) in best.items()}


def read_essay_words(path):
    words = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 2 or not fields[1].isdigit():
                continue
            word = fields[0]
            if 2 <= len(word) <= MAX_WORD and int(fields[1]) >= ESSAY_WEIGHT:
                if all(ord(c) <= 0xFFFF for c in word):
                    words.add(word)
    return words


def taiwan_reading(text, rows, mainland):
    """The syllables of the word `text` as the speech reads its parts with
    `rows` (never `text` itself): the words longest first, left to right,
    every other character as the mainland reads it."""
    out, at = [], 0
    while at < len(text):
        for end in range(min(len(text), at + MAX_WORD), at, -1):
            reading = rows.get(text[at:end]) if end - at < len(text) else None
            if reading is not None:
                break
        if reading:
            out += reading.split()
        else:
            out += [mainland[c] for c in text[at:end]]
        at = end
    return out


def speech_readings(unihan, terra, essay):
    mainland, taiwan = read_unihan_tones(unihan)
    chars = {c: tw for c, tw in taiwan.items() if tw != mainland[c]}
    chars.update((w, r) for w, r in TAIWAN_EXTRA.items() if len(w) == 1)
    # A word's row holds its reading where that differs from the mainland's
    # reading of its characters, which espeak-ng gives; "" where espeak-ng
    # reads it right as it stands.
    rows = dict(chars)
    for word, syllables in read_terra_words(terra).items():
        if all(c in mainland for c in word):
            differs = syllables != [mainland[c] for c in word]
            rows[word] = " ".join(syllables) if differs else ""
    rows.update((w, r) for w, r in TAIWAN_EXTRA.items() if len(w) > 1)
    # Rime's words are read through the rows above (星期三 is 星期 and 三).
    known = dict(rows)
    for word in read_essay_words(essay):
        if word in known or any(c not in mainland for c in word):
            continue
        syllables = taiwan_reading(word, known, mainland)
        rows[word] = " ".join(syllables) if syllables != [mainland[c] for c in word] else ""
    return rows


def write_speech_table(rows, out):
    # Sorted by the words' UTF-8 bytes, the order the lookup searches in. The
    # texts lie in one array, each ended by a NUL; the rows hold offsets (a
    # table of pointers would be larger than the texts).
    items = sorted(rows.items(), key=lambda r: r[0].encode("utf-8"))
    text, offsets = bytearray(b"\0"), {"": 0}

    def offset_of(s):
        if s not in offsets:
            offsets[s] = len(text)
            text.extend(s.encode("utf-8") + b"\0")
        return offsets[s]

    records = [(offset_of(w), offset_of(r)) for w, r in items]
    lines = [
        "// Generated by cmake/make_readings.py from Unihan_Readings.txt,",
        "// terra_pinyin.dict.yaml and essay.txt; do not edit.",
        '#include "match/taiwan_readings_table.h"',
        "",
        "namespace taiwan_readings_data {",
        "",
        "const char kText[] =",
    ]

    def literal(chunk):
        # Three-digit octal escapes: no digit that follows can join them.
        return "".join(chr(c) if 0x20 <= c < 0x7F and c not in b'"\\?' else "\\%03o" % c
                       for c in chunk)

    for i in range(0, len(text), 64):
        lines.append('    "' + literal(text[i:i + 64]) + '"')
    lines[-1] += ";"
    lines += ["", "const Reading kReadings[] = {"]
    for i in range(0, len(records), 6):
        lines.append("    " + " ".join(f"{{{w}, {r}}}," for w, r in records[i:i + 6]))
    lines += ["};", f"const std::size_t kReadingCount = {len(items)};", "",
              "}  // namespace taiwan_readings_data"]
    with open(out + ".tmp", "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(out + ".tmp", out)
    print(f"taiwan readings: {sum(1 for _, r in items if r)} words and characters, "
          f"{sum(1 for _, r in items if not r)} words read as written")


def read_unihan(path):
    opener = bz2.open if path.endswith(".bz2") else open
    mandarin, hanyu = {}, {}
    with opener(path, "rt", encoding="utf-8") as f:
        for line in f:
            if not line.startswith("U+"):
                continue
            code, field, value = line.rstrip("\n").split("\t", 2)
            cp = int(code[2:], 16)
            if cp > 0xFFFF:
                continue
            if field == "kMandarin":
                mandarin[cp] = toneless(value.split()[-1])
            elif field == "kHanyuPinyin":
                first = value.split()[0].split(":", 1)[1].split(",")[0]
                hanyu[cp] = toneless(first)
    readings = dict(hanyu)
    readings.update(mandarin)
    return readings


def weight_of(text):
    text = text.strip()
    if not text:
        return None
    try:
        return float(text[:-1]) if text.endswith("%") else float(text)
    except ValueError:
        return None


def read_words(path, readings):
    entries = {}  # word -> [(weight, syllables)] in file order
    for word, syllables, weight in rime_words(path):
        if any(ord(c) not in readings for c in word) or weight == 0:
            continue
        entries.setdefault(word, []).append((weight, [toneless(s) for s in syllables]))
    words = {}
    for word, options in entries.items():
        own = [readings[ord(c)] for c in word]
        if any(s == own for _, s in options):
            continue
        best = max(options, key=lambda o: -1 if o[0] is None else o[0])
        words[word] = best[1]
    return words


def main():
    unihan, luna, out, terra, essay, speech_out = sys.argv[1:7]
    write_speech_table(speech_readings(unihan, terra, essay), speech_out)
    readings = read_unihan(unihan)
    words = read_words(luna, readings)
    syllables = sorted(set(readings.values()) | {s for w in words.values() for s in w})
    index = {s: i + 1 for i, s in enumerate(syllables)}  # 0: no reading

    # Runs of characters with readings; a gap of up to 64 code points is
    # filled with zeros rather than opening a new run.
    cps = sorted(readings)
    runs = []
    for cp in cps:
        if runs and cp - runs[-1][1] <= 64:
            runs[-1][1] = cp
        else:
            runs.append([cp, cp])
    lines = []
    w = lines.append
    w("// Generated by cmake/make_readings.py from Unihan_Readings.txt and")
    w("// luna_pinyin.dict.yaml; do not edit.")
    w('#include "match/readings_table.h"')
    w("")
    w("namespace readings_data {")
    w("")
    w("const char* const kSyllables[] = {")
    w('    "",')
    for s in syllables:
        w(f'    "{s}",')
    w("};")
    w(f"const std::size_t kSyllableCount = {len(syllables) + 1};")
    w("")
    w("const std::uint16_t kCharSyllable[] = {")
    offsets = []
    total = 0
    for first, last in runs:
        offsets.append(total)
        vals = [index.get(readings.get(cp, ""), 0) for cp in range(first, last + 1)]
        total += len(vals)
        for i in range(0, len(vals), 16):
            w("    " + ", ".join(str(v) for v in vals[i : i + 16]) + ",")
    w("};")
    w("")
    w("const CharRun kCharRuns[] = {")
    for (first, last), off in zip(runs, offsets):
        w(f"    {{0x{first:04X}, {last - first + 1}, {off}}},")
    w("};")
    w(f"const std::size_t kCharRunCount = {len(runs)};")
    w("")
    # Words by length, each a sorted array of records: the characters' code
    # points, then their syllables.
    by_len = {}
    for word, syl in words.items():
        by_len.setdefault(len(word), []).append(([ord(c) for c in word], [index[s] for s in syl]))
    w("const std::uint16_t kWords[] = {")
    groups = []
    total = 0
    for length in sorted(by_len):
        recs = sorted(by_len[length])
        groups.append((length, len(recs), total))
        for cps_, syl in recs:
            w("    " + ", ".join(f"0x{c:04X}" for c in cps_) + ", " + ", ".join(str(s) for s in syl) + ",")
            total += 2 * length
    w("};")
    w("")
    w("const WordGroup kWordGroups[] = {")
    for length, count, off in groups:
        w(f"    {{{length}, {count}, {off}}},")
    w("};")
    w(f"const std::size_t kWordGroupCount = {len(groups)};")
    w("")
    w("}  // namespace readings_data")
    with open(out + ".tmp", "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(out + ".tmp", out)
    print(f"readings: {len(readings)} characters in {len(runs)} runs, {len(words)} words, "
          f"{len(syllables)} syllables")


if __name__ == "__main__":
    main()
