#!/usr/bin/env python3
"""Draws the Canvas size dialog's anchor icons: 305 the anchor (a filled square) and the arrows
around it, 301 up-left, 302 up, 303 up-right, 304 left, 306 right, 308 down, 309 down-right,
311 down-left. 16 x 16, 16 colours, black on a transparent ground.
Run it in this folder: python3 makeanchors.py"""
import struct

M = 16
PAL = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
       (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
       (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK = 0
ARROWS = {301: (-1, -1), 302: (0, -1), 303: (1, -1), 304: (-1, 0), 306: (1, 0), 308: (0, 1), 309: (1, 1),
          311: (-1, 1)}


def blank():
    return [[None] * M for _ in range(M)]


def dot(g, x, y):
    if 0 <= x < M and 0 <= y < M:
        g[y][x] = BLACK


def line(g, x0, y0, x1, y1):
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(n + 1):
        x, y = round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n)
        dot(g, x, y)
        dot(g, x + 1, y)
        dot(g, x, y + 1)


def glyph(icon):
    g = blank()
    if icon == 305:
        for y in range(4, 12):
            for x in range(4, 12):
                dot(g, x, y)
        return g
    dx, dy = ARROWS[icon]
    c = 7
    tx, ty = c + 5 * dx, c + 5 * dy
    line(g, c - 5 * dx, c - 5 * dy, tx, ty)
    # the head: two strokes back from the tip, turned 45 degrees either side
    for sx, sy in ((dx - dy, dy + dx), (dx + dy, dy - dx)):
        n = max(abs(sx), abs(sy))
        line(g, tx, ty, tx - 4 * sx // n, ty - 4 * sy // n)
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
        alpha += struct.pack('>I', bits << 16)
    return header + pal + colours + alpha


def icon_file(img):
    d = image_bytes(img)
    return struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', M, M, 16, 0, 1, 4, len(d), 22) + d


if __name__ == '__main__':
    for icon in [305] + sorted(ARROWS):
        with open('anchor%d.ico' % icon, 'wb') as f:
            f.write(icon_file(glyph(icon)))
