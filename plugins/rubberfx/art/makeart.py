#!/usr/bin/env python3
"""Draws the deformation modules' "PULL" cursor and tool icons as 32 x 32 files.

PULL (dragging a grab point, a mesh node or a corner) is a closed hand over four arrows,
the hot spot at its centre. The icons: ib_rubber a sheet pulled out at one point, ib_warp a
bent mesh, ib_distort a quadrilateral with corner handles, ib_wash a drop over waves.
Black strokes with a white rim so they show on any picture. Run it in this folder:
python3 makeart.py (each module copies the files it needs)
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

    def box(self, x, y, r):
        for i in range(-r, r + 1):
            for j in range(-r, r + 1):
                self.dot(x + i, y + j)

    def rim(self):
        out = set()
        for (x, y) in self.ink:
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    p = (x + dx, y + dy)
                    if 0 <= p[0] < N and 0 <= p[1] < N and p not in self.ink:
                        out.add(p)
        return out


def mono_image(c):
    """AND and XOR planes of a 1-bit image, bottom row first: ink black, rim white, the rest
    transparent."""
    rim = c.rim()
    xor_rows, and_rows = [], []
    for y in range(N - 1, -1, -1):
        xr, ar = 0, 0
        for x in range(N):
            bit = 1 << (31 - x)
            if (x, y) in c.ink:
                pass
            elif (x, y) in rim:
                xr |= bit
            else:
                ar |= bit
        xor_rows.append(struct.pack('>I', xr))
        and_rows.append(struct.pack('>I', ar))
    header = struct.pack('<IiiHHIIiiII', 40, N, 2 * N, 1, 1, 0, 0, 0, 0, 2, 0)
    palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    return header + palette + b''.join(xor_rows) + b''.join(and_rows)


def write(path, c, kind, hot=(0, 0)):
    img = mono_image(c)
    head = struct.pack('<HHH', 0, kind, 1)
    a, b = (1, 1) if kind == 1 else hot
    entry = struct.pack('<BBBBHHII', N, N, 2, 0, a, b, len(img), 22)
    with open(path, 'wb') as f:
        f.write(head + entry + img)


def pull():
    c = Canvas()
    # a closed hand: palm and four knuckles
    c.poly([(11, 13), (20, 13), (21, 20), (18, 23), (13, 23), (10, 20)])
    for k in range(4):
        c.line(12 + 2 * k, 11, 12 + 2 * k, 13)
    # arrows
    for (dx, dy) in ((1, 0), (-1, 0), (0, 1), (0, -1)):
        tx, ty = 16 + 14 * dx, 16 + 14 * dy
        c.line(16 + 9 * dx, 16 + 9 * dy, tx, ty)
        c.line(tx, ty, tx - 2 * dx + 2 * dy, ty - 2 * dy + 2 * dx)
        c.line(tx, ty, tx - 2 * dx - 2 * dy, ty - 2 * dy - 2 * dx)
    return c


def rubber():
    c = Canvas()
    c.poly([(4, 4), (27, 4), (27, 27), (4, 27)])
    for k in range(1, 4):
        y = 4 + 23 * k // 4
        c.poly([(4, y), (14, y + 2), (20, y + 4 - k), (27, y)], closed=False)
    c.box(20, 16, 1)
    return c


def warp():
    c = Canvas()
    for k in range(5):
        t = 4 + 6 * k
        c.poly([(t, 3), (t + round(3 * math.sin(k)), 16), (t, 28)], closed=False)
        c.poly([(3, t), (16, t + round(3 * math.cos(k))), (28, t)], closed=False)
    return c


def distort():
    c = Canvas()
    pts = [(6, 5), (26, 9), (23, 27), (4, 22)]
    c.poly(pts)
    for p in pts:
        c.box(*p, 1)
    return c


def wash():
    c = Canvas()
    c.poly([(16, 3), (22, 13), (20, 18), (12, 18), (10, 13)])
    for y in (22, 27):
        c.poly([(x, y + round(2 * math.sin(x / 2.5))) for x in range(3, 30, 3)], closed=False)
    return c


if __name__ == '__main__':
    write('pull.cur', pull(), 2, (16, 16))
    write('ib_rubber.ico', rubber(), 1)
    write('ib_warp.ico', warp(), 1)
    write('ib_distort.ico', distort(), 1)
    write('ib_wash.ico', wash(), 1)
