#!/usr/bin/env python3
"""Draws the UI framework's own bitmaps and icons (run by hand; the outputs are committed).
The icon 180 the error box shows is the program's (app/shell/res/makeframeart.py).

hilite136.bmp  the highlight frame's 8 x 8 stripes (four black, four white pixels a row,
               each row one pixel left of the row above), 1 bit a pixel
tool245.bmp    the default tool picture, 16 x 15, 16 colours on light grey
arrow258.bmp   the colour control's swap arrow for large buttons, 24 x 24, and its mask
               mask32326.bmp (black where the button face shows)
arrow268.bmp   the same for small buttons, 16 x 16, mask mask269.bmp
attrib211.bmp  the attribute bar's eight images, 16 x 15 each, side by side
drag*.cur      the drop source's cursors: 133 remove, 146 move, 4 copy (a button);
               148 remove, 149 move, 147 copy (a control)
"""
import struct, os

HERE = os.path.dirname(os.path.abspath(__file__))

# the standard 16-colour table (blue, green, red, 0)
VGA = [(0, 0, 0), (0, 0, 128), (0, 128, 0), (0, 128, 128), (128, 0, 0), (128, 0, 128), (128, 128, 0),
       (192, 192, 192), (128, 128, 128), (0, 0, 255), (0, 255, 0), (0, 255, 255), (255, 0, 0),
       (255, 0, 255), (255, 255, 0), (255, 255, 255)]  # (r, g, b)


