#!/usr/bin/env python3
"""Writes the code page 932 tables the tests compare the program's decoder with.

Run from this folder: python3 make_tables.py
Python's cp932 codec follows Windows' own table (the single bytes 0x80, 0xA0
and 0xFD-0xFF included).
"""

LEADS = list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))
TRAILS = list(range(0x40, 0x7F)) + list(range(0x80, 0xFD))


def decoded(b):
    try:
        text = b.decode("cp932")
    except UnicodeDecodeError:
        return "-"
    return " ".join("%04X" % ord(c) for c in text)


with open("decode.txt", "w", newline="\n") as out:
    out.write("# Every single byte, and every lead byte with every trail byte, as Python's\n")
    out.write("# cp932 codec decodes them: bytes, then the code points, or - where it refuses.\n")
    for b in range(0x100):
        out.write("%02X %s\n" % (b, decoded(bytes([b]))))
    for lead in LEADS:
        for trail in TRAILS:
            out.write("%02X%02X %s\n" % (lead, trail, decoded(bytes([lead, trail]))))

with open("encode.txt", "w", newline="\n") as out:
    out.write("# Every character of the Basic Multilingual Plane that Python's cp932 codec\n")
    out.write("# encodes, with its bytes.\n")
    for c in range(0x10000):
        if 0xD800 <= c <= 0xDFFF:
            continue
        try:
            b = chr(c).encode("cp932")
        except UnicodeEncodeError:
            continue
        out.write("%04X %s\n" % (c, b.hex().upper()))
