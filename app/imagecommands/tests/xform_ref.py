#!/usr/bin/python3
"""Reference results for the layer geometry, from the rules written down in numpy.

Reads cases from argv[1], writes the results to argv[2]. A case: seven int32 (operation,
channels, bytes a sample, width, height, p1, p2), one float64 (angle), then height rows
(row 0 the bottom row) of width x channels samples. A result: int32 width, height, then
the rows. Operations: 1 nearest, 2 bilinear, 3 bicubic, 4 block average (to p1 x p2);
5 quarter or half turn (p1 = 90, -90 or 180, by numpy's rot90 of the displayed picture);
6 mirror (p1 horizontal, p2 vertical, numpy's flips); 7 general rotation by the angle in
degrees (p1 fill mode, p2 mask mode).
"""
import math
import struct
import sys

import numpy as np


def nearest(a, W2, H2):
    H, W = a.shape[:2]
    ys = (np.arange(H2) * H) // H2
    xs = (np.arange(W2) * W) // W2
    return a[ys][:, xs]


def bilinear(a, W2, H2):
    H, W = a.shape[:2]
    a = a.astype(np.int64)
    out = np.zeros((H2, W2, a.shape[2]), np.int64)
    for y in range(H2):
        t = y * H * 16 // H2
        y0, fy = t // 16, t % 16
        y1 = y0 + 1
        if y1 >= H:
            y1, fy = y0, 0
        for x in range(W2):
            u = x * W * 16 // W2
            x0, fx = u // 16, u % 16
            x1 = x0 + 1
            if x1 >= W:
                x1, fx = x0, 0
            s = (a[y0, x0] * (15 - fx) * (15 - fy) + a[y0, x1] * fx * (15 - fy) +
                 a[y1, x0] * (15 - fx) * fy + a[y1, x1] * fx * fy)
            out[y, x] = s // 225
    return out


def cubic(t):
    t = abs(t)
    if t < 1:
        return 1.5 * t * t * t - 2.5 * t * t + 1
    if t < 2:
        return -0.5 * t * t * t + 2.5 * t * t - 4 * t + 2
    return 0.0


def bicubic(a, W2, H2, top):
    H, W = a.shape[:2]
    out = np.zeros((H2, W2, a.shape[2]), np.int64)
    af = a.astype(np.float64)
    for y in range(H2):
        iy = y * H // H2
        dy = y * H / H2 - iy
        rows = [min(max(iy + k, 0), H - 1) for k in (-1, 0, 1, 2)]
        wy = [cubic(k - dy) for k in (-1, 0, 1, 2)]
        for x in range(W2):
            ix = x * W // W2
            dx = x * W / W2 - ix
            cols = [min(max(ix + k, 0), W - 1) for k in (-1, 0, 1, 2)]
            wx = [cubic(k - dx) for k in (-1, 0, 1, 2)]
            s = np.zeros(a.shape[2])
            for i in range(4):
                for j in range(4):
                    s = s + af[rows[i], cols[j]] * wy[i] * wx[j]
            out[y, x] = np.trunc(np.clip(s, 0, top))
    return out


