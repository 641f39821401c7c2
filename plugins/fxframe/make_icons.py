#!/usr/bin/env python3
"""Draws the filter modules' tool icons: one icon file a module, four 24 x 24 images of
16 colours (normal, disabled, hot, pressed). Run from anywhere; writes beside each module's
sources (plugins/<module>/<icon>.ico)."""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
PLUGINS = os.path.dirname(HERE)

# the 16-colour palette (the classic VGA order)
PAL = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
       (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
       (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, GREY, LGREY, WHITE, RED, BLUE, YELLOW, GREEN, CYAN, NAVY, TEAL, MAROON = 0, 8, 7, 15, 9, 12, 11, 10, 14, 4, 6, 1
N = 24


def blank():
    return [[None] * N for _ in range(N)]


def rect(img, x0, y0, x1, y1, c):
    for y in range(max(0, y0), min(N, y1)):
        for x in range(max(0, x0), min(N, x1)):
            img[y][x] = c


def disc(img, cx, cy, r, c):
    for y in range(N):
        for x in range(N):
            if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                img[y][x] = c


def line(img, x0, y0, x1, y1, c):
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(n + 1):
        x = round(x0 + (x1 - x0) * i / n)
        y = round(y0 + (y1 - y0) * i / n)
        if 0 <= x < N and 0 <= y < N:
            img[y][x] = c


def glyph(name):
    g = blank()
    if name == 'blur':
        for r, c in ((10, LGREY), (7, GREY), (4, NAVY)):
            disc(g, 12, 12, r, c)
    elif name == 'smooth':
        for x in range(2, 22):
            y = 12 + round(5 * math.sin(x / 3.0))
            rect(g, x, y, x + 1, y + 3, BLUE)
    elif name == 'buttonize':
        rect(g, 3, 3, 21, 21, LGREY)
        rect(g, 3, 3, 21, 5, WHITE), rect(g, 3, 3, 5, 21, WHITE)
        rect(g, 3, 19, 21, 21, GREY), rect(g, 19, 3, 21, 21, GREY)
    elif name == 'hotwax':
        disc(g, 12, 13, 8, YELLOW)
        disc(g, 10, 10, 3, WHITE)
        rect(g, 11, 1, 13, 6, RED)
    elif name in ('relief', 'colorrelief'):
        for i in range(4, 20):
            line(g, 4, i, 20, i, GREY if name == 'relief' else TEAL)
        line(g, 4, 4, 20, 4, WHITE), line(g, 4, 4, 4, 20, WHITE)
        line(g, 5, 20, 20, 20, BLACK), line(g, 20, 5, 20, 20, BLACK)
        if name == 'colorrelief':
            disc(g, 12, 12, 4, RED)
    elif name == 'noise':
        seed = 7
        for y in range(3, 21):
            for x in range(3, 21):
                seed = (seed * 214013 + 2531011) & 0xFFFFFFFF
                v = (seed >> 16) & 0x7FFF
                g[y][x] = (BLACK, GREY, LGREY, WHITE)[v & 3]
    elif name == 'crystallize':
        for (x0, y0, x1, y1, c) in ((3, 3, 12, 11, CYAN), (12, 3, 21, 13, BLUE), (3, 11, 10, 21, TEAL),
                                    (10, 13, 21, 21, NAVY), (10, 11, 12, 13, CYAN)):
            rect(g, x0, y0, x1, y1, c)
    elif name == 'patchwork':
        for y in range(3, 21, 6):
            for x in range(3, 21, 6):
                rect(g, x, y, x + 6, y + 6, LGREY)
                line(g, x, y, x + 5, y, WHITE), line(g, x, y, x, y + 5, WHITE)
                line(g, x + 5, y + 1, x + 5, y + 5, GREY), line(g, x + 1, y + 5, x + 5, y + 5, GREY)
    elif name == 'sigma12':
        for y in range(5):
            for x in range(5):
                rect(g, 2 + 4 * x, 2 + 4 * y, 5 + 4 * x, 5 + 4 * y, RED if (x, y) == (2, 2) else GREY)
    elif name == 'motion':
        for i, c in ((0, LGREY), (3, GREY), (6, BLUE)):
            disc(g, 8 + i, 12, 5, c)
        for y in (8, 12, 16):
            line(g, 1, y, 6, y, GREY)
    return g


def variants(g):
    normal = [[c for c in row] for row in g]
    grey = [[None if c is None else (GREY if c not in (WHITE, LGREY) else LGREY) for c in row] for row in g]
    hot = [[c for c in row] for row in g]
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
    xor = b''
    andm = b''
    for y in range(N - 1, -1, -1):  # bottom row first
        row = img[y]
        px = [0 if c is None else c for c in row]
        xor += bytes((px[i] << 4) | px[i + 1] for i in range(0, N, 2))  # 12 bytes, already aligned
        bits = 0
        for x in range(N):
            bits = (bits << 1) | (1 if row[x] is None else 0)
        andm += struct.pack('>I', bits << 8)  # 24 bits padded to 32
    return header + pal + xor + andm


def icon_file(images):
    datas = [image_bytes(i) for i in images]
    out = struct.pack('<HHH', 0, 1, len(datas))
    offset = 6 + 16 * len(datas)
    for d in datas:
        out += struct.pack('<BBBBHHII', N, N, 16, 0, 1, 4, len(d), offset)
        offset += len(d)
    return out + b''.join(datas)


MODULES = {'blurfx': 'blur', 'smoothfx': 'smooth', 'buttonizefx': 'buttonize', 'hotwaxfx': 'hotwax',
           'relieffx': 'relief', 'colorrelieffx': 'colorrelief', 'addnoisefx': 'noise',
           'crystallizefx': 'crystallize', 'mosaic3dfx': 'patchwork', 'customfilterfx': 'sigma12',
           'motionblurfx': 'motion'}

if __name__ == '__main__':
    for module, name in MODULES.items():
        folder = os.path.join(PLUGINS, module)
        if not os.path.isdir(folder):
            continue
        with open(os.path.join(folder, 'ib_%s.ico' % name), 'wb') as f:
            f.write(icon_file(variants(glyph(name))))
