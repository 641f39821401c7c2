#!/usr/bin/python3
# Writes test.cur: a 32 x 32 two-colour cursor, hot spot (5, 7). Outside the ring transparent,
# the ring (8 <= x, y < 24) white, its inside (12 <= x, y < 20) black, and the column x = 2
# inverting (mask set over a white pixel).
import struct

W = H = 32
def kind(x, y):
    if x == 2:
        return 'invert'
    if 12 <= x < 20 and 12 <= y < 20:
        return 'black'
    if 8 <= x < 24 and 8 <= y < 24:
        return 'white'
    return 'clear'

def rows(bit):
    out = b''
    for y in reversed(range(H)):  # bottom-up
        v = 0
        for x in range(W):
            v = v << 1 | bit(kind(x, y))
        out += struct.pack('>I', v)  # 32 pixels, most significant bit first
    return out

xor = rows(lambda k: 1 if k in ('white', 'invert') else 0)
andm = rows(lambda k: 1 if k in ('clear', 'invert') else 0)
head = struct.pack('<IiiHHIIiiII', 40, W, H * 2, 1, 1, 0, len(xor) + len(andm), 0, 0, 2, 0)
palette = struct.pack('<4B4B', 0, 0, 0, 0, 255, 255, 255, 0)
image = head + palette + xor + andm
directory = struct.pack('<HHH', 0, 2, 1) + struct.pack('<BBBBHHII', W, H, 0, 0, 5, 7, len(image), 6 + 16)
open('test.cur', 'wb').write(directory + image)
