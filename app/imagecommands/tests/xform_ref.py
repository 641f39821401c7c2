#!/usr/bin/python3
"""Reference results for the layer geometry, from the rules written down in numpy.

Reads cases from argv[1], writes the results to argv[2]. A case: seven int32 (operation,
channels, bytes a sample, width, height, p1, p2), one float64 (angle), then height rows
(row 0 the bottom row) of width x channels samples. A result: int32 width, height, then
the rows. Operations: 1 nearest, 2 bilinear, 3 bicubic, 4 block average (to p1 x p2);
5 quarter or half turn (p1 = 90, -90 or 180, by numpy's rot90 of the displayed picture);
6 mirror (p1 horizontal, p2 vertical, numpy's flips); 7 general rotation by the angle in
degrees (p1 fill mode, p2 mask mode); 8 doubling stages with the edge-adaptive zoom until
the picture is at least p1 x p2, then block averages down to it.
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


# ---- the edge-adaptive doubling: its four tables and the vertical, then horizontal zoom

def lround(x):
    if x < 0:
        return -lround(-x)
    f = math.floor(x)
    return int(f + 1 if x - f >= 0.5 else f)


def through(pts, x):
    if x <= pts[0][0]:
        return pts[0][1]
    for i in range(1, len(pts)):
        if x <= pts[i][0]:
            return pts[i - 1][1] + (pts[i][1] - pts[i - 1][1]) * (x - pts[i - 1][0]) / (pts[i][0] - pts[i - 1][0])
    return pts[-1][1]


def zoom_tables():
    q = np.zeros(511, np.int64)
    up = [(0, 60), (1, 80), (3, 128), (4, 154), (6, 204), (math.log2(255.0), 254)]
    down = [(0, 39), (1, 71), (3, 125), (4, 151), (6, 203), (math.log2(255.0), 253)]
    last_up, last_down = 0, 1
    for d in range(1, 256):
        e = lround(through(up, math.log2(float(d))) / 2) * 2
        o = lround((through(down, math.log2(float(d))) - 1) / 2) * 2 + 1
        last_up = e = max(e, last_up)
        last_down = o = max(o, last_down)
        q[255 + d], q[255 - d] = e, o
    ra = [(-114, 22), (-80, 54), (-64, 70), (-28, 100), (-24, 100), (-10, 74), (-8, 64)]
    rb = [(-114, 22), (-80, 54), (-64, 56), (-30, 64), (-10, 72), (-8, 64)]
    a = np.full(509, -120, np.int64)
    b = np.full(509, -120, np.int64)
    for k in range(-254, 255):
        if k < -1 and k % 2 == 0:
            if k <= -114:
                va = vb = k + 136
            elif k >= -6:
                va = vb = {-6: 52, -4: 28, -2: -60}[k]
            else:
                va, vb = lround(through(ra, k)), lround(through(rb, k))
            a[k + 254], b[k + 254] = va, vb
    mag = [(215, 5), (297, 42), (329, 101), (341, 141), (353, 195)]
    c = np.zeros(475, np.int64)
    for st in range(135, 355):
        odd = st if st % 2 else st - 1
        m = 1 if odd < 175 else 2 if odd < 195 else 3 if odd < 207 else 4 if odd < 215 else lround(through(mag, odd))
        c[st + 120] = -m if st % 2 else m
    return q, a, b, c


TABLES = None


def step(x, y, p, s):
    q, a, b, c = TABLES
    qb, qa = q[y - p + 255], q[x - p + 255]
    s = qb + (a[qa - qb + 254] if s < qb else b[qa - qb + 254])
    e = int(c[s + 120])
    return min(max(x - (e >> 1), 0), 255), min(max(x + ((e + 1) >> 1), 0), 255), s


def vzoom(rows):
    H, N = rows.shape
    out = np.zeros((2 * H, N), np.int64)
    pending = rows[0].copy()
    state = [0] * N
    for j in range(H):
        cur, nxt = rows[j], rows[min(j + 1, H - 1)]
        for i in range(N):
            first, second, state[i] = step(int(cur[i]), int(nxt[i]), int(pending[i]), state[i])
            out[2 * j, i] = first
            pending[i] = second
        out[2 * j + 1] = pending
    return out


def hzoom(rows, ch):
    H, N = rows.shape
    W = N // ch
    out = np.zeros((H, 2 * N), np.int64)
    for r in range(H):
        px = rows[r].reshape(W, ch)
        for c in range(ch):
            last, s = int(px[0, c]), 0
            for i in range(W):
                x, y = int(px[i, c]), int(px[min(i + 1, W - 1), c])
                first, second, s = step(x, y, last, s)
                out[r, 2 * i * ch + c], out[r, (2 * i + 1) * ch + c] = first, second
                last = second
    return out


def double(a, wide):
    H, W, ch = a.shape
    top = a[::-1].astype(np.int64)  # the zoom reads from the top row
    hi = (top >> 8) if wide else top
    z = hzoom(vzoom(hi.reshape(H, W * ch)), ch).reshape(2 * H, 2 * W, ch)
    if wide:  # the low bytes of the sample each output sample comes from
        z = (z << 8) | np.repeat(np.repeat(top & 255, 2, axis=0), 2, axis=1)
    return z[::-1]


def augural(a, W2, H2, wide):
    global TABLES
    if TABLES is None:
        TABLES = zoom_tables()
    H, W = a.shape[:2]
    n = max(1, max(math.ceil(math.log2(-(-W2 // W))), math.ceil(math.log2(-(-H2 // H)))))
    for _ in range(n):
        a = double(a, wide)
    if a.shape[0] != H2 or a.shape[1] != W2:
        a = block(a, W2, H2)
    return a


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
        elif op == 8:
            r = augural(a, p1, p2, bps == 2)
        else:
            r = rotate(a, angle, p1, p2)
        r = np.ascontiguousarray(r).astype(dt)
        results.append(struct.pack('<2i', r.shape[1], r.shape[0]) + r.tobytes())
    open(sys.argv[2], 'wb').write(b''.join(results))


main()
