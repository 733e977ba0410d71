#!/usr/bin/env python3
"""Prints the known answers of tests/cli/KnownAnswerTest.cpp, worked out here
without the program: for each password, the working key (base key A XOR base
key B XOR the password padded with zero bytes to 64) and a 100-byte file
coded with it (byte i of the file XOR byte i mod 64 of the key).

The base keys are read from the defaults in cmake/BaseKeys.cmake (the same
pair the README lists). Run from the top of the repository:

    python3 tests/cli/known_answer.py > tests/cli/known-answers.txt

Each line: name, password, key and coded file, as hex ('-' for empty).
"""
import re
import sys
from pathlib import Path

cmake = Path(__file__).resolve().parents[2] / "cmake" / "BaseKeys.cmake"
text = cmake.read_text(encoding="ascii")
keys = dict(re.findall(r'set\(BRINDLEWICK_DEFAULT_BASE_KEY_([AB]) "(.{64})"\)', text))
a, b = keys["A"].encode("ascii"), keys["B"].encode("ascii")
assert len(a) == len(b) == 64

# The plain file: no byte repeats within the first 64, and 36 bytes run
# into a second pass of the key.
plain = bytes((i * 37 + 11) % 256 for i in range(100))

passwords = [
    ("empty", b""),
    ("ascii", b"correct horse"),
    ("sixty-three-bytes", bytes(range(0x21, 0x21 + 63))),
    ("utf8", "pässwörd ünd €".encode("utf-8")),
    # The same typed at a Windows console whose ANSI code page is 1252.
    ("ansi-1252", "pässwörd ünd €".encode("cp1252")),
]


def hexed(data):
    return data.hex() if data else "-"


print(f"plain {hexed(plain)}")
for name, password in passwords:
    assert len(password) <= 63
    padded = password + bytes(64 - len(password))
    key = bytes(x ^ y ^ p for x, y, p in zip(a, b, padded))
    coded = bytes(c ^ key[i % 64] for i, c in enumerate(plain))
    print(f"{name} {hexed(password)} {key.hex()} {coded.hex()}")
sys.stdout.flush()
