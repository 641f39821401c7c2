#!/usr/bin/env python3
"""Draws the art of the insert and pen tools: the icons "ib_insert" (a picture dropped into a
frame) and "ib_pen" (a pen nib over a stroke), four 24 x 24 images of 16 colours each
(normal, disabled, hot, pressed), and the pen's cursor "PEN" (32 x 32, black with a white
rim, the hot spot at the nib's point). Writes plugins/inserttool/ib_insert.ico,
plugins/pentool/ib_pen.ico and plugins/pentool/pen.cur."""
import os
import struct

PLUGINS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PAL = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
       (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
       (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, NAVY, TEAL, LGREY, GREY, RED, GREEN, YELLOW, BLUE, CYAN, WHITE = 0, 4, 6, 7, 8, 9, 10, 11, 12, 14, 15
N = 24


def blank(n=N):
    return [[None] * n for _ in range(n)]


def rect(g, x0, y0, x1, y1, c):
    for y in range(max(0, y0), min(len(g), y1)):
        for x in range(max(0, x0), min(len(g), x1)):
            g[y][x] = c


def line(g, x0, y0, x1, y1, c, w=1):
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(n + 1):
        x, y = round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n)
        rect(g, x, y, x + w, y + w, c)


def insert_glyph():
    g = blank()
    # the frame of the target, dashed
    for i in range(2, 22, 3):
        rect(g, i, 8, i + 2, 9, GREY), rect(g, i, 21, i + 2, 22, GREY)
    for i in range(8, 22, 3):
        rect(g, 2, i, 3, i + 2, GREY), rect(g, 21, i, 22, i + 2, GREY)
    # the picture coming down into it
    rect(g, 6, 2, 18, 12, NAVY)
    rect(g, 7, 3, 17, 11, CYAN)
    rect(g, 7, 8, 17, 11, GREEN)
    rect(g, 13, 4, 15, 6, YELLOW)
    # the arrow
    line(g, 12, 13, 12, 18, RED, 2)
    line(g, 9, 16, 12, 19, RED), line(g, 15, 16, 12, 19, RED)
    return g


def pen_glyph():
    g = blank()
    # the stroke the pen leaves
    for x in range(2, 14):
        y = 20 - (x - 2) // 4
        rect(g, x, y, x + 1, y + 2, BLUE)
    # the pen, from its nib at (13, 16) up to the right
    for k in range(9):
        x, y = 14 + k, 15 - k
        rect(g, x - 1, y - 1, x + 2, y + 2, YELLOW if k > 2 else LGREY)
    line(g, 13, 16, 22, 7, BLACK)
    rect(g, 12, 16, 14, 18, BLACK)
    return g


def variants(g):
    grey = [[None if c is None else (LGREY if c in (WHITE, LGREY, YELLOW, CYAN, GREEN) else GREY) for c in row]
            for row in g]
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


def pen_cursor():
    """32 x 32 monochrome cursor: a slanted pen, its point at (2, 29)."""
    M = 32
    ink = set()
    for k in range(22):
        x, y = 3 + k, 28 - k
        for d in (-2, -1, 0, 1, 2):
            if k < 3 and abs(d) > k:
                continue
            ink.add((x + d, y))
    ink.add((2, 29))
    inner = {(3 + k, 28 - k) for k in range(4, 20)}
    rim = set()
    for (x, y) in ink:
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                p = (x + dx, y + dy)
                if 0 <= p[0] < M and 0 <= p[1] < M and p not in ink:
                    rim.add(p)
    xor_rows, and_rows = [], []
    for y in range(M - 1, -1, -1):
        xr, ar = 0, 0
        for x in range(M):
            bit = 1 << (31 - x)
            if (x, y) in inner:
                xr |= bit  # white core
            elif (x, y) in ink:
                pass
            elif (x, y) in rim:
                xr |= bit
            else:
                ar |= bit
        xor_rows.append(struct.pack('>I', xr))
        and_rows.append(struct.pack('>I', ar))
    header = struct.pack('<IiiHHIIiiII', 40, M, 2 * M, 1, 1, 0, 0, 0, 0, 2, 0)
    img = header + bytes([0, 0, 0, 0, 255, 255, 255, 0]) + b''.join(xor_rows) + b''.join(and_rows)
    head = struct.pack('<HHH', 0, 2, 1)
    entry = struct.pack('<BBBBHHII', M, M, 2, 0, 2, 29, len(img), 22)
    return head + entry + img


if __name__ == '__main__':
    with open(os.path.join(PLUGINS, 'inserttool', 'ib_insert.ico'), 'wb') as f:
        f.write(icon_file(variants(insert_glyph())))
    os.makedirs(os.path.join(PLUGINS, 'pentool'), exist_ok=True)
    with open(os.path.join(PLUGINS, 'pentool', 'ib_pen.ico'), 'wb') as f:
        f.write(icon_file(variants(pen_glyph())))
    with open(os.path.join(PLUGINS, 'pentool', 'pen.cur'), 'wb') as f:
        f.write(pen_cursor())
