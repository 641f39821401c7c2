#!/usr/bin/env python3
"""Draws the library's own bitmaps and cursors (run by hand; the outputs are committed):
artstyles.bmp (bitmap 160: 36 artistic text styles of 32 x 32 in one row, 8-bit, white
background), pipe.cur ("PIPE", the colour picker), pen1014.cur (cursor 1014, a cross-hair
pipette), trpen.cur ("TRPEN", the pen shown while Shift paints a palette cell) and the
colour scroll control's thumbs: thumbh.bmp (bitmap 129, 9 x 6, pointing up at the bar above
it), thumbv.bmp (bitmap 131, 6 x 9, pointing left) and thumbsize.bmp (bitmap 132, 9 x 6,
whose size gives the thumb's length and depth), 24-bit."""
import struct, math, os

HERE = os.path.dirname(os.path.abspath(__file__))

def in_letter(x, y, slant=0.0, bold=0):
    # A capital A: two legs and a bar, in a 32 x 32 cell, y downwards.
    y0, y1 = 5, 27
    if y < y0 or y > y1:
        return False
    x = x - slant * (y1 - y)
    t = (y - y0) / (y1 - y0)
    cx = 16
    half = 1.5 + 9.5 * t
    w = 2.6 + bold
    left, right = cx - half, cx + half
    if abs(x - left) <= w / 2 + 0.3 or abs(x - right) <= w / 2 + 0.3:
        return True
    return 18 <= y <= 20 + bold // 2 and left <= x <= right

PALETTE = [(255, 255, 255), (0, 0, 0), (128, 128, 128), (192, 192, 192)]
def colour_index(rgb):
    if rgb not in PALETTE:
        PALETTE.append(rgb)
    return PALETTE.index(rgb)

