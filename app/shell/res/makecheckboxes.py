#!/usr/bin/python3
"""Draws the file-type list's check boxes, bitmap 30996: three 14 x 14 pictures side by side
(unchecked at x 0, checked at x 14, locked or disabled at x 28), 24-bit BMP.
Run it in this folder to write the file again: /usr/bin/python3 makecheckboxes.py
"""
import struct

W, H = 42, 14
WHITE, BORDER, MARK = (255, 255, 255), (128, 128, 128), (0, 0, 0)
GREY_FACE, GREY_MARK = (212, 208, 200), (128, 128, 128)
# the check mark's pixels in a 14 x 14 box (x, y from the top)
TICK = [(3, 6), (4, 7), (5, 8), (6, 7), (7, 6), (8, 5), (9, 4), (10, 3)]


def picture():
    px = [[WHITE] * W for _ in range(H)]
    for k in range(3):
        x0 = 14 * k
        face = GREY_FACE if k == 2 else WHITE
        for y in range(H):
            for x in range(14):
                edge = x in (0, 13) or y in (0, 13)
                px[y][x0 + x] = BORDER if edge else face
        if k:
            mark = GREY_MARK if k == 2 else MARK
            for (x, y) in TICK:
                for dy in (0, 1, 2):
                    px[y + dy][x0 + x] = mark
    return px


def write(path, px):
    stride = (W * 3 + 3) // 4 * 4
    rows = b""
    for y in range(H - 1, -1, -1):
        row = b"".join(struct.pack("BBB", b, g, r) for (r, g, b) in px[y])
        rows += row + b"\0" * (stride - W * 3)
    header = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 14 + 40 + len(rows), 0, 0, 54) + header + rows)


write("check30996.bmp", picture())
