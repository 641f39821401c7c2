#!/usr/bin/env python3
"""Draws the converter's two button images, ib_conv16.ico (16-bit grey: a grey ramp with "16")
and ib_conv48.ico (48-bit colour: three bars with "48"), 32 x 32 monochrome icons, black
strokes with a white rim. Run it in this folder to write them again: python3 makeicons.py
"""
import struct

N = 32
# 3 x 5 digits, rows top first
FONT = {'1': ["010", "110", "010", "010", "111"], '4': ["101", "101", "111", "001", "001"],
        '6': ["111", "100", "111", "101", "111"], '8': ["111", "101", "111", "101", "111"]}


def icon(ink):
    white = set()
    for (x, y) in ink:
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                q = (x + dx, y + dy)
                if q not in ink and 0 <= q[0] < N and 0 <= q[1] < N:
                    white.add(q)
    xor_rows, and_rows = [], []
    for y in range(N - 1, -1, -1):
        xr = ar = 0
        for x in range(N):
            bit = 1 << (31 - x)
            if (x, y) in white:
                xr |= bit
            elif (x, y) not in ink:
                ar |= bit
        xor_rows.append(struct.pack(">I", xr))
        and_rows.append(struct.pack(">I", ar))
    image = struct.pack("<IiiHHIIiiII", 40, N, 2 * N, 1, 1, 0, 0, 0, 0, 2, 0) + struct.pack("<II", 0, 0xFFFFFF)
    image += b"".join(xor_rows) + b"".join(and_rows)
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", N, N, 2, 0, 1, 1, len(image), 22) + image


def text(ink, s, x0, y0, scale=2):
    for i, ch in enumerate(s):
        for r, row in enumerate(FONT[ch]):
            for c, v in enumerate(row):
                if v == '1':
                    for a in range(scale):
                        for b in range(scale):
                            ink.add((x0 + (i * 4 + c) * scale + a, y0 + r * scale + b))


def conv16():
    ink = set()
    for x in range(3, 29):  # a ramp: denser dots to the right
        for y in range(3, 12):
            if (x * 7 + y * 3) % 29 < x - 2:
                ink.add((x, y))
    text(ink, "16", 6, 17)
    return icon(ink)


def conv48():
    ink = set()
    for k, x in enumerate((4, 13, 22)):
        for y in range(3, 12):
            for dx in range(6):
                if dx in (0, 5) or y in (3, 11) or (k == 0 and (dx + y) % 2 == 0) or (k == 1 and y % 2 == 0) or (k == 2 and dx % 2 == 0):
                    ink.add((x + dx, y))
    text(ink, "48", 6, 17)
    return icon(ink)


if __name__ == "__main__":
    for name, data in (("ib_conv16.ico", conv16()), ("ib_conv48.ico", conv48())):
        with open(name, "wb") as f:
            f.write(data)
