#!/usr/bin/python3
# The brush shapes in plain integer numpy: the brush value of every sample of a square.
# brush.py out kind size aspect cosine sine edge [picture.raw W H]
# kind: 0 elliptic, 1 double elliptic, 2 rectangular, 3..5 their hard twins, 6 picture
# (picture.raw: the stored rows of a 24-bit picture, bottom row first, padded to 4 bytes).
# Writes size x size bytes, row by row.
import sys

import numpy as np


def tdiv(a, b):
    # integer division truncating toward zero
    q = np.abs(a) // np.abs(b)
    return np.where((a < 0) != (np.asarray(b) < 0), -q, q)


def axes(s, c, n):
    y, x = np.mgrid[0:s, 0:s].astype(np.int64)
    h = s // 2
    dx, dy = x - h, y - h
    return h, (dx * c + dy * n) >> 7, (dx * n - dy * c) >> 7


def ellipse(s, asp, c, n, e, hard):
    h, u, v = axes(s, c, n)
    vv = tdiv(v * 100, max(asp, 1))
    r = s * s // 4 - vv * vv - u * u
    out = np.zeros((s, s), np.int64)
    if not hard and e > 0:
        t = s * e // 10
        q = t * t
        if q > 0:
            out = np.where(r <= q, 255 - tdiv(r * 255, q), 0)
    return np.where(r < 0, 255, out)


def rect(s, asp, c, n, e, hard):
    h, u, v = axes(s, c, n)
    u, v = u + h, v + h
    m = s * 11 // 50
    k = m * asp // 100
    ra = np.minimum(u - k, s - k - u)
    rb = np.minimum(v - m, s - m - v)
    out = np.zeros((s, s), np.int64)
    if not hard and e > 0:
        t = s * e // 10
        if t > 0:
            r = np.minimum(ra, rb)
            out = np.where(r <= t, 255 - tdiv(r * 255, t), 0)
    return np.where((ra < 0) | (rb < 0), 255, out)


def picture(s, c, n, raw, W, H):
    h, u, v = axes(s, c, n)
    bx = tdiv((u + h) * W, s)
    by = tdiv((v + h) * H, s)
    stride = (24 * W + 31) // 32 * 4
    data = np.frombuffer(open(raw, "rb").read(), np.uint8).astype(np.int64)
    inside = (bx >= 0) & (bx < W) & (by >= 0) & (by < H)
    cx, cy = np.clip(bx, 0, W - 1), np.clip(by, 0, H - 1)
    at = cy * stride + 3 * cx
    val = 255 - (data[at] + data[at + 1] + data[at + 2]) // 3
    return np.where(inside, val, 255)


def main():
    out = sys.argv[1]
    kind, s, asp, c, n, e = (int(a) for a in sys.argv[2:8])
    if kind in (0, 3):
        v = ellipse(s, asp, c, n, e, kind == 3)
    elif kind in (1, 4):
        a = ellipse(s, asp, c, n, e, kind == 4)
        b = ellipse(s, asp, -n, c, e, kind == 4)
        v = np.minimum(a, b)
    elif kind in (2, 5):
        v = rect(s, asp, c, n, e, kind == 5)
    else:
        v = picture(s, c, n, sys.argv[8], int(sys.argv[9]), int(sys.argv[10]))
    open(out, "wb").write(v.astype(np.uint8).tobytes())


if __name__ == "__main__":
    main()