def rows4(pix, w, h):
    """top-down rows of colour indices -> bottom-up 4-bit rows, 4-byte aligned"""
    stride = ((w * 4 + 31) // 32) * 4
    out = b''
    for y in range(h - 1, -1, -1):
        row = bytearray(stride)
        for x in range(w):
            row[x // 2] |= pix[y][x] << (0 if x & 1 else 4)
        out += bytes(row)
    return out


def rows1(bits, w, h):
    stride = ((w + 31) // 32) * 4
    out = b''
    for y in range(h - 1, -1, -1):
        row = bytearray(stride)
        for x in range(w):
            if bits[y][x]:
                row[x // 8] |= 0x80 >> (x % 8)
        out += bytes(row)
    return out


def table(colors):
    return b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in colors)


def bmp(path, w, h, bpp, colors, data):
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, bpp, 0, len(data), 0, 0, len(colors), 0)
    off = 14 + 40 + 4 * len(colors)
    with open(path, 'wb') as f:
        f.write(b'BM' + struct.pack('<IHHI', off + len(data), 0, 0, off) + info + table(colors) + data)


def stripes():
    bits = [[((x + y) % 8) < 4 for x in range(8)] for y in range(8)]
    bmp(os.path.join(HERE, 'hilite136.bmp'), 8, 8, 1, [(0, 0, 0), (255, 255, 255)], rows1(bits, 8, 8))


def tool():
    # a small gear-like wheel: dark grey ring, blue hub, on light grey (index 7)
    w, h = 16, 15
    pix = [[7] * w for _ in range(h)]
    cx, cy = 7.5, 7
    for y in range(h):
        for x in range(w):
            d2 = (x - cx) ** 2 + (y - cy) ** 2
            if 16 <= d2 <= 36:
                pix[y][x] = 8
            elif d2 < 6:
                pix[y][x] = 12
            if d2 <= 49 and (x == 7 or x == 8 or y == 7) and d2 > 36:
                pix[y][x] = 0
    bmp(os.path.join(HERE, 'tool245.bmp'), w, h, 4, VGA, rows4(pix, w, h))


def swap_arrow(n, pic_name, mask_name):
    """an arrow bent round a corner, heads at both ends (top-left to bottom-right)"""
    pix = [[15] * n for _ in range(n)]
    on = [[False] * n for _ in range(n)]
    t = max(1, n // 12)            # half the shaft's thickness
    h = n // 4                     # head size
    c = n - 1 - h                  # the corner column and row
    for y in range(n):
        for x in range(n):
            # horizontal shaft along the top, vertical shaft down the right
            if abs(y - h) <= t and h <= x <= c or abs(x - c) <= t and h <= y <= n - 1 - h:
                on[y][x] = True
            # head pointing left at (0, h) and head pointing down at (c, n - 1)
            if x <= h and abs(y - h) <= x:
                on[y][x] = True
            if y >= n - 1 - h and abs(x - c) <= (n - 1 - y):
                on[y][x] = True
    for y in range(n):
        for x in range(n):
            if on[y][x]:
                pix[y][x] = 0
    mask = [[0 if not on[y][x] else 15 for x in range(n)] for y in range(n)]
    bmp(os.path.join(HERE, pic_name), n, n, 4, VGA, rows4(pix, n, n))
    bmp(os.path.join(HERE, mask_name), n, n, 4, VGA, rows4(mask, n, n))


def attrib():
    """eight 16 x 15 pictures: parameters, add/remove shape, add/remove paper, add to, load
    from and remove from the predefined list"""
    w, h, k = 16, 15, 8
    pix = [[7] * (w * k) for _ in range(h)]

    def put(i, x, y, c):
        if 0 <= x < w and 0 <= y < h:
            pix[y][i * w + x] = c

    def rect(i, x0, y0, x1, y1, c, fill=None):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                edge = y in (y0, y1) or x in (x0, x1)
                if edge:
                    put(i, x, y, c)
                elif fill is not None:
                    put(i, x, y, fill)

    def plus(i, cx, cy, c):
        for d in range(-2, 3):
            put(i, cx + d, cy, c), put(i, cx, cy + d, c)

    def minus(i, cx, cy, c):
        for d in range(-2, 3):
            put(i, cx + d, cy, c)

    # 0: a brush over a palette
    rect(0, 1, 8, 10, 13, 0, 15)
    for x, c in ((3, 12), (5, 10), (7, 9)):
        put(0, x, 10, c), put(0, x, 11, c)
    for d in range(7):
        put(0, 8 + d, 7 - d, 4), put(0, 9 + d, 7 - d, 4)
    # 1, 2: a shape (ellipse-like) with + / -
    for i, sign in ((1, plus), (2, minus)):
        for y in range(3, 12):
            for x in range(1, 11):
                if ((x - 5.5) / 4.6) ** 2 + ((y - 7) / 4.2) ** 2 <= 1:
                    put(i, x, y, 1)
        sign(i, 12, 3, 0)
    # 3, 4: a sheet of paper with + / -
    for i, sign in ((3, plus), (4, minus)):
        rect(i, 2, 2, 10, 13, 0, 15)
        sign(i, 12, 3, 0)
    # 5, 6, 7: a list box; an arrow in, an arrow out, a cross
    for i in (5, 6, 7):
        rect(i, 1, 6, 11, 13, 0, 15)
        for y in (8, 10):
            for x in range(3, 10):
                put(i, x, y, 8)
    for d in range(5):
        put(5, 13, d, 2), put(6, 13, 4 - d, 2)
    for d in (-1, 0, 1):
        put(5, 13 + d, 4 - abs(d), 2), put(6, 13 + d, abs(d), 2)
    for d in range(5):
        put(7, 11 + d, d, 12), put(7, 15 - d, d, 12)
    bmp(os.path.join(HERE, 'attrib211.bmp'), w * k, h, 4, VGA, rows4(pix, w * k, h))


def cursor(name, badge, plus=False):
    """a 32 x 32 arrow with a badge under it: 'none' a barred circle, 'button' a small button,
    'control' a small field with a drop arrow"""
    n = 32
    px = [[None] * n for _ in range(n)]  # None transparent, 0 black, 1 white
    for y in range(17):
        for x in range(0, y * 2 // 3 + 1):
            px[y][x] = 1
        px[y][0] = 0
        px[y][y * 2 // 3] = 0
    for x in range(0, 11):
        px[16][x] = 0
    if badge == 'none':
        for y in range(18, 32):
            for x in range(10, 24):
                d2 = (x - 16.5) ** 2 + (y - 24.5) ** 2
                if 20 <= d2 <= 42:
                    px[y][x] = 0
                elif d2 < 20:
                    px[y][x] = 1
                if d2 < 42 and abs((x - 16.5) - (y - 24.5)) < 1.2:
                    px[y][x] = 0
    else:
        wdt = 12 if badge == 'button' else 18
        for y in range(20, 30):
            for x in range(10, 10 + wdt):
                px[y][x] = 0 if y in (20, 29) or x in (10, 9 + wdt) else 1
        if badge == 'control':
            for d in range(3):
                for x in range(22 + d, 26 - d):
                    px[24 + d][x] = 0
        if plus:
            for y in range(17, 28):
                for x in range(24, 31):
                    px[y][x] = 1
            for d in range(-2, 3):
                px[22][27 + d] = 0
                px[22 + d][27] = 0
    xor = [[1 if px[y][x] == 1 else 0 for x in range(n)] for y in range(n)]
    andm = [[1 if px[y][x] is None else 0 for x in range(n)] for y in range(n)]
    img = struct.pack('<IiiHHIIiiII', 40, n, 2 * n, 1, 1, 0, 0, 0, 0, 2, 0) + table([(0, 0, 0), (255, 255, 255)])
    img += rows1(xor, n, n) + rows1(andm, n, n)
    head = struct.pack('<HHH', 0, 2, 1) + struct.pack('<BBBBHHII', n, n, 0, 0, 0, 0, len(img), 22)
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(head + img)


if __name__ == '__main__':
    swap_arrow(24, 'arrow258.bmp', 'mask32326.bmp')
    swap_arrow(16, 'arrow268.bmp', 'mask269.bmp')
    attrib()
    cursor('drag133.cur', 'none')
    cursor('drag146.cur', 'button')
    cursor('drag4.cur', 'button', plus=True)
    cursor('drag148.cur', 'none')
    cursor('drag149.cur', 'control')
    cursor('drag147.cur', 'control', plus=True)
    stripes()
    tool()
