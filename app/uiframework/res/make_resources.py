#!/usr/bin/env python3
"""Draws the UI framework's own bitmaps and icons (run by hand; the outputs are committed).

hilite136.bmp  the highlight frame's 8 x 8 stripes (four black, four white pixels a row,
               each row one pixel left of the row above), 1 bit a pixel
tool245.bmp    the default tool picture, 16 x 15, 16 colours on light grey
error180.ico   the error box's icon, 32 x 32, 16 colours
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


def error_icon():
    w = h = 32
    pix = [[0] * w for _ in range(h)]
    mask = [[1] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            d2 = (x - 15.5) ** 2 + (y - 15.5) ** 2
            if d2 <= 14.5 ** 2:
                mask[y][x] = 0
                pix[y][x] = 9  # red disc
                # a white cross
                if abs((x - 15.5) - (y - 15.5)) < 2.5 and d2 < 9 ** 2 or abs((x - 15.5) + (y - 15.5)) < 2.5 and d2 < 9 ** 2:
                    pix[y][x] = 15
    img = struct.pack('<IiiHHIIiiII', 40, w, 2 * h, 1, 4, 0, 0, 0, 0, 16, 0) + table(VGA) + rows4(pix, w, h) + rows1(mask, w, h)
    head = struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', w, h, 16, 0, 1, 4, len(img), 22)
    with open(os.path.join(HERE, 'error180.ico'), 'wb') as f:
        f.write(head + img)


if __name__ == '__main__':
    stripes()
    tool()
    error_icon()
