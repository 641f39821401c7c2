#!/usr/bin/python3
"""Expected pixels of mirrored and turned layer parts, by numpy's own flips and turns.

argv: input file, output file. Input: int32 width, height, operation, then height rows of
width x 3 bytes, row 0 the bottom row of the picture. Operations: 1 mirror left-right,
2 mirror top-bottom, 3 both, 4 quarter turn counterclockwise as displayed, 5 clockwise,
6 half turn. Output: int32 width, height, then the rows, row 0 the bottom row.
"""
import struct
import sys

import numpy as np

data = open(sys.argv[1], 'rb').read()
w, h, op = struct.unpack('<3i', data[:12])
rows = np.frombuffer(data[12:12 + w * h * 3], np.uint8).reshape(h, w, 3)
shown = rows[::-1]  # top row first, as displayed
if op == 1:
    out = np.fliplr(shown)
elif op == 2:
    out = np.flipud(shown)
elif op == 3:
    out = np.flipud(np.fliplr(shown))
elif op == 4:
    out = np.rot90(shown, 1)
elif op == 5:
    out = np.rot90(shown, -1)
else:
    out = np.rot90(shown, 2)
out = np.ascontiguousarray(out[::-1])
with open(sys.argv[2], 'wb') as f:
    f.write(struct.pack('<2i', out.shape[1], out.shape[0]))
    f.write(out.tobytes())
