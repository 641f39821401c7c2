#!/usr/bin/python3
# Selection stores written independently with struct, one file per case, into the folder
# given: the test reads them with the document's reader and compares its own writing.
import os
import struct
import sys

HEAD = b"LVFRG\0" + struct.pack("<H", 1024)


def rec(t, inv, body=b""):
    return struct.pack("<BB", t, inv) + body


def rect(t, x, y, w, h, inv=0):
    return rec(t, inv, struct.pack("<hhhh", x, y, w, h))


def polygon(points, mode, inv=0):
    body = struct.pack("<HH", len(points), mode) + b"".join(struct.pack("<hh", *p) for p in points)
    return rec(3, inv, body)


def line(x1, y1, x2, y2, w, style, inv=0):
    return rec(5, inv, struct.pack("<hhhhHH", x1, y1, x2, y2, w, style))


def text(x, y, s, inv=0):
    font = struct.pack("<hhhhh", -24, 0, 0, 0, 400) + bytes([0, 0, 0, 0, 0, 0, 0, 0])
    font += b"DejaVu Sans".ljust(32, b"\0")
    return rec(4, inv, struct.pack("<hh", x, y) + font + struct.pack("<H", len(s)) + s + b"\0")


def mask8(x, y, rows, inv=0):
    h, w = len(rows), len(rows[0])
    stride = (w * 8 + 31) // 32 * 4
    hdr = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, 0, 0, 0, 256, 256)
    pal = b"".join(bytes([i, i, i, 0]) for i in range(256))
    data = b"".join(bytes(r).ljust(stride, b"\0") for r in rows)
    return rec(6, inv, struct.pack("<hh", x, y) + hdr + pal + data)


def combined(items, inv=0):
    body = struct.pack("<H", len(items)) + b"".join(r + bytes([m]) for r, m in items)
    return rec(0, inv, body)


cases = {
    "rect": HEAD + rect(1, 10, 20, 30, 40),
    "ellipse_inv": HEAD + rect(2, -5, 7, 12, 9, 1),
    "polygon": HEAD + polygon([(1, 2), (30, 4), (12, 25)], 2),
    "line": HEAD + line(3, 4, 40, 20, 5, 0),
    "text": HEAD + text(6, 8, b"Ab"),
    "mask": HEAD + mask8(4, 5, [[0, 128, 255], [255, 64, 0]]),
    "empty_inv": HEAD + rec(7, 1),
    "combined": HEAD + combined([(rect(1, 0, 0, 10, 10), 14), (text(2, 3, b"x"), 2),
                                 (rect(2, 4, 4, 8, 8), 8)], 1),
    # the older layout: one bit a pixel, most significant first
    "mask768": b"LVFRG\0" + struct.pack("<H", 768) + rec(6, 0, struct.pack("<hhhh", 2, 3, 10, 2) +
                                                           bytes([0b10100000, 0b01000000, 0, 0]) +
                                                           bytes([0xFF, 0xC0, 0, 0])),
}
out = sys.argv[1]
for name, data in cases.items():
    with open(os.path.join(out, name + ".frg"), "wb") as f:
        f.write(data)
