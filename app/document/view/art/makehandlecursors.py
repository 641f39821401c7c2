#!/usr/bin/python3
"""Draws the transform handles' cursors (32 x 32 monochrome, black with a white rim, the
project's own): 203 vertical, 206 horizontal, 207 lower-left to upper-right and 208 upper-left
to lower-right double arrows, 210 the arrow with a small centre mark, 292 the circular arrow,
296 the four-headed arrow, 347 the pointing hand, 349 the open hand and 351 the closed hand.
Run it in this folder to write the files again: /usr/bin/python3 makehandlecursors.py
"""
import math
import struct

N = 32


def line(x0, y0, x1, y1):
    pts = set()
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(n + 1):
        pts.add((round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n)))
    return pts


def head(x, y, dx, dy):
    # a filled arrow head with its tip at (x, y), pointing along (dx, dy) (-1, 0 or 1 each)
    pts = set()
    for k in range(5):
        for s in range(-k, k + 1):
            if dx and dy:  # diagonal: the head's back runs across the diagonal
                pts |= {(x - dx * k + (s if s > 0 else 0) * -dx, y - dy * k + (-s if s < 0 else 0) * -dy)}
            else:
                pts.add((x - dx * k + s * abs(dy), y - dy * k + s * abs(dx)))
    return pts


def double_arrow(x0, y0, x1, y1):
    dx = (x1 > x0) - (x1 < x0)
    dy = (y1 > y0) - (y1 < y0)
    return line(x0, y0, x1, y1) | head(x1, y1, dx, dy) | head(x0, y0, -dx, -dy)


def pointer():
    pts = set()
    for y in range(0, 16):
        for x in range(0, y // 2 + 1 if y < 11 else 6 - (y - 11)):
            pts.add((x, y))
    return pts | line(3, 10, 7, 17)


def circular_arrow():
    pts = set()
    for a in range(30, 330, 2):  # most of a circle around the hot spot, open at the right
        r = math.radians(a)
        pts.add((round(15 + 9 * math.cos(r)), round(15 - 9 * math.sin(r))))
        pts.add((round(15 + 10 * math.cos(r)), round(15 - 10 * math.sin(r))))
    ex, ey = round(15 + 9.5 * math.cos(math.radians(330))), round(15 - 9.5 * math.sin(math.radians(330)))
    return pts | head(ex, ey + 1, 0, -1)


def hand(closed):
    ink = set()
    if closed:  # the fingers curled: short knuckles over the palm
        for x in (9, 13, 17, 21):
            ink |= line(x, 11, x + 3, 11) | line(x, 11, x, 14) | line(x + 3, 11, x + 3, 14)
        ink |= line(7, 14, 7, 20)
    else:
        for i, (x, top) in enumerate(((9, 8), (13, 5), (17, 5), (21, 7))):
            ink |= line(x, top, x, 17) | line(x + 3, top, x + 3, 15 if i < 3 else 19) | line(x, top, x + 3, top)
        ink |= line(5, 14, 9, 18) | line(4, 15, 9, 20) | line(4, 15, 5, 14)
    ink |= line(9, 20, 11, 26) | line(24, 19 if not closed else 14, 22, 26) | line(11, 26, 22, 26)
    return ink


def pointing_hand():
    # the index finger up, the other fingers curled beside it, the thumb at the left
    ink = line(12, 2, 12, 15) | line(15, 2, 15, 12) | line(12, 2, 15, 2)
    for x in (15, 18, 21):
        ink |= line(x, 11, x + 3, 11) | line(x + 3, 11, x + 3, 16)
    ink |= line(6, 14, 11, 19) | line(5, 15, 11, 21) | line(5, 15, 6, 14)
    ink |= line(11, 21, 12, 26) | line(24, 16, 23, 26) | line(12, 26, 23, 26)
    return ink


CURSORS = {
    203: (double_arrow(15, 4, 15, 26), (15, 15)),
    206: (double_arrow(4, 15, 26, 15), (15, 15)),
    207: (double_arrow(7, 23, 23, 7), (15, 15)),
    208: (double_arrow(7, 7, 23, 23), (15, 15)),
    210: (pointer() | line(14, 19, 20, 19) | line(17, 16, 17, 22), (0, 0)),
    292: (circular_arrow(), (15, 15)),
    296: (double_arrow(15, 3, 15, 27) | double_arrow(3, 15, 27, 15), (15, 15)),
    347: (pointing_hand(), (13, 2)),
    349: (hand(False), (15, 15)),
    351: (hand(True), (15, 15)),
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
        with open("handle%d.cur" % cid, "wb") as f:
            f.write(cursor(ink, hot))
