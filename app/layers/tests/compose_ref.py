#!/usr/bin/python3
"""Reference of the row compositor that puts a layer's run onto the composite, written from
its rules with numpy (int64, division rounding down). Dissolve is not handled here.

usage: compose_ref.py IN OUT
IN:  cases, each: int32 step, count, mode, opacity, P, has1, has2, hasT; 32 range bytes;
     then dst row (count x step bytes), src row, cov1 (count bytes, when has1), cov2, target
     coverage (when hasT).
OUT: for each case the dst row, then the target coverage row when hasT.
"""
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blend_ref import blend  # noqa: E402


def range_table(a, b, c, d):
    T = np.zeros(256, dtype=np.int64)
    if b <= c:
        T[b:c + 1] = 255
    for i in range(a + 1, b + 1):
        T[i] = (i - a) * 255 // (b - a)
    for i in range(c + 1, d + 1):
        T[i] = (255 - (i - c) * 255 // (d - c)) & 255
    return T


def one(step, n, mode, opacity, P, dst, src, c1, c2, t, ranges):
    wide = step in (2, 6)
    ch = 3 if step in (3, 6) else 1
    M = 65535 if wide else 255
    dt = '<u2' if wide else 'u1'
    d = np.frombuffer(dst, dtype=dt).astype(np.int64).reshape(n, ch)[:, ::-1]  # to R, G, B
    s = np.frombuffer(src, dtype=dt).astype(np.int64).reshape(n, ch)[:, ::-1]
    if ch == 1:
        d3 = np.zeros((n, 3), dtype=np.int64); d3[:, 0] = d[:, 0]
        s3 = np.zeros((n, 3), dtype=np.int64); s3[:, 0] = s[:, 0]
    else:
        d3, s3 = d.copy(), s.copy()
    c = np.full(n, 255, dtype=np.int64) if c1 is None else c1.astype(np.int64)
    if c2 is not None:
        c = c2.astype(np.int64) * c // 255
    opT = np.arange(256, dtype=np.int64) * opacity // 255
    c = opT[c]
    tabs = [range_table(*ranges[i]) for i in range(8)]
    in_use = any(tuple(r) != (0, 0, 255, 255) for r in ranges)
    hi = (lambda v: v >> 8) if wide else (lambda v: v)
    if in_use:
        if ch == 3:
            r_, g_, b_ = hi(s3[:, 0]), hi(s3[:, 1]), hi(s3[:, 2])
            c = np.minimum.reduce([c, tabs[1][r_], tabs[2][g_], tabs[3][b_], tabs[0][(b_ + g_ + r_) // 3]])
        else:
            c = np.minimum(c, tabs[0][hi(s3[:, 0])])
        if t is not None:
            tz = t != 0
            if ch == 3:
                r_, g_, b_ = hi(d3[:, 0]), hi(d3[:, 1]), hi(d3[:, 2])
                lim = np.minimum.reduce([c, tabs[5][r_], tabs[6][g_], tabs[7][b_], tabs[4][(2 * b_ + g_) // 3]])
            else:
                lim = np.minimum(c, tabs[4][hi(d3[:, 0])])
            c = np.where(tz, lim, c)
    r = blend(mode, s3, d3, P, M)
    out = d3.copy()
    T = np.full(n, 255, dtype=np.int64) if t is None else t.astype(np.int64).copy()
    for i in range(n):
        ci, ti = int(c[i]), int(T[i])
        if ci == 0:
            continue
        if ti == 255:
            out[i] = r[i] if ci == 255 else (r[i] * ci + d3[i] * (255 - ci)) // 255
        elif ti == 0:
            out[i] = s3[i]
            T[i] = ci
        elif ci == 255:
            out[i] = (r[i] * ti + s3[i] * (255 - ti)) // 255
            T[i] = 255
        else:
            U = 255 * ci + 255 * ti - ci * ti
            out[i] = (d3[i] * ti * (255 - ci) + r[i] * ci * ti + s3[i] * ci * (255 - ti)) // U
            T[i] = U // 255
    res = out[:, :ch][:, ::-1].astype(dt).tobytes()
    if t is not None:
        res += T.astype('u1').tobytes()
    return res


def main():
    raw = open(sys.argv[1], 'rb').read()
    pos, out = 0, []
    while pos < len(raw):
        step, n, mode, opacity, P, h1, h2, hT = struct.unpack('<8i', raw[pos:pos + 32])
        pos += 32
        ranges = [tuple(raw[pos + 4 * i:pos + 4 * i + 4]) for i in range(8)]
        pos += 32
        dst = raw[pos:pos + n * step]; pos += n * step
        src = raw[pos:pos + n * step]; pos += n * step
        c1 = c2 = t = None
        if h1:
            c1 = np.frombuffer(raw[pos:pos + n], dtype='u1'); pos += n
        if h2:
            c2 = np.frombuffer(raw[pos:pos + n], dtype='u1'); pos += n
        if hT:
            t = np.frombuffer(raw[pos:pos + n], dtype='u1'); pos += n
        out.append(one(step, n, mode, opacity, P & 0xFFFFFFFF, dst, src, c1, c2, t, ranges))
    open(sys.argv[2], 'wb').write(b''.join(out))


if __name__ == '__main__':
    main()
