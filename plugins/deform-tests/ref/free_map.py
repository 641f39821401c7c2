# Distort's Free mapping as written in its rules, in double precision: for each pixel of a
# w x h image, the source position (x16, y16) its lines through the two vanishing points give,
# truncated toward zero. Corners are the four shifts in pixels (top left, top right, bottom
# right, bottom left) of a selection at (0, 0, w, h) whose shifts keep min(x0, x3) and
# min(y0, y1) at 0.
# Usage: free_map.py OUT w h sx0 sy0 sx1 sy1 sx2 sy2 sx3 sy3 ; OUT gets x16, y16 as int32
# rows, 0x7FFFFFFF for an entry whose line misses an edge.
import math
import sys

import numpy as np

out = sys.argv[1]
w, h = int(sys.argv[2]), int(sys.argv[3])
s = [int(a) for a in sys.argv[4:12]]
sx, sy = s[0::2], s[1::2]
P0 = (16.0 * sx[0], 16.0 * sy[0])
P1 = (16.0 * (sx[1] + w), 16.0 * sy[1])
P2 = (16.0 * (sx[2] + w), 16.0 * (sy[2] + h))
P3 = (16.0 * sx[3], 16.0 * (sy[3] + h))


def meet(A, B, C, D):
    a1, b1, c1 = A[1] - B[1], B[0] - A[0], A[0] * B[1] - B[0] * A[1]
    a2, b2, c2 = C[1] - D[1], D[0] - C[0], C[0] * D[1] - D[0] * C[1]
    d = a1 * b2 - a2 * b1
    if d == 0:
        k = 1e100 if A[0] == B[0] else (A[1] - B[1]) / (A[0] - B[0])
        q = A[1] - k * A[0]
        return (-1e100, q - 1e100 * k) if -1 <= k <= 1 else ((-1e100 - q) / k, -1e100)
    return ((b1 * c2 - b2 * c1) / d, (a2 * c1 - a1 * c2) / d)


def within(p, a, b):
    return (min(a[0], b[0]) - 15 <= p[0] <= max(a[0], b[0]) + 15 and
            min(a[1], b[1]) - 15 <= p[1] <= max(a[1], b[1]) + 15)


Vh, Vv = meet(P0, P1, P2, P3), meet(P0, P3, P2, P1)
ex, ey = math.trunc(P0[0] - P3[0]), math.trunc(P0[1] - P3[1])
if abs(ex) > abs(ey):
    ey = 0
else:
    ex = 0
tx, ty = math.trunc(P0[0] - P1[0]), math.trunc(P0[1] - P1[1])
if abs(tx) > abs(ty):
    ty = 0
else:
    tx = 0
left, top = min(sx[0], sx[3]), min(sy[0], sy[1])
res = np.full((h, w, 2), 0x7FFFFFFF, dtype='<i4')
for y in range(h):
    for x in range(w):
        Q = (16.0 * x, 16.0 * y)  # the entry x - left of row y - top
        if x < left or y < top:
            continue
        L = meet(Q, Vh, P0, P3)
        T = meet(Q, Vv, P0, P1)
        if not within(L, P0, P3) or not within(T, P0, P1):
            continue
        y16 = (P0[0] - L[0]) * 16 * h / ex if ex else (P0[1] - L[1]) * 16 * h / ey
        x16 = (P0[0] - T[0]) * 16 * w / tx if tx else (P0[1] - T[1]) * 16 * w / ty
        res[y, x] = (math.trunc(x16), math.trunc(y16))
res.tofile(out)
