#!/usr/bin/env python3
"""Draws the photo-repair modules' tool icons: one icon file a module, four 24 x 24 images of
16 colours (normal, disabled, hot, pressed). Writes plugins/<module>/<icon>.ico."""
import math
import os
import struct

PLUGINS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PAL = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
       (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
       (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, MAROON, NAVY, TEAL, LGREY, GREY, RED, YELLOW, BLUE, CYAN, WHITE = 0, 1, 4, 6, 7, 8, 9, 11, 12, 14, 15
N = 24


def blank():
    return [[None] * N for _ in range(N)]


def rect(g, x0, y0, x1, y1, c):
    for y in range(max(0, y0), min(N, y1)):
        for x in range(max(0, x0), min(N, x1)):
            g[y][x] = c


def disc(g, cx, cy, r, c):
    for y in range(N):
        for x in range(N):
            if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                g[y][x] = c


def line(g, x0, y0, x1, y1, c):
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(n + 1):
        x, y = round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n)
        if 0 <= x < N and 0 <= y < N:
            g[y][x] = c


def glyph(name):
    g = blank()
    if name == 'redeye':
        disc(g, 12, 12, 10, WHITE)
        disc(g, 12, 12, 6, GREY)
        disc(g, 12, 12, 3, RED)
    elif name == 'cutout':
        rect(g, 2, 2, 22, 22, LGREY)
        rect(g, 6, 6, 18, 18, WHITE)
        rect(g, 6, 6, 18, 9, GREY), rect(g, 6, 6, 9, 18, GREY)
    elif name == 'demoire':
        for x in range(2, 22, 2):
            line(g, x, 2, x + 6, 21, NAVY)
        rect(g, 12, 2, 22, 22, LGREY)
    elif name == 'focus1':
        disc(g, 12, 12, 10, LGREY)
        disc(g, 12, 12, 6, CYAN)
        disc(g, 12, 12, 2, BLUE)
    elif name == 'scratch':
        rect(g, 2, 2, 22, 22, YELLOW)
        line(g, 4, 20, 19, 3, BLACK)
        line(g, 5, 20, 20, 3, GREY)
    elif name == 'jden':
        for y in range(2, 22, 8):
            for x in range(2, 22, 8):
                rect(g, x, y, x + 8, y + 8, LGREY if (x + y) % 16 else GREY)
        line(g, 2, 21, 21, 2, BLUE)
    elif name == 'dust':
        rect(g, 2, 2, 22, 22, WHITE)
        for (x, y) in ((6, 6), (15, 8), (9, 16), (18, 18), (12, 12)):
            rect(g, x, y, x + 2, y + 2, BLACK)
    elif name == 'sigma15':
        rect(g, 2, 2, 12, 22, GREY)
        rect(g, 12, 2, 22, 22, WHITE)
        line(g, 11, 2, 11, 21, BLACK)
        line(g, 12, 2, 12, 21, WHITE)
    elif name == 'bskin':
        disc(g, 12, 12, 10, (YELLOW))
        disc(g, 8, 10, 2, MAROON), disc(g, 16, 10, 2, MAROON)
        line(g, 8, 16, 16, 16, RED)
    return g


def variants(g):
    grey = [[None if c is None else (LGREY if c in (WHITE, LGREY, YELLOW, CYAN) else GREY) for c in row] for row in g]
    hot = [row[:] for row in g]
    for i in range(N):
        hot[i][0] = hot[i][N - 1] = hot[0][i] = hot[N - 1][i] = BLUE
    pressed = blank()
    for y in range(N - 1):
        for x in range(N - 1):
            pressed[y + 1][x + 1] = g[y][x]
    return [g, grey, hot, pressed]


def image_bytes(img):
    header = struct.pack('<IiiHHIIiiII', 40, N, 2 * N, 1, 4, 0, 0, 0, 0, 16, 0)
    pal = b''.join(struct.pack('<BBBB', b, gr, r, 0) for (r, gr, b) in PAL)
    colours, alpha = b'', b''
    for y in range(N - 1, -1, -1):
        row = img[y]
        px = [0 if c is None else c for c in row]
        colours += bytes((px[i] << 4) | px[i + 1] for i in range(0, N, 2))
        bits = 0
        for c in row:
            bits = (bits << 1) | (1 if c is None else 0)
        alpha += struct.pack('>I', bits << 8)
    return header + pal + colours + alpha


def icon_file(images):
    datas = [image_bytes(i) for i in images]
    out = struct.pack('<HHH', 0, 1, len(datas))
    offset = 6 + 16 * len(datas)
    for d in datas:
        out += struct.pack('<BBBBHHII', N, N, 16, 0, 1, 4, len(d), offset)
        offset += len(d)
    return out + b''.join(datas)


MODULES = {'redeyefx': 'redeye', 'cutoutfx': 'cutout', 'demoirefx': 'demoire', 'softfocusfx': 'focus1',
           'scratchfx': 'scratch', 'jpegcleanfx': 'jden', 'dustfx': 'dust', 'smartsharpfx': 'sigma15',
           'skinmakeupfx': 'bskin'}

if __name__ == '__main__':
    for module, name in MODULES.items():
        with open(os.path.join(PLUGINS, module, 'ib_%s.ico' % name), 'wb') as f:
            f.write(icon_file(variants(glyph(name))))
