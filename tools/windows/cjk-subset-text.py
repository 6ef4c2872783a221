#!/usr/bin/env python3
"""Prints the characters the status area's shipped font must draw.

cjk-subset-text.py SOURCE_DIR > chars.txt

Every character of MERU's own texts (the sources of its layers, the built-in
commands file, the demo help text), so that everything MERU says and every
phrase of its table shows; Big5's frequently used characters (its first
level, 5401 characters), which covers the everyday Traditional text that
recognition hears; and the punctuation, full-width forms and Bopomofo that
such text is written with.
"""
import os
import sys

LAYERS = ("app", "base", "commands", "core", "match", "net", "remote", "reports", "speech",
          "desktop")
RANGES = [(0x20, 0x7E), (0xA0, 0xFF), (0x2000, 0x206F), (0x3000, 0x303F), (0x3100, 0x312F),
          (0xFF00, 0xFFEF)]


def own_texts(root):
    chars = set()
    paths = [os.path.join(root, "commands", "default_commands.toml"),
             os.path.join(root, "assets", "meru.TXT")]
    for layer in LAYERS:
        for folder, _, files in os.walk(os.path.join(root, layer)):
            paths += [os.path.join(folder, f) for f in files if f.endswith((".cpp", ".h"))]
    for path in paths:
        with open(path, encoding="utf-8", errors="ignore") as f:
            chars.update(c for c in f.read() if ord(c) > 0x7F)
    return chars


def big5_frequent():
    # Big5's first level: lead bytes 0xA4 to 0xC6 (up to 0xC67E).
    chars = set()
    for lead in range(0xA4, 0xC7):
        for trail in list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF)):
            if lead == 0xC6 and trail > 0x7E:
                break
            try:
                chars.add(bytes([lead, trail]).decode("big5"))
            except UnicodeDecodeError:
                pass
    return chars


def main():
    chars = own_texts(sys.argv[1]) | big5_frequent()
    for first, last in RANGES:
        chars.update(chr(c) for c in range(first, last + 1))
    sys.stdout.write("".join(sorted(chars)) + "\n")


if __name__ == "__main__":
    main()