def block(a, W2, H2):
    H, W = a.shape[:2]
    rx, ry = W // W2, H // H2
    rx += 1 if rx and rx % 2 == 0 else 0
    ry += 1 if ry and ry % 2 == 0 else 0
    a = a.astype(np.int64)
    out = np.zeros((H2, W2, a.shape[2]), np.int64)
    for y in range(H2):
        cy = y * H // H2
        rows = np.clip(np.arange(cy - ry // 2, cy + ry // 2 + 1), 0, H - 1)
        for x in range(W2):
            cx = x * W // W2
            cols = np.clip(np.arange(cx - rx // 2, cx + rx // 2 + 1), 0, W - 1)
            out[y, x] = a[rows][:, cols].sum(axis=(0, 1)) // (rx * ry)
    return out


def turn(a, deg):
    shown = a[::-1]  # row 0 of a work area is the bottom of the picture
    k = {90: 1, -90: -1, 180: 2}[deg]
    return np.rot90(shown, k)[::-1]


def rotate(a, angle, fill, mask):
    """The general path of the rotation, transcribed (degrees, no exact turn)."""
    H, W = a.shape[:2]
    A = angle - 360.0 * math.trunc(angle * 0.002777777777777778)
    rad = A * 0.017453292519943295
    c, s = math.cos(rad), math.sin(rad)

    def rnd(v):
        return int(v + 0.5) if v >= 0 else -int(-v + 0.5)
    xs, ys = [0, W, W, 0], [0, 0, H, H]
    X = [rnd(x * c - y * s) for x, y in zip(xs, ys)]
    Y = [rnd(x * s + y * c) for x, y in zip(xs, ys)]
    minX, minY = min(X), min(Y)
    outW, outH = max(X) - minX, max(Y) - minY
    if mask:
        C, S = int(math.trunc(c * 65536)), int(math.trunc(s * 65536))
    else:
        C, S = int(math.ceil(c * 65536)), int(math.ceil(s * 65536))
    a = a.astype(np.int64)
    out = np.zeros((outH, outW, a.shape[2]), np.int64)

    def tdiv(p, q):  # division toward zero
        return -((-p) // q) if p < 0 else p // q
    for i in range(outH):
        Yv = minY + i
        for j in range(outW):
            Xv = minX + j
            sx16, sy16 = tdiv(Yv * S + Xv * C, 4096), tdiv(Yv * C - Xv * S, 4096)
            sx, sy, fx, fy = sx16 >> 4, sy16 >> 4, sx16 & 15, sy16 & 15
            inside = -1 <= sx < W and -1 <= sy < H
            if mask:
                if inside:
                    def at(x, y):
                        return a[y, x] if 0 <= x < W and 0 <= y < H else np.zeros(a.shape[2], np.int64)
                    v = (at(sx, sy) * (15 - fx) * (15 - fy) + at(sx + 1, sy) * fx * (15 - fy) +
                         at(sx, sy + 1) * (15 - fx) * fy + at(sx + 1, sy + 1) * fx * fy)
                    out[i, j] = v // 225
            elif inside:
                x, y = sx, sy
                if x == -1:
                    x = x1 = 0
                elif x >= W - 1:
                    x1, fx = x, 15
                else:
                    x1 = x + 1
                if y == -1:
                    y = y1 = 0
                elif y >= H - 1:
                    y1, fy = y, 15
                else:
                    y1 = y + 1
                v = (a[y, x] * (15 - fx) * (15 - fy) + a[y, x1] * fx * (15 - fy) +
                     a[y1, x] * (15 - fx) * fy + a[y1, x1] * fx * fy)
                out[i, j] = v // 225
            elif not fill:
                x = 0 if sx == -1 else (W - 1 if sx == W else sx)
                y = 0 if sy == -1 else (H - 1 if sy == H else sy)
                if 0 <= x < W and 0 <= y < H:
                    out[i, j] = a[y, x]
    return out


def main():
    data = open(sys.argv[1], 'rb').read()
    pos, results = 0, []
    while pos < len(data):
        op, ch, bps, W, H, p1, p2 = struct.unpack_from('<7i', data, pos)
        (angle,) = struct.unpack_from('<d', data, pos + 28)
        pos += 36
        n = W * H * ch
        dt = np.uint8 if bps == 1 else np.dtype('<u2')
        a = np.frombuffer(data, dt, n, pos).reshape(H, W, ch)
        pos += n * bps
        top = 255 if bps == 1 else 65535
        if op == 1:
            r = nearest(a, p1, p2)
        elif op == 2:
            r = bilinear(a, p1, p2)
        elif op == 3:
            r = bicubic(a, p1, p2, top)
        elif op == 4:
            r = block(a, p1, p2)
        elif op == 5:
            r = turn(a, p1)
        elif op == 6:
            r = a[:, ::-1] if p1 else a
            r = r[::-1] if p2 else r
        else:
            r = rotate(a, angle, p1, p2)
        r = np.ascontiguousarray(r).astype(dt)
        results.append(struct.pack('<2i', r.shape[1], r.shape[0]) + r.tobytes())
    open(sys.argv[2], 'wb').write(b''.join(results))


main()
