#!/usr/bin/env python3
"""Draws the crop tool's six cursors (32 x 32 monochrome .cur: move, moving, the vertical and
horizontal edge arrows and the two diagonal corner arrows; black strokes with a white rim) and
its tool icon IB_CROP (four 24 x 24 images of 16 colours: normal, disabled, hot, pressed).
Run it in this folder to write the files again: python3 makeart.py"""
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

    def arrow(self, x0, y0, x1, y1):
        """a double arrow from (x0, y0) to (x1, y1) with heads at both ends"""
        self.line(x0, y0, x1, y1)
        dx, dy = (x1 > x0) - (x1 < x0), (y1 > y0) - (y1 < y0)
        for (ex, ey, sx, sy) in ((x0, y0, dx, dy), (x1, y1, -dx, -dy)):
            # two barbs of length 4 turned 45 degrees each way from the shaft
            for (bx, by) in ((sx - sy, sy + sx), (sx + sy, sy - sx)):
                bx, by = (bx > 0) - (bx < 0), (by > 0) - (by < 0)
                self.line(ex, ey, ex + 4 * bx, ey + 4 * by)

    def cur(self, hot):
        white = set()
        for (x, y) in self.ink:
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    q = (x + dx, y + dy)
                    if q not in self.ink and 0 <= q[0] < N and 0 <= q[1] < N:
                        white.add(q)
        xor_rows, and_rows = [], []
        for y in range(N - 1, -1, -1):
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


def cursors():
    c = {}
    move = Canvas()
    move.arrow(16, 6, 16, 26)
    move.arrow(6, 16, 26, 16)
    c["move.cur"] = move.cur((16, 16))
    moving = Canvas()
    moving.arrow(16, 6, 16, 26)
    moving.arrow(6, 16, 26, 16)
    for x in range(13, 20):
        moving.line(x, 13, x, 19)
    c["moving.cur"] = moving.cur((16, 16))
    ns = Canvas()
    ns.arrow(16, 5, 16, 27)
    c["sizens.cur"] = ns.cur((16, 16))
    we = Canvas()
    we.arrow(5, 16, 27, 16)
    c["sizewe.cur"] = we.cur((16, 16))
    nesw = Canvas()
    nesw.arrow(25, 7, 7, 25)
    c["sizenesw.cur"] = nesw.cur((16, 16))
    nwse = Canvas()
    nwse.arrow(7, 7, 25, 25)
    c["sizenwse.cur"] = nwse.cur((16, 16))
    return c


# ---- the icon ----
M = 24
PAL = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
       (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
       (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, NAVY, LGREY, GREY, BLUE, WHITE = 0, 4, 7, 8, 12, 15


def icon_glyph():
    g = [[None] * M for _ in range(M)]

    def rect(x0, y0, x1, y1, c):
        for y in range(y0, y1):
            for x in range(x0, x1):
                g[y][x] = c
    # the two crop angles, and the cut-out picture between them
    rect(6, 8, 17, 17, WHITE)
    rect(4, 2, 6, 19, BLACK)
    rect(4, 17, 21, 19, BLACK)
    rect(17, 5, 19, 22, NAVY)
    rect(2, 5, 19, 7, NAVY)
    rect(8, 11, 13, 15, BLUE)
    return g


def variants(g):
    grey = [[None if c is None else (LGREY if c == WHITE else GREY) for c in row] for row in g]
    hot = [row[:] for row in g]
    for i in range(M):
        hot[i][0] = hot[i][M - 1] = hot[0][i] = hot[M - 1][i] = BLUE
    pressed = [[None] * M for _ in range(M)]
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
    for name, data in cursors().items():
        with open(name, 'wb') as f:
            f.write(data)
    with open('ib_crop.ico', 'wb') as f:
        f.write(icon_file(variants(icon_glyph())))