def fill_colour(kind, x, y):
    if kind == 0: return (0, 0, 0)
    if kind == 1: return (200, 0, 0)
    if kind == 2: return (0, 0, 200)
    if kind == 3: return (255, int(40 + 6 * y) if y < 35 else 250, 0)
    if kind == 4: return (0, 150, 0)
    return (120, 0, 160) if (y // 3) % 2 == 0 else (240, 160, 0)

def style_cell(style):
    fill, effect = style % 6, style // 6
    cell = [[colour_index((255, 255, 255))] * 32 for _ in range(32)]
    def put(x, y, rgb):
        if 0 <= x < 32 and 0 <= y < 32:
            cell[y][x] = colour_index(rgb)
    for y in range(32):
        for x in range(32):
            slant = 0.35 if effect == 5 else 0.0
            bold = 2 if effect == 4 else 0
            inside = in_letter(x, y, slant, bold)
            if effect == 2 and in_letter(x - 2, y - 2):
                put(x, y, (128, 128, 128))
            if effect == 3:
                for d in (3, 2, 1):
                    if in_letter(x - d, y - d):
                        put(x, y, (192, 192, 192))
            if inside:
                if effect == 1:
                    edge = not all(in_letter(x + dx, y + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
                    put(x, y, fill_colour(fill, x, y) if edge else (255, 255, 255))
                else:
                    put(x, y, fill_colour(fill, x, y))
    return cell

def write_bmp(path, rows, width, height):
    # 8-bit bottom-up BMP with the palette collected above.
    stride = (width + 3) & ~3
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    pal += b"\0" * (4 * 256 - len(pal))
    pixels = b"".join(bytes(rows[y]) + b"\0" * (stride - width) for y in range(height - 1, -1, -1))
    off = 14 + 40 + len(pal)
    hdr = struct.pack("<2sIHHI", b"BM", off + len(pixels), 0, 0, off)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(pixels), 2835, 2835, 256, 0)
    with open(path, "wb") as f:
        f.write(hdr + info + pal + pixels)

def write_bmp24(path, rows):
    # 24-bit bottom-up BMP; rows are lists of (r, g, b), top row first.
    height, width = len(rows), len(rows[0])
    stride = (3 * width + 3) & ~3
    pixels = b"".join(b"".join(struct.pack("<BBB", b, g, r) for r, g, b in rows[y]) + b"\0" * (stride - 3 * width)
                      for y in range(height - 1, -1, -1))
    off = 14 + 40
    hdr = struct.pack("<2sIHHI", b"BM", off + len(pixels), 0, 0, off)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(hdr + info + pixels)

def thumb_up():
    # A black triangle with its tip at the top middle, on the light grey of the control.
    grey, black = (192, 192, 192), (0, 0, 0)
    return [[black if abs(x - 4) <= y else grey for x in range(9)]
            for y in range(6)]

def write_cur(path, shape, hot):
    # 32 x 32 monochrome cursor: shape rows of '.', 'X' (black), 'o' (white), ' ' transparent.
    xor_rows, and_rows = [], []
    for y in range(31, -1, -1):
        line = shape[y] if y < len(shape) else ""
        line = line.ljust(32)
        xb, ab = 0, 0
        for x in range(32):
            c = line[x]
            bit = 1 << (31 - x)
            if c == ' ' or c == '.':
                ab |= bit  # transparent
            elif c == 'o':
                xb |= bit
        xor_rows.append(struct.pack(">I", xb))
        and_rows.append(struct.pack(">I", ab))
    info = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 1, 0, 256, 0, 0, 2, 0)
    pal = struct.pack("<BBBBBBBB", 0, 0, 0, 0, 255, 255, 255, 0)
    body = info + pal + b"".join(xor_rows) + b"".join(and_rows)
    head = struct.pack("<HHH", 0, 2, 1) + struct.pack("<BBBBHHII", 32, 32, 0, 0, hot[0], hot[1], len(body), 22)
    with open(path, "wb") as f:
        f.write(head + body)

def pipette(cross=False):
    rows = [[' '] * 32 for _ in range(32)]
    # a diagonal pipette from the tip at (1, 30) up to the bulb at top right
    for i in range(2, 22):
        for w in (-1, 0, 1):
            x, y = 1 + i, 30 - i + w
            if 0 <= y < 32:
                rows[y][x] = 'X' if w else 'o'
    for y in range(1, 9):
        for x in range(22, 30):
            if (x - 26) ** 2 + (y - 4) ** 2 <= 12:
                rows[y][x] = 'X'
    rows[30][1] = 'X'
    if cross:
        for k in range(0, 9):
            rows[30][k] = 'X' if rows[30][k] == ' ' else rows[30][k]
        for k in range(22, 32):
            rows[k][1] = 'X' if rows[k][1] == ' ' else rows[k][1]
    return ["".join(r) for r in rows]

def pen():
    rows = [[' '] * 32 for _ in range(32)]
    for i in range(0, 24):
        for w in (-2, -1, 0, 1, 2):
            x, y = 1 + i, 30 - i + w
            if 0 <= y < 32 and 0 <= x < 32:
                rows[y][x] = 'X' if abs(w) == 2 else 'o'
    for k in range(3):
        rows[30 - k][1 + k] = 'X'
    return ["".join(r) for r in rows]

if __name__ == "__main__":
    cells = [style_cell(s) for s in range(36)]
    rows = [sum((cells[s][y] for s in range(36)), []) for y in range(32)]
    write_bmp(os.path.join(HERE, "artstyles.bmp"), rows, 32 * 36, 32)
    write_cur(os.path.join(HERE, "pipe.cur"), pipette(), (1, 30))
    write_cur(os.path.join(HERE, "pen1014.cur"), pipette(cross=True), (1, 30))
    write_cur(os.path.join(HERE, "trpen.cur"), pen(), (1, 30))
    up = thumb_up()
    write_bmp24(os.path.join(HERE, "thumbh.bmp"), up)
    write_bmp24(os.path.join(HERE, "thumbsize.bmp"), up)
    write_bmp24(os.path.join(HERE, "thumbv.bmp"), [[up[x][8 - y] for x in range(6)] for y in range(9)])
