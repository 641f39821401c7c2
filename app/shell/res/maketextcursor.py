#!/usr/bin/env python3
"""Draws the text tools' cursor text1060.cur (32 x 32 monochrome, the project's own): an I-beam,
black with a white rim, the hot spot on its centre.
Run it in this folder to write the file again: python3 maketextcursor.py
"""
import struct

N = 32
C = 15


def ibeam():
    ink = {(C, y) for y in range(7, 25)}
    for x in range(C - 3, C + 4):
        if x != C:
            ink |= {(x, 6), (x, 25)}
    ink |= {(x, C) for x in range(C - 2, C + 3)}
    return ink


def cursor(ink):
    rim = set()
    for (x, y) in ink:
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                p = (x + dx, y + dy)
                if p not in ink and 0 <= p[0] < N and 0 <= p[1] < N:
                    rim.add(p)
    xor_rows, and_rows = [], []
    for y in reversed(range(N)):
        xr = ar = 0
        for x in range(N):
            bit = 1 << (31 - x)
            if (x, y) in ink:
                pass  # black: and 0, xor 0
            elif (x, y) in rim:
                xr |= bit  # white: and 0, xor 1
            else:
                ar |= bit  # transparent: and 1, xor 0
        xor_rows.append(struct.pack(">I", xr))
        and_rows.append(struct.pack(">I", ar))
    header = struct.pack("<IiiHHIIiiII", 40, N, 2 * N, 1, 1, 0, 0, 0, 0, 2, 0)
    palette = struct.pack("<II", 0x000000, 0xFFFFFF)
    image = header + palette + b"".join(xor_rows) + b"".join(and_rows)
    return struct.pack("<HHH", 0, 2, 1) + struct.pack("<BBBBHHII", N, N, 0, 0, C, C, len(image), 22) + image


if __name__ == "__main__":
    with open("text1060.cur", "wb") as f:
        f.write(cursor(ibeam()))
