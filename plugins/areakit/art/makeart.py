#!/usr/bin/env python3
"""Draws the selection-area tools' icons (the "IBV" resources named by the texts 10000 to
10008): four 24 x 24 images of 16 colours each (normal, disabled, hot, pressed), a marquee of
the tool's shape over a white sheet. Run it in this folder: python3 makeart.py"""
import math
import struct

M = 24
PAL = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
       (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
       (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, NAVY, LGREY, GREY, BLUE, YELLOW, WHITE = 0, 4, 7, 8, 12, 11, 15


def blank():
    return [[None] * M for _ in range(M)]


def dot(g, x, y, c):
    if 0 <= x < M and 0 <= y < M:
        g[y][x] = c


def line(g, x0, y0, x1, y1, dashed=True):
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(n + 1):
        x, y = round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n)
        dot(g, x, y, BLACK if not dashed or (x + y) % 4 < 2 else WHITE)


def outline(g, pts, dashed=True):
    for a, b in zip(pts, pts[1:] + pts[:1]):
        line(g, *a, *b, dashed=dashed)


def glyph(name):
    g = blank()
    if name == 'rectangle':
        outline(g, [(3, 5), (20, 5), (20, 18), (3, 18)])
    elif name == 'ellipse':
        for i in range(72):
            a = 2 * math.pi * i / 72
            dot(g, round(11.5 + 9 * math.cos(a)), round(11.5 + 7 * math.sin(a)), BLACK if i % 4 < 2 else WHITE)
    elif name == 'polygon':
        outline(g, [(3, 18), (8, 4), (20, 8), (15, 13), (20, 20)])
    elif name == 'line':
        line(g, 3, 20, 20, 3, dashed=False)
        line(g, 4, 20, 20, 4, dashed=False)
    elif name == 'text':
        outline(g, [(2, 5), (21, 5), (21, 18), (2, 18)])
        for x in range(7, 17):
            dot(g, x, 8, NAVY)
        for y in range(8, 16):
            dot(g, 11, y, NAVY)
            dot(g, 12, y, NAVY)
    elif name == 'whole':
        for y in range(3, 21):
            for x in range(3, 21):
                g[y][x] = WHITE
        outline(g, [(2, 2), (21, 2), (21, 21), (2, 21)])
    elif name == 'freehand':
        pts = [(4, 12), (6, 6), (12, 4), (18, 6), (20, 12), (16, 17), (10, 19), (6, 16)]
        outline(g, pts)
    elif name == 'wand':
        line(g, 4, 20, 14, 10, dashed=False)
        line(g, 5, 20, 15, 10, dashed=False)
        for (x, y) in ((17, 4), (19, 7), (16, 8), (20, 3), (14, 5)):
            dot(g, x, y, YELLOW)
            dot(g, x + 1, y, BLUE)
    return g


def variants(g):
    grey = [[None if c is None else (LGREY if c in (WHITE, YELLOW) else GREY) for c in row] for row in g]
    hot = [row[:] for row in g]
    for i in range(M):
        hot[i][0] = hot[i][M - 1] = hot[0][i] = hot[M - 1][i] = BLUE
    pressed = blank()
    for y in range(M - 1):
        for x in range(M - 1):
            pressed[y + 1][x + 1] = g[y][x]
    return [g, grey, hot, pressed]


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
        alpha += struct.pack('>I', bits << 8)
    return header + pal + colours + alpha


def icon_file(images):
    datas = [image_bytes(i) for i in images]
    out = struct.pack('<HHH', 0, 1, len(datas))
    offset = 6 + 16 * len(datas)
    for d in datas:
        out += struct.pack('<BBBBHHII', M, M, 16, 0, 1, 4, len(d), offset)
        offset += len(d)
    return out + b''.join(datas)


if __name__ == '__main__':
    for name in ('rectangle', 'text', 'whole', 'ellipse', 'line', 'polygon', 'freehand', 'wand'):
        with open('ib_%s.ico' % name, 'wb') as f:
            f.write(icon_file(variants(glyph(name))))
