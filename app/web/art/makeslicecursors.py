#!/usr/bin/env python3
"""Draws the slice tool's fourteen cursors (32 x 32 monochrome, the project's own): a knife
for selecting, arrows for moving and resizing, edge arrows, a grid for splitting, a cross
with a rectangle or a line for making slices, and an eraser.
Run it in this folder to write the files again: python3 makeslicecursors.py
"""
import struct

N = 32


def line(x0, y0, x1, y1):
    pts = set()
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(n + 1):
        pts.add((round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n)))
    return pts


def rect(x0, y0, x1, y1):
    return line(x0, y0, x1, y0) | line(x1, y0, x1, y1) | line(x0, y1, x1, y1) | line(x0, y0, x0, y1)


def arrow_head(x, y, dx, dy):
    # a filled head pointing along (dx, dy)
    pts = set()
    for k in range(4):
        for s in range(-k, k + 1):
            px, py = x - dx * k, y - dy * k
            pts.add((px + s * abs(dy), py + s * abs(dx)))
    return pts


def double_arrow(x0, y0, x1, y1):
    dx = (x1 > x0) - (x1 < x0)
    dy = (y1 > y0) - (y1 < y0)
    return line(x0, y0, x1, y1) | arrow_head(x1, y1, dx, dy) | arrow_head(x0, y0, -dx, -dy)


def pointer():
    # the plain arrow with the hot spot at its tip (0, 0)
    pts = set()
    for y in range(0, 16):
        for x in range(0, y // 2 + 1 if y < 11 else 6 - (y - 11)):
            pts.add((x, y))
    return pts | line(3, 10, 7, 17)


def knife(ox, oy):
    return line(ox, oy + 8, ox + 10, oy - 2) | line(ox + 1, oy + 8, ox + 11, oy - 2) | rect(ox - 3, oy + 8, ox, oy + 11)


def cross(cx, cy):
    return line(cx - 7, cy, cx + 7, cy) - {(cx, cy)} | line(cx, cy - 7, cx, cy + 7) - {(cx, cy)}


def grid(ox, oy):
    pts = rect(ox, oy, ox + 12, oy + 12)
    pts |= line(ox + 6, oy, ox + 6, oy + 12) | line(ox, oy + 6, ox + 12, oy + 6)
    return pts


def eraser(ox, oy):
    pts = set()
    for y in range(0, 6):
        for x in range(y, y + 12):
            if y in (0, 5) or x in (y, y + 11) or x == y + 4:
                pts.add((ox + x, oy + y))
    return pts


CURSORS = {
    # id: (ink, hot spot)
    272: (pointer() | knife(14, 16), (0, 0)),                         # select
    273: (double_arrow(15, 5, 15, 25) | double_arrow(5, 15, 25, 15), (15, 15)),  # move
    206: (double_arrow(4, 15, 26, 15), (15, 15)),                      # left or right edge
    203: (double_arrow(15, 4, 15, 26), (15, 15)),                      # top or bottom edge
    208: (double_arrow(6, 6, 24, 24), (15, 15)),                       # top-left or bottom-right corner
    207: (double_arrow(24, 6, 6, 24), (15, 15)),                       # top-right or bottom-left corner
    1061: (double_arrow(15, 3, 15, 27) | line(6, 15, 24, 15), (15, 15)),  # horizontal edge
    209: (double_arrow(3, 15, 27, 15) | line(15, 6, 15, 24), (15, 15)),   # vertical edge
    280: (pointer() | grid(14, 14), (0, 0)),                           # split
    283: (cross(7, 7) | rect(14, 14, 27, 24), (7, 7)),                 # create: rectangle
    284: (cross(7, 7) | line(12, 20, 29, 20), (7, 7)),                 # create: horizontal line
    285: (cross(7, 7) | line(20, 12, 20, 29), (7, 7)),                 # create: vertical line
    282: (pointer() | eraser(12, 18), (0, 0)),                         # erase
    1062: (double_arrow(15, 3, 15, 27) | eraser(8, 18), (15, 15)),     # erase over an edge
}


def cursor(ink, hot):
    ink = {(x, y) for (x, y) in ink if 0 <= x < N and 0 <= y < N}
    rim = set()
    for (x, y) in ink:
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                p = (x + dx, y + dy)
                if p not in ink and 0 <= p[0] < N and 0 <= p[1] < N:
                    rim.add(p)
    xor_rows, and_rows = [], []
    for y in reversed(range(N)):
        xr = ar = 0
        for x in range(N):
            bit = 1 << (31 - x)
            if (x, y) in ink:
                pass  # black
            elif (x, y) in rim:
                xr |= bit  # white
            else:
                ar |= bit  # transparent
        xor_rows.append(struct.pack(">I", xr))
        and_rows.append(struct.pack(">I", ar))
    header = struct.pack("<IiiHHIIiiII", 40, N, 2 * N, 1, 1, 0, 0, 0, 0, 2, 0)
    palette = struct.pack("<II", 0x000000, 0xFFFFFF)
    image = header + palette + b"".join(xor_rows) + b"".join(and_rows)
    entry = struct.pack("<BBBBHHII", N, N, 0, 0, hot[0], hot[1], len(image), 22)
    return struct.pack("<HHH", 0, 2, 1) + entry + image


if __name__ == "__main__":
    for cid, (ink, hot) in CURSORS.items():
        with open("slice%d.cur" % cid, "wb") as f:
            f.write(cursor(ink, hot))
