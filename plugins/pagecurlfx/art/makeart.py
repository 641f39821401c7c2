#!/usr/bin/env python3
"""Draws the icons and the cursor of pagecurlfx, lenscorrectfx, burstfx and randdeformfx.

Tool icons (32 x 32, black strokes with a white rim, the rest transparent):
  ../../burstfx/art/      lva_burst, lva_blot, lva_splash, lva_quake, lva_qsands, lva_bholes
  ../../randdeformfx/art/ ib_random
  ./                      ib_pagec, and the eight direction buttons dir0 .. dir7 (16 colours:
                          the page white, the rolled corner grey with a dark edge, the
                          uncovered corner left transparent)
  ../../lenscorrectfx/art/ ib_sdist, ib_tdist and the picking cursor pick.cur (cross hairs
                          with a ring, hot spot at the centre)
Rows of a work area are numbered from the bottom, as in the pictures themselves: a direction
whose apex is on the rectangle's first row has its rolled corner at the bottom of the icon.
Run it in this folder: python3 makeart.py
"""
import math
import os
import struct

N = 32
HERE = os.path.dirname(os.path.abspath(__file__))


class Canvas:
    def __init__(self):
        self.ink = set()

    def dot(self, x, y):
        if 0 <= x < N and 0 <= y < N:
            self.ink.add((int(x), int(y)))

    def line(self, x0, y0, x1, y1):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(int(n) + 1):
            self.dot(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n))

    def poly(self, pts, closed=True):
        for a, b in zip(pts, pts[1:] + (pts[:1] if closed else [])):
            self.line(*a, *b)

    def circle(self, cx, cy, r, steps=48):
        self.poly([(round(cx + r * math.cos(2 * math.pi * k / steps)),
                    round(cy + r * math.sin(2 * math.pi * k / steps))) for k in range(steps)])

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
    return header + palette + b''.join(xor_rows) + b''.join(and_rows), 2, 1


