# Splash run in place over a whole 16-bit grey picture, with whole-pixel sampling, written
# from the tool's rules: the thread's generator (seeded by the frozen seed), the radius and
# margins of the selection, the output rectangle grown by the margins at the selection's
# place, each entry's radial jump, and the sampling of the masked output library (a source
# point outside the picture leaves the pixel as it was).
# Usage: splash_ref.py IN OUT involve size seed   (IN and OUT: the test's image files)
import math
import sys

import numpy as np

src, dst = sys.argv[1], sys.argv[2]
involve, size, seed = (int(a) for a in sys.argv[3:6])
head = np.fromfile(src, dtype='<i4', count=4)
typ, W, H = int(head[0]), int(head[1]), int(head[2])
img = np.fromfile(src, dtype='<i4', offset=16).reshape(H, W)

state = seed & 0xFFFFFFFF


def rand():
    global state
    state = (state * 214013 + 2531011) & 0xFFFFFFFF
    return (state >> 16) & 0x7FFF


def muldiv(a, b, c):
    p = a * b
    q = (abs(p) + abs(c) // 2) // abs(c)
    return -q if (p < 0) != (c < 0) else q


R = int(math.sqrt(W * W // 2)) * size // 100
R16 = max(16 * R, 16)
left = R16 // 16 + 1
top = int(math.sqrt(H * H // 2)) * size // 100
ow, oh = W + 2 * left, H + 2 * top
R0 = int(math.sqrt(128 * W * W))
out = img.copy()
for r in range(H):  # the rows the host inserts: the output rectangle clipped to the picture
    y = (2 * r - oh) * 8
    yp = muldiv(y, W, H)
    for k in range(ow):
        x = (2 * k - ow) * 8
        yy = y
        if not (x == 0 and yp == 0):
            if rand() % 100 <= involve - 1:
                u = rand() % R16
                d = int(math.sqrt(yp * yp + x * x))
                q = muldiv(d, R0, R0 + u) if R0 + u > 0 else 0
                if q <= 0:
                    x = yy = 0
                else:
                    x, yy = muldiv(x, q, d), muldiv(yy, q, d)
        sx, sy = (x + 8 * W + 8) >> 4, (yy + 8 * H + 8) >> 4
        if k < W and 0 <= sx < W and 0 <= sy < H:
            out[r, k] = img[sy, sx]
with open(dst, 'wb') as f:
    np.array([typ, W, H, 1], dtype='<i4').tofile(f)
    out.astype('<i4').tofile(f)
