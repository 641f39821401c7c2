#!/usr/bin/env python3
"""Draws the tool icons of the neighbourhood filters: one icon file a tool, four 24 x 24
images of 16 colours (normal, disabled, hot, pressed), named by the tools' icon texts.
Run from anywhere; writes beside this script."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
PAL = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
       (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
       (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, MAROON, DGREEN, OLIVE, NAVY, PURPLE, TEAL, LGREY, GREY, RED, GREEN, YELLOW, BLUE, PINK, CYAN, WHITE = range(16)
N = 24


def blank():
    return [[None] * N for _ in range(N)]


def rect(img, x0, y0, x1, y1, c):
    for y in range(max(0, y0), min(N, y1)):
        for x in range(max(0, x0), min(N, x1)):
            img[y][x] = c


def line(img, x0, y0, x1, y1, c):
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(n + 1):
        x, y = round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n)
        if 0 <= x < N and 0 <= y < N:
            img[y][x] = c


def frame(img, x0, y0, x1, y1, c):
    line(img, x0, y0, x1, y0, c), line(img, x0, y1, x1, y1, c)
    line(img, x0, y0, x0, y1, c), line(img, x1, y0, x1, y1, c)


def rand_seq(seed):
    while True:
        seed = (seed * 214013 + 2531011) & 0xFFFFFFFF
        yield (seed >> 16) & 0x7FFF


def glyph(name):
    g = blank()
    if name == 'handdraw':  # pastel strokes
        for i, c in enumerate((PINK, YELLOW, CYAN, GREEN)):
            for k in range(3):
                line(g, 3 + i * 4, 19 - k, 8 + i * 4, 4 - k, c)
    elif name == 'tornado':  # scattered dots
        r = rand_seq(3)
        for _ in range(60):
            x, y = 3 + next(r) % 18, 3 + next(r) % 18
            g[y][x] = (BLUE, NAVY, TEAL, GREY)[next(r) % 4]
    elif name == 'facetted':  # glass tiles, each a shrunk copy
        for y in range(3, 21, 6):
            for x in range(3, 21, 6):
                rect(g, x, y, x + 6, y + 6, CYAN)
                rect(g, x + 2, y + 2, x + 4, y + 4, BLUE)
                frame(g, x, y, x + 5, y + 5, TEAL)
    elif name == 'pixellat':  # mosaic squares
        cols = (RED, YELLOW, GREEN, BLUE, PURPLE, OLIVE, TEAL, MAROON, NAVY)
        for k in range(9):
            x, y = 3 + (k % 3) * 6, 3 + (k // 3) * 6
            rect(g, x, y, x + 6, y + 6, cols[k])
    elif name == 'emboss':  # raised disc on grey
        rect(g, 2, 2, 22, 22, LGREY)
        for y in range(N):
            for x in range(N):
                d = (x - 11.5) ** 2 + (y - 11.5) ** 2
                if 36 <= d <= 56:
                    g[y][x] = WHITE if x + y < 23 else GREY
    elif name == 'graham':  # noise cleaned to flat
        r = rand_seq(5)
        for y in range(3, 21):
            for x in range(3, 12):
                g[y][x] = (LGREY, GREY, WHITE)[next(r) % 3]
            rect(g, 12, y, 21, y + 1, LGREY)
        line(g, 12, 3, 12, 20, BLACK)
    elif name == 'outline':  # contour of a shape
        frame(g, 4, 4, 19, 19, BLACK)
        frame(g, 9, 9, 14, 14, BLACK)
    elif name in ('minimum', 'maximum'):  # a spot grown dark or light
        rect(g, 2, 2, 22, 22, LGREY if name == 'minimum' else GREY)
        c = BLACK if name == 'minimum' else WHITE
        rect(g, 8, 8, 16, 16, c)
        rect(g, 11, 4, 13, 8, c), rect(g, 11, 16, 13, 20, c)
    elif name == 'median':  # a spot removed from a flat ground
        rect(g, 3, 3, 21, 21, LGREY)
        for (x, y) in ((6, 7), (15, 5), (9, 16), (17, 15)):
            g[y][x] = BLACK
        line(g, 4, 20, 20, 4, RED)
    elif name in ('sharp', 'hvysharp'):  # an edge steepened
        rect(g, 3, 4, 12, 20, GREY)
        rect(g, 12, 4, 21, 20, WHITE)
        frame(g, 3, 4, 20, 19, BLACK)
        line(g, 11, 4, 11, 19, BLACK)
        if name == 'hvysharp':
            line(g, 13, 4, 13, 19, BLACK)
    return g


def variants(g):
    normal = [row[:] for row in g]
    grey = [[None if c is None else (LGREY if c in (WHITE, LGREY, YELLOW, CYAN) else GREY) for c in row] for row in g]
    hot = [row[:] for row in g]
    for i in range(N):
        for j in (0, N - 1):
            hot[i][j] = hot[j][i] = BLUE
    pressed = blank()
    for y in range(N - 1):
        for x in range(N - 1):
            pressed[y + 1][x + 1] = g[y][x]
    return [normal, grey, hot, pressed]


def image_bytes(img):
    header = struct.pack('<IiiHHIIiiII', 40, N, 2 * N, 1, 4, 0, 0, 0, 0, 16, 0)
    pal = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in PAL)
    xor, andm = b'', b''
    for y in range(N - 1, -1, -1):  # bottom row first
        row = img[y]
        px = [0 if c is None else c for c in row]
        xor += bytes((px[i] << 4) | px[i + 1] for i in range(0, N, 2))
        bits = 0
        for x in range(N):
            bits = (bits << 1) | (1 if row[x] is None else 0)
        andm += struct.pack('>I', bits << 8)
    return header + pal + xor + andm


def icon_file(images):
    datas = [image_bytes(i) for i in images]
    out = struct.pack('<HHH', 0, 1, len(datas))
    offset = 6 + 16 * len(datas)
    for d in datas:
        out += struct.pack('<BBBBHHII', N, N, 16, 0, 1, 4, len(d), offset)
        offset += len(d)
    return out + b''.join(datas)


NAMES = ('handdraw', 'tornado', 'facetted', 'pixellat', 'emboss', 'graham', 'outline', 'minimum', 'maximum',
         'median', 'sharp', 'hvysharp')

if __name__ == '__main__':
    os.makedirs(os.path.join(HERE, 'icons'), exist_ok=True)
    for name in NAMES:
        with open(os.path.join(HERE, 'icons', 'ib_%s.ico' % name), 'wb') as f:
            f.write(icon_file(variants(glyph(name))))