def colour_image(pixels):
    """pixels[(x, y)] = palette index (y = 0 the top row); missing pixels are transparent."""
    pal = [(0, 0, 0), (255, 255, 255), (160, 160, 160), (96, 96, 96)] + [(0, 0, 0)] * 12
    xor_rows, and_rows = [], []
    for y in range(N - 1, -1, -1):
        nib = [pixels.get((x, y), 0) for x in range(N)]
        xor_rows.append(bytes((nib[i] << 4) | nib[i + 1] for i in range(0, N, 2)))
        ar = 0
        for x in range(N):
            if (x, y) not in pixels:
                ar |= 1 << (31 - x)
        and_rows.append(struct.pack('>I', ar))
    header = struct.pack('<IiiHHIIiiII', 40, N, 2 * N, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b''.join(bytes([b, g, r, 0]) for (r, g, b) in pal)
    return header + palette + b''.join(xor_rows) + b''.join(and_rows), 16, 4


def write(path, image, kind=1, hot=(0, 0)):
    img, colours, bits = image
    head = struct.pack('<HHH', 0, kind, 1)
    a, b = (1, bits) if kind == 1 else hot
    entry = struct.pack('<BBBBHHII', N, N, colours % 256, 0, a, b, len(img), 22)
    with open(os.path.join(HERE, path), 'wb') as f:
        f.write(head + entry + img)


def rays(c, inward, count, rough):
    for k in range(count):
        a = 2 * math.pi * k / count
        r0, r1 = (4, 14) if not inward else (6, 15)
        if rough and k % 2:
            r1 -= 4
        x0, y0 = 16 + r0 * math.cos(a), 16 + r0 * math.sin(a)
        x1, y1 = 16 + r1 * math.cos(a), 16 + r1 * math.sin(a)
        c.line(round(x0), round(y0), round(x1), round(y1))
        tip = (x0, y0) if inward else (x1, y1)
        back = -1 if not inward else 1
        for s in (-0.5, 0.5):
            c.line(round(tip[0]), round(tip[1]), round(tip[0] + 3 * back * math.cos(a + s)),
                   round(tip[1] + 3 * back * math.sin(a + s)))


def blob(c, lobes, r, amp):
    c.poly([(round(16 + (r + amp * math.sin(lobes * 2 * math.pi * k / 40)) * math.cos(2 * math.pi * k / 40)),
             round(16 + (r + amp * math.sin(lobes * 2 * math.pi * k / 40)) * math.sin(2 * math.pi * k / 40)))
            for k in range(40)])


def accidents():
    out = {}
    c = Canvas(); rays(c, False, 8, True); out['lva_burst'] = c
    c = Canvas(); blob(c, 6, 11, 3); c.circle(16, 16, 3); out['lva_blot'] = c
    c = Canvas()
    for k in range(14):
        a = 2.4 * k
        r = 3 + k
        c.dot(round(16 + r * math.cos(a)), round(16 + r * math.sin(a)))
        c.dot(round(17 + r * math.cos(a)), round(16 + r * math.sin(a)))
    c.circle(16, 16, 2); out['lva_splash'] = c
    c = Canvas(); rays(c, True, 8, True); c.poly([(4, 16), (10, 12), (14, 20), (19, 11), (23, 19), (28, 16)], closed=False)
    out['lva_quake'] = c
    c = Canvas(); blob(c, 5, 10, 2); blob(c, 5, 5, 1); out['lva_qsands'] = c
    c = Canvas()
    for k in range(3):
        c.poly([(round(16 + (3 + 4 * k + t / 6) * math.cos(t / 3 + k)), round(16 + (3 + 4 * k + t / 6) * math.sin(t / 3 + k)))
                for t in range(0, 18)], closed=False)
    c.circle(16, 16, 2); out['lva_bholes'] = c
    return out


def random_icon():
    c = Canvas()
    for k in range(5):
        y = 5 + 5 * k
        c.poly([(x, y + round(2 * math.sin(x * 0.7 + k * 1.3) + math.sin(x * 1.9 + k))) for x in range(3, 30, 2)],
               closed=False)
    return c


def page_icon():
    c = Canvas()
    c.poly([(4, 4), (27, 4), (27, 27), (13, 27)], closed=False)
    c.line(4, 4, 4, 18)
    c.poly([(4, 18), (13, 27), (14, 20), (10, 17)])
    return c


def direction_icon(d):
    """The rolled corner of direction d, drawn in the frame of the apex: a runs along the edge
    on which the roll's distance is measured, b across toward the edge the circle rests on."""
    first_col = d in (0, 3, 5, 6)
    first_row = d in (0, 2, 4, 6)
    type_a = d in (0, 3, 4, 7)
    lo, hi = 3, 28
    n = hi - lo
    centre = math.atan2(9, 21)  # the cone's axis, from the b axis
    half = 0.16
    pix = {}
    for b in range(n + 1):
        for a in range(n + 1):
            ang = math.atan2(a, b) if (a or b) else centre
            dist = math.hypot(a, b)
            if dist > 24:
                k = 1
            elif abs(ang - centre) < half:
                k = 3 if abs(abs(ang - centre) - half) < 0.05 else 2  # the roll, darker at its rims
            elif ang < centre:
                k = None  # uncovered: the background shows
            else:
                k = 1
            if a in (0, n) or b in (0, n):
                k = 3 if k is not None else None
            col, row = (a, b) if type_a else (b, a)
            x = lo + col if first_col else hi - col
            y = hi - row if first_row else lo + row
            if k is not None:
                pix[(x, y)] = k
    # the open end of the roll
    ca, cb = 9 * 24 / math.hypot(9, 21), 21 * 24 / math.hypot(9, 21)
    for t in range(24):
        a = round(ca + 3 * math.cos(2 * math.pi * t / 24))
        b = round(cb + 3 * math.sin(2 * math.pi * t / 24))
        if 0 <= a <= n and 0 <= b <= n:
            col, row = (a, b) if type_a else (b, a)
            pix[(lo + col if first_col else hi - col, hi - row if first_row else lo + row)] = 3
    return pix


def pick_cursor():
    c = Canvas()
    c.circle(16, 16, 6)
    c.line(16, 2, 16, 12)
    c.line(16, 20, 16, 30)
    c.line(2, 16, 12, 16)
    c.line(20, 16, 30, 16)
    return c


if __name__ == '__main__':
    for name, c in accidents().items():
        write('../../burstfx/art/%s.ico' % name, mono_image(c))
    write('../../randdeformfx/art/ib_random.ico', mono_image(random_icon()))
    write('ib_pagec.ico', mono_image(page_icon()))
    for d in range(8):
        write('dir%d.ico' % d, colour_image(direction_icon(d)))
    write('../../lenscorrectfx/art/pick.cur', mono_image(pick_cursor()), 2, (16, 16))
    s = Canvas()
    s.circle(16, 16, 12)
    for k in (-8, 0, 8):
        s.poly([(16 + k + round(2 * math.sin(y / 7.6)) * (1 if k else 0), y) for y in range(6, 27, 2)], closed=False)
        s.poly([(y, 16 + k + round(2 * math.sin(y / 7.6)) * (1 if k else 0)) for y in range(6, 27, 2)], closed=False)
    write('../../lenscorrectfx/art/ib_sdist.ico', mono_image(s))
    t = Canvas()
    t.poly([(8, 5), (24, 5), (29, 27), (3, 27)])
    t.line(16, 5, 16, 27)
    t.line(6, 16, 26, 16)
    write('../../lenscorrectfx/art/ib_tdist.ico', mono_image(t))
