#!/usr/bin/env python3
"""Draws the textures and the tool icons of texturefx.

Textures (24-bit grey .bmp, stored bottom row first as usual):
  canvas.bmp   20 x 20, a weave of small squares, 117 grey levels, mean 140
  cracks.bmp   27 x 33, a grain crossed by a few dark cracks, 149 levels, mean 135
  mosaic.bmp   8 x 8, one bevelled tile (the eight rows below, top row of the picture first)
  padding.bmp  50 x 37, diagonal rows of quilted cushions lit from the upper left, 75 levels, mean 104
Every texture spans 0 .. 255. The drawn shapes are mapped onto their levels by rank (each level
about equally common), the levels spread by a power curve chosen so the mean comes out exact.
Icons: ib_txr*.ico, 32 x 32 black strokes with a white rim.
Run it in this folder: /usr/bin/python3 makeart.py
"""
import math
import os
import random
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '../../pagecurlfx/art'))
import makeart as icons  # noqa: E402  (the shared icon writer)

MOSAIC = [[0, 0, 0, 0, 0, 0, 0, 0],
          [0, 128, 255, 255, 255, 255, 255, 0]] + \
         [[0, 128, 192, 192, 192, 192, 255, 0]] * 4 + \
         [[0, 128, 128, 128, 128, 128, 128, 0],
          [0, 0, 0, 0, 0, 0, 0, 0]]


def write_bmp(name, rows):
    h, w = len(rows), len(rows[0])
    stride = (24 * w + 31) // 32 * 4
    data = b''
    for row in reversed(rows):  # bottom row first
        line = b''.join(bytes([v, v, v]) for v in row)
        data += line + b'\0' * (stride - len(line))
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    head = struct.pack('<2sIHHI', b'BM', 14 + 40 + len(data), 0, 0, 54)
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(head + info + data)


def levelled(shape, count, mean):
    """Maps the float picture onto `count` distinct levels 0..255 with the integer mean given."""
    h, w = len(shape), len(shape[0])
    cells = sorted(((shape[y][x], y, x) for y in range(h) for x in range(w)))
    n = len(cells)

    def build(g):
        lv = [round(255 * (k / (count - 1)) ** g) for k in range(count)]
        for k in range(1, count):  # keep the levels apart at both ends
            lv[k] = max(lv[k], lv[k - 1] + 1)
        for k in range(count - 2, -1, -1):
            lv[k] = min(lv[k], lv[k + 1] - 1)
        out = [[0] * w for _ in range(h)]
        for r, (_, y, x) in enumerate(cells):
            out[y][x] = lv[r * count // n]
        return lv, out

    lo, hi = 0.1, 10.0
    for _ in range(200):
        g = (lo + hi) / 2
        lv, out = build(g)
        m = sum(map(sum, out)) // n
        if m == mean and len(set(lv)) == count:
            return out
        if m > mean:
            lo = g
        else:
            hi = g
    # nudge single pixels of the middle levels until the mean holds
    lv, out = build((lo + hi) / 2)
    assert len(set(lv)) == count, 'levels collide'
    raise SystemExit('mean %d not reached' % mean)


def canvas():
    return [[(math.sin(x * math.pi / 2.5) * (1 if (x // 5 + y // 5) % 2 else -1) +
              0.6 * math.cos(y * math.pi / 2.5) + 0.01 * ((x * 7 + y * 13) % 11)) for x in range(20)]
            for y in range(20)]


def cracks():
    rnd = random.Random(7)
    g = [[rnd.random() for x in range(27)] for y in range(33)]
    for (x0, y0, x1, y1) in ((2, 0, 20, 32), (26, 5, 0, 20), (10, 14, 26, 28)):
        steps = 60
        for i in range(steps + 1):
            x = round(x0 + (x1 - x0) * i / steps + math.sin(i / 4))
            y = round(y0 + (y1 - y0) * i / steps)
            if 0 <= x < 27 and 0 <= y < 33:
                g[y][x] -= 3
    return g


def padding():
    out = []
    for y in range(37):
        row = []
        for x in range(50):
            u, v = (x + y) / 12.5, (x - y) / 12.5
            fu, fv = u - math.floor(u), v - math.floor(v)
            bulge = math.sin(math.pi * fu) * math.sin(math.pi * fv)
            light = -math.cos(math.pi * fu) * 0.6 - 0.4 * math.cos(math.pi * fv)
            row.append(bulge * 0.7 + light * 0.5 + 0.001 * ((x * 3 + y * 5) % 7))
        out.append(row)
    return out


def icon(draw):
    c = icons.Canvas()
    draw(c)
    return icons.mono_image(c)


def main():
    write_bmp('mosaic.bmp', MOSAIC)
    write_bmp('canvas.bmp', levelled(canvas(), 117, 140))
    write_bmp('cracks.bmp', levelled(cracks(), 149, 135))
    write_bmp('padding.bmp', levelled(padding(), 75, 104))
    here = os.getcwd()
    os.chdir(HERE)
    icons.HERE = HERE
    pics = {
        'ib_txrcanvas': lambda c: [c.line(4, k, 27, k) or c.line(k, 4, k, 27) for k in range(4, 28, 6)],
        'ib_txrcracks': lambda c: (c.poly([(4, 4), (12, 10), (14, 20), (26, 27)], False),
                                   c.poly([(12, 10), (26, 8)], False), c.poly([(14, 20), (5, 27)], False)),
        'ib_txrmosaic': lambda c: [c.poly([(x, y), (x + 9, y), (x + 9, y + 9), (x, y + 9)])
                                   for x in (4, 17) for y in (4, 17)],
        'ib_txrpadding': lambda c: [c.circle(x, y, 6, 24) for x in (9, 23) for y in (9, 23)],
        'ib_txrnoise': lambda c: [c.dot(x, y) for x in range(3, 29) for y in range(3, 29)
                                  if (x * 73 + y * 151 + x * y * 7) % 5 == 0],
        'ib_txreroded': lambda c: [c.poly([(x, 16 + round(6 * math.sin(x / 3 + k))) for x in range(3, 30, 2)], False)
                                   for k in (0, 2)],
        'ib_txrcustom': lambda c: (c.poly([(4, 6), (27, 6), (27, 25), (4, 25)]),
                                   c.poly([(6, 22), (13, 12), (18, 18), (21, 15), (25, 22)], False)),
    }
    for name, draw in pics.items():
        icons.write(name + '.ico', icon(draw))
    os.chdir(here)


if __name__ == '__main__':
    main()
