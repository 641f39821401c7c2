#!/usr/bin/env python3
"""Draws the rulers' drag cursors (32 x 32 monochrome .cur files, the project's own):
guide1061.cur  a horizontal guide being dragged out of the top ruler (a line with arrows up and down),
guide209.cur   a vertical guide out of the left ruler (a line with arrows left and right),
origin211.cur  the ruler origin out of the corner box (a cross with a small square).
Black strokes with a white rim; the hot spot is the centre.
Run it in this folder to write the files again: python3 makedragcursors.py
"""
import struct

N = 32
C = 15


def horizontal():
    ink = {(x, C) for x in range(4, 28)}
    for d in range(1, 6):
        for x in range(C - (5 - d), C + (5 - d) + 1):
            ink.add((x, C - 2 - d))
            ink.add((x, C + 2 + d))
    ink |= {(C, y) for y in range(C - 8, C + 9)}
    return ink


def vertical():
    return {(y, x) for (x, y) in horizontal()}


def origin():
    ink = {(x, C) for x in range(3, 28)} | {(C, y) for y in range(3, 28)}
    for k in range(C - 4, C + 5):
        ink |= {(k, C - 4), (k, C + 4), (C - 4, k), (C + 4, k)}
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


for name, ink in (("guide1061", horizontal()), ("guide209", vertical()), ("origin211", origin())):
    with open(name + ".cur", "wb") as f:
        f.write(cursor(ink))
