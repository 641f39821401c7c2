#!/usr/bin/env python3
"""Draws the Layers palette's button pictures: 313 a layer mask (a grey square with a white disc),
318 a blank page (white, its top-right corner folded) and 320 a red cross. 32 x 32, 16 colours,
on a transparent ground, each picture in the middle 20 x 20 so it stays inside the button's edges.
Run it in this folder: python3 makebuttons.py"""
import struct

M = 32
PAL = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
       (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
       (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, DARKRED, GREY, RED, WHITE = 0, 1, 8, 9, 15


def blank():
    return [[None] * M for _ in range(M)]


def put(g, x, y, c):
    if 0 <= x < M and 0 <= y < M:
        g[y][x] = c


def box(g, x0, y0, x1, y1, fill, edge):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            put(g, x, y, edge if x in (x0, x1) or y in (y0, y1) else fill)


def mask():
    g = blank()
    box(g, 6, 6, 25, 25, GREY, BLACK)
    # the disc: centre (15.5, 15.5), radius 6
    for y in range(M):
        for x in range(M):
            if (x - 15.5) ** 2 + (y - 15.5) ** 2 <= 36:
                put(g, x, y, WHITE)
    return g


def page():
    g = blank()
    fold = 5
    x0, y0, x1, y1 = 9, 6, 22, 25
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            if x - (x1 - fold) > y - y0:  # cut off by the fold
                continue
            edge = x in (x0, x1) or y in (y0, y1) or x - (x1 - fold) == y - y0
            put(g, x, y, BLACK if edge else WHITE)
    # the folded flap: its edges
    for i in range(fold + 1):
        put(g, x1 - fold, y0 + i, BLACK)
        put(g, x1 - fold + i, y0 + fold, BLACK)
    return g


def cross():
    g = blank()
    # two strokes three pixels thick, corner to corner of the middle 16 x 16
    for i in range(8, 24):
        for d in (-1, 0, 1):
            put(g, i + d, i, RED)
            put(g, 31 - i + d, i, RED)
    # darker ends
    for x, y in ((7, 8), (24, 23), (24, 8), (7, 23)):
        put(g, x, y, DARKRED)
    return g


def image_bytes(img):
    header = struct.pack('<IiiHHIIiiII', 40, M, 2 * M, 1, 4, 0, 0, 0, 0, 16, 0)
    pal = b''.join(struct.pack('<BBBB', b, gr, r, 0) for (r, gr, b) in PAL)
    colours, alpha = b'', b''
    for y in range(M - 1, -1, -1):
        row = img[y]
        px = [0 if c is None else c for c in row]
        colours += bytes((px[i] << 4) | px[i + 1] for i in range(0, M, 2))
        bits = 0
        for c in row:
            bits = (bits << 1) | (1 if c is None else 0)
        alpha += struct.pack('>I', bits)
    return header + pal + colours + alpha


def icon_file(img):
    d = image_bytes(img)
    return struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', M, M, 16, 0, 1, 4, len(d), 22) + d


if __name__ == '__main__':
    for name, draw in (('mask313', mask), ('page318', page), ('cross320', cross)):
        with open(name + '.ico', 'wb') as f:
            f.write(icon_file(draw()))
