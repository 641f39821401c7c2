#!/usr/bin/env python3
"""Draws the selection handler's cursors and writes them as 32 x 32 monochrome .cur files.

Every cursor is black strokes with a white rim, so it shows on any picture. The shape
cursors are a cross-hair with the hot spot at its centre and a small sign of the shape
below right of it; the move and hand cursors have their hot spot in the middle.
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

    def ellipse(self, cx, cy, rx, ry):
        for i in range(96):
            a = 2 * math.pi * i / 96
            self.dot(round(cx + rx * math.cos(a)), round(cy + ry * math.sin(a)))

    def fill(self, pts):
        self.poly(pts)
        ys = [p[1] for p in pts]
        for y in range(min(ys), max(ys) + 1):
            xs = []
            for (x0, y0), (x1, y1) in zip(pts, pts[1:] + pts[:1]):
                if (y0 <= y < y1) or (y1 <= y < y0):
                    xs.append(x0 + (y - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            for a, b in zip(xs[::2], xs[1::2]):
                for x in range(math.ceil(a), math.floor(b) + 1):
                    self.dot(x, y)

    def cross(self, cx, cy, arm=7):
        self.line(cx - arm, cy, cx - 2, cy)
        self.line(cx + 2, cy, cx + arm, cy)
        self.line(cx, cy - arm, cx, cy - 2)
        self.line(cx, cy + 2, cx, cy + arm)
        self.dot(cx, cy)

    def arrows4(self, cx, cy, r=10):
        self.line(cx - r, cy, cx + r, cy)
        self.line(cx, cy - r, cx, cy + r)
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            tx, ty = cx + dx * r, cy + dy * r
            # a filled head three pixels deep
            for k in range(1, 4):
                px, py = tx - dx * k, ty - dy * k
                self.line(px - dy * k, py - dx * k, px + dy * k, py + dx * k)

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


def shape(sign):
    c = Canvas()
    c.cross(7, 7)
    sign(c)
    return c, (7, 7)


def hand(c, closed):
    # palm
    c.fill([(9, 15), (23, 15), (23, 24), (20, 28), (12, 28), (9, 24)])
    if closed:
        for x in (10, 14, 18):
            c.rect(x, 11, x + 3, 15)
    else:
        for x, top in ((10, 7), (14, 5), (18, 6)):
            c.rect(x, top, x + 3, 15)
        c.rect(22, 10, 24, 17)
    c.fill([(5, 17), (9, 16), (10, 21), (7, 22)])  # thumb


def finger(c):
    c.rect(13, 3, 16, 15)  # the pointing finger
    c.fill([(10, 15), (23, 15), (23, 24), (20, 28), (13, 28), (10, 24)])
    for x in (17, 20):
        c.rect(x, 11, x + 3, 15)


cursors = {}
cursors["RECT"] = shape(lambda c: c.rect(15, 17, 27, 26))
cursors["ELLIPSE"] = shape(lambda c: c.ellipse(21, 21, 7, 5))
cursors["LINE"] = shape(lambda c: c.line(15, 27, 27, 15))
cursors["HVLINE"] = shape(lambda c: (c.line(15, 27, 27, 27), c.line(15, 15, 15, 27)))
cursors["POLYGON"] = shape(lambda c: c.poly([(16, 27), (20, 15), (27, 20), (25, 27)]))
cursors["TEXT"] = shape(lambda c: (c.line(15, 15, 27, 15), c.line(21, 15, 21, 27), c.line(19, 27, 23, 27)))
cursors["COMPLEX"] = shape(lambda c: (c.rect(15, 15, 23, 23), c.ellipse(23, 23, 5, 5)))

m = Canvas()
m.arrows4(15, 15)
cursors["MOVE"] = (m, (15, 15))
m1 = Canvas()
m1.arrows4(15, 15)
m1.rect(13, 13, 17, 17)
cursors["MOVE1"] = (m1, (15, 15))
hd = Canvas()
hand(hd, False)
cursors["HAND"] = (hd, (16, 16))
gr = Canvas()
finger(gr)
cursors["FINGER"] = (gr, (14, 3))

for name, (canvas, hot) in cursors.items():
    with open(name.lower() + ".cur", "wb") as f:
        f.write(canvas.cur(hot))
