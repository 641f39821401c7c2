#!/usr/bin/env python3
"""Draws the Measure tool's marker icon and cursors and writes them as 32 x 32 files.

CROSSICO is the marker drawn at each measuring point: a thin cross with a gap at its
centre, its centre 14 pixels from the left and 13 from the top (where the point lies).
SELPOINT (placing a point) is a cross-hair with a small square; MOVE1 (moving a point) four
arrows; WAND the magic wand with sparks, the hot spot at the wand's tip. Black strokes with
a white rim so they show on any picture. Run it in this folder: python3 makeart.py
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
    """AND and XOR planes of a 1-bit 32 x 32 image, bottom row first: ink black, rim
    white, the rest transparent."""
    rim = c.rim()
    xor_rows, and_rows = [], []
    for y in range(N - 1, -1, -1):
        xr, ar = 0, 0
        for x in range(N):
            bit = 1 << (31 - x)
            if (x, y) in c.ink:
                pass  # black: and 0, xor 0
            elif (x, y) in rim:
                xr |= bit  # white: and 0, xor 1
            else:
                ar |= bit  # transparent: and 1, xor 0
        xor_rows.append(struct.pack('>I', xr))
        and_rows.append(struct.pack('>I', ar))
    header = struct.pack('<IiiHHIIiiII', 40, N, 2 * N, 1, 1, 0, 0, 0, 0, 2, 0)
    palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    return header + palette + b''.join(xor_rows) + b''.join(and_rows)


def write(path, c, kind, hot=(0, 0)):
    img = mono_image(c)
    head = struct.pack('<HHH', 0, kind, 1)
    if kind == 1:
        entry = struct.pack('<BBBBHHII', N, N, 2, 0, 1, 1, len(img), 22)
    else:
        entry = struct.pack('<BBBBHHII', N, N, 2, 0, hot[0], hot[1], len(img), 22)
    with open(path, 'wb') as f:
        f.write(head + entry + img)


def cross():
    c = Canvas()
    cx, cy = 14, 13
    c.line(cx - 8, cy, cx - 3, cy)
    c.line(cx + 3, cy, cx + 8, cy)
    c.line(cx, cy - 8, cx, cy - 3)
    c.line(cx, cy + 3, cx, cy + 8)
    return c


def selpoint():
    c = Canvas()
    cx, cy = 15, 15
    c.line(cx - 9, cy, cx - 2, cy)
    c.line(cx + 2, cy, cx + 9, cy)
    c.line(cx, cy - 9, cx, cy - 2)
    c.line(cx, cy + 2, cx, cy + 9)
    c.dot(cx, cy)
    for x in range(cx + 5, cx + 10):
        c.dot(x, cy + 5), c.dot(x, cy + 9)
    for y in range(cy + 5, cy + 10):
        c.dot(cx + 5, y), c.dot(cx + 9, y)
    return c, (cx, cy)


def move1():
    c = Canvas()
    cx, cy = 15, 15
    c.line(cx - 10, cy, cx + 10, cy)
    c.line(cx, cy - 10, cx, cy + 10)
    for s in (-1, 1):
        c.line(cx + 10 * s, cy, cx + 7 * s, cy - 3), c.line(cx + 10 * s, cy, cx + 7 * s, cy + 3)
        c.line(cx, cy + 10 * s, cx - 3, cy + 7 * s), c.line(cx, cy + 10 * s, cx + 3, cy + 7 * s)
    return c, (cx, cy)


def wand():
    c = Canvas()
    c.line(4, 4, 24, 24)
    c.line(5, 4, 25, 24)
    for (x, y) in ((4, 1), (1, 4), (8, 2), (2, 8)):
        c.dot(x, y)
    c.line(0, 0, 2, 2)
    return c, (1, 1)


if __name__ == '__main__':
    write('crossico.ico', cross(), 1)
    for name, fn in (('selpoint', selpoint), ('move1', move1), ('wand', wand)):
        canvas, hot = fn()
        write(name + '.cur', canvas, 2, hot)
