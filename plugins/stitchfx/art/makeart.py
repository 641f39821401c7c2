#!/usr/bin/env python3
"""Draws the stitch tool's cursors and icons as 32 x 32 monochrome .cur and .ico files.

Black strokes with a white rim, so they show on any picture. SEL0 and SEL1 are the picking
cursors (a cross-hair with a small 1 or 2), ZOOMIN a magnifier with a plus, MOVE four arrows,
CROSS a thin cross-hair; the CROSS icon is the preview's marker (its centre at (14, 13)) and
STITCH the preview window's icon (two overlapping frames).
Run it in this folder to write the files again: python3 makeart.py
"""
import struct

N = 32


class Canvas:
    def __init__(self):
        self.ink = set()

    def dot(self, x, y):
        if 0 <= x < N and 0 <= y < N:
            self.ink.add((x, y))

    def line(self, x0, y0, x1, y1):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.dot(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n))

    def rect(self, l, t, r, b):
        for a, b2 in (((l, t), (r, t)), ((r, t), (r, b)), ((r, b), (l, b)), ((l, b), (l, t))):
            self.line(*a, *b2)

    def circle(self, cx, cy, r):
        import math
        for i in range(64):
            a = 2 * math.pi * i / 64
            self.dot(round(cx + r * math.cos(a)), round(cy + r * math.sin(a)))

    def cross(self, cx, cy, arm=7, gap=2):
        self.line(cx - arm, cy, cx - gap, cy)
        self.line(cx + gap, cy, cx + arm, cy)
        self.line(cx, cy - arm, cx, cy - gap)
        self.line(cx, cy + gap, cx, cy + arm)
        self.dot(cx, cy)

    def bits(self, rim=True):
        white = set()
        if rim:
            for (x, y) in self.ink:
                for dx in (-1, 0, 1):
                    for dy in (-1, 0, 1):
                        q = (x + dx, y + dy)
                        if q not in self.ink and 0 <= q[0] < N and 0 <= q[1] < N:
                            white.add(q)
        xor_rows, and_rows = [], []
        for y in range(N - 1, -1, -1):  # bottom-up rows
            xr = ar = 0
            for x in range(N):
                bit = 1 << (31 - x)
                if (x, y) in white:
                    xr |= bit
                elif (x, y) not in self.ink:
                    ar |= bit
            xor_rows.append(struct.pack(">I", xr))
            and_rows.append(struct.pack(">I", ar))
        header = struct.pack("<IiiHHIIiiII", 40, N, 2 * N, 1, 1, 0, 0, 0, 0, 2, 0)
        palette = struct.pack("<II", 0x000000, 0xFFFFFF)
        return header + palette + b"".join(xor_rows) + b"".join(and_rows)

    def cur(self, hot):
        image = self.bits()
        return struct.pack("<HHH", 0, 2, 1) + struct.pack("<BBBBHHII", N, N, 0, 0, hot[0], hot[1], len(image), 22) + image

    def ico(self):
        image = self.bits()
        return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", N, N, 2, 0, 1, 1, len(image), 22) + image


def digit(c, x, y, d):
    if d == 1:
        c.line(x + 2, y, x + 2, y + 6)
        c.line(x + 1, y + 1, x + 2, y)
        c.line(x + 1, y + 6, x + 3, y + 6)
    else:
        c.line(x, y, x + 3, y)
        c.line(x + 3, y, x + 3, y + 3)
        c.line(x + 3, y + 3, x, y + 3)
        c.line(x, y + 3, x, y + 6)
        c.line(x, y + 6, x + 3, y + 6)


def sel(d):
    c = Canvas()
    c.cross(7, 7)
    digit(c, 14, 14, d)
    return c.cur((7, 7))


def zoomin():
    c = Canvas()
    c.circle(11, 11, 7)
    c.line(6, 11, 16, 11)
    c.line(11, 6, 11, 16)
    for k in range(3):
        c.line(16 + k, 17, 24 + k, 25)
        c.line(17, 16 + k, 25, 24 + k)
    return c.cur((11, 11))


def move():
    c = Canvas()
    cx = cy = 15
    r = 10
    c.line(cx - r, cy, cx + r, cy)
    c.line(cx, cy - r, cx, cy + r)
    for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
        tx, ty = cx + dx * r, cy + dy * r
        for k in range(1, 4):
            px, py = tx - dx * k, ty - dy * k
            c.line(px - dy * k, py - dx * k, px + dy * k, py + dx * k)
    return c.cur((15, 15))


def crosscur():
    c = Canvas()
    c.cross(15, 15, arm=11, gap=3)
    return c.cur((15, 15))


def crossicon():
    c = Canvas()
    c.cross(14, 13, arm=10, gap=3)
    c.circle(14, 13, 5)
    return c.ico()


def stitchicon():
    c = Canvas()
    c.rect(3, 5, 18, 20)
    c.rect(13, 12, 28, 27)
    for x in range(14, 18):
        c.line(x, 13, x, 19)
    return c.ico()


if __name__ == "__main__":
    for name, data in (("sel0.cur", sel(1)), ("sel1.cur", sel(2)), ("zoomin.cur", zoomin()), ("move.cur", move()),
                       ("cross.cur", crosscur()), ("cross.ico", crossicon()), ("stitch.ico", stitchicon())):
        with open(name, "wb") as f:
            f.write(data)
