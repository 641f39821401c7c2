#!/usr/bin/env python3
"""Draws the program's busy cursors CUR0 .. CUR12 (32 x 32 monochrome .cur files): a ring
whose black arc grows by one thirteenth a frame, so the cursor shows how far a long
operation got. Black strokes on a white rim; the hot spot is the ring's centre.
Run it in this folder to write the files again: python3 makecursors.py
"""
import math
import struct

N = 32
C = 15.5


def frame(k):
    ink, rim = set(), set()
    for y in range(N):
        for x in range(N):
            r = math.hypot(x - C, y - C)
            a = (math.atan2(x - C, C - y) / (2 * math.pi)) % 1.0
            if 9 <= r <= 13:
                if a < (k + 1) / 13.0 or r < 10 or r > 12:
                    ink.add((x, y))
                else:
                    rim.add((x, y))
            elif 8 <= r <= 14:
                rim.add((x, y))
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
    return struct.pack("<HHH", 0, 2, 1) + struct.pack("<BBBBHHII", N, N, 0, 0, 16, 16, len(image), 22) + image


for k in range(13):
    with open("cur%d.cur" % k, "wb") as f:
        f.write(frame(k))
