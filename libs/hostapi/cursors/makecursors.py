#!/usr/bin/env python3
"""Draws the cursors of the host-wide selection tools as 32 x 32 monochrome .cur files.

Each tool family (rectangle, ellipse, line, constrained line, polygon, pen, wand, text,
smart select) has a plain cursor and one for each way a new shape joins the selection:
add (+), subtract (-), exclusive or (x), intersect (an arch) and reverse subtract (a minus
in a box). Every cursor is a cross-hair with the hot spot at its centre, the tool's sign
below right of it and the combination's sign above right, black strokes with a white rim
so that it shows on any picture.
Run it in this folder to write the files again: python3 makecursors.py
"""
import math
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

    def poly(self, pts, closed=True):
        for a, b in zip(pts, pts[1:] + (pts[:1] if closed else [])):
            self.line(*a, *b)

    def rect(self, l, t, r, b):
        self.poly([(l, t), (r, t), (r, b), (l, b)])

    def arc(self, cx, cy, rx, ry, a0=0.0, a1=2 * math.pi):
        for i in range(97):
            a = a0 + (a1 - a0) * i / 96
            self.dot(round(cx + rx * math.cos(a)), round(cy + ry * math.sin(a)))

    def cross(self, cx, cy, arm=7):
        self.line(cx - arm, cy, cx - 2, cy)
        self.line(cx + 2, cy, cx + arm, cy)
        self.line(cx, cy - arm, cx, cy - 2)
        self.line(cx, cy + 2, cx, cy + arm)
        self.dot(cx, cy)

    def cur(self, hot):
        white = set()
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
        image = header + palette + b"".join(xor_rows) + b"".join(and_rows)
        return struct.pack("<HHH", 0, 2, 1) + struct.pack("<BBBBHHII", N, N, 0, 0, hot[0], hot[1], len(image), 22) + image


# ---- the tools' signs, below right of the cross-hair (x and y 15 .. 28) ----
def rect(c):
    c.rect(15, 18, 27, 27)


def ellipse(c):
    c.arc(21, 22, 6, 5)


def line(c):
    c.line(15, 28, 28, 16)


def hvline(c):
    c.line(15, 28, 28, 28)
    c.line(15, 16, 15, 28)


def polygon(c):
    c.poly([(16, 28), (19, 17), (27, 21), (24, 28)])


def pen(c):
    # a nib: the shaft and its point
    c.poly([(26, 16), (28, 18), (19, 27), (16, 28), (17, 25)])
    c.line(18, 26, 25, 19)


def wand(c):
    c.line(16, 28, 24, 20)
    c.line(17, 28, 25, 20)
    for dx, dy in ((0, -3), (3, 0), (2, -2), (-2, -2), (2, 2)):
        c.line(25, 19, 25 + dx, 19 + dy)


def text(c):
    c.line(15, 17, 27, 17)
    c.line(21, 17, 21, 28)
    c.line(19, 28, 23, 28)


def smart(c):
    # a lasso hugging an edge, with the anchors marked
    c.arc(22, 21, 6, 4, math.pi * 0.2, math.pi * 1.9)
    c.line(17, 25, 16, 28)
    for x, y in ((28, 22), (16, 21)):
        c.rect(x - 1, y - 1, x + 1, y + 1)


# ---- the combinations' signs, above right (x 19 .. 29, y 1 .. 10) ----
def plus(c):
    c.line(20, 5, 28, 5)
    c.line(24, 1, 24, 9)


def minus(c):
    c.line(20, 5, 28, 5)


def xor(c):
    c.line(21, 2, 27, 8)
    c.line(27, 2, 21, 8)


def clip(c):
    c.arc(24, 6, 4, 4, math.pi, 2 * math.pi)
    c.line(20, 6, 20, 10)
    c.line(28, 6, 28, 10)


def rsub(c):
    c.rect(19, 1, 29, 9)
    c.line(21, 5, 27, 5)


families = {
    "RECT": ("RECT", rect), "ELPS": ("ELLIPSE", ellipse), "LINE": ("LINE", line),
    "HVLN": ("HVLINE", hvline), "POLY": ("POLYGON", polygon), "PEN": ("PEN", pen),
    "WAND": ("WAND", wand), "TEXT": ("TEXT", text), "SS": ("SS", smart),
}
signs = {"": None, "_ADD": plus, "_SUB": minus, "_XOR": xor, "_CLIP": clip, "_RSUB": rsub}

for short, (plain, tool) in families.items():
    for suffix, sign in signs.items():
        c = Canvas()
        c.cross(7, 7)
        tool(c)
        if sign:
            sign(c)
        name = plain if not suffix else short + suffix
        with open(name.lower() + ".cur", "wb") as f:
            f.write(c.cur((7, 7)))
