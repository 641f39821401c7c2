#!/usr/bin/python3
"""Reference of the clipping-group row compositors (a clipped layer over its base), written
from their rules with numpy (int64, division rounding down); no Dissolve, no ranges.

usage: clip_ref.py IN OUT
IN:  cases, each int32 step, count, mode, opacity, base mode, base opacity, variant (0 base
     neither locked nor plain-mix, 1 plain-mix, 2 locked), locked, mask base, full coverage,
     has e, p, m, q, t; then dst, src, base pixels (count bytes for a mask base), and the
     coverage rows present (count bytes each).
OUT: for each case the dst row, then the target coverage row when present.
"""
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blend_ref import blend  # noqa: E402
from compose_ref import one  # noqa: E402


def rgb(row, n, ch, wide):
    dt = '<u2' if wide else 'u1'
    a = np.frombuffer(row, dtype=dt).astype(np.int64).reshape(n, ch)[:, ::-1]
    out = np.zeros((n, 3), dtype=np.int64)
    out[:, :ch] = a
    return out


def case(h, rows):
    step, n, mode, op, bmode, bop, var, locked, maskbase, full = h[:10]
    wide = step in (2, 6)
    ch = 3 if step in (3, 6) else 1
    M = 65535 if wide else 255
    x = rgb(rows['src'], n, ch, wide)
    b = None if maskbase else rgb(rows['base'], n, ch, wide)
    ones = np.full(n, 255, dtype=np.int64)
    e, p, m, q = (rows[k].astype(np.int64) if rows[k] is not None else ones for k in 'epmq')
    bopT = np.arange(256, dtype=np.int64) * bop // 255
    xp = x.copy()
    c = np.zeros(n, dtype=np.int64)
    if var != 1 and not maskbase:
        y = blend(bmode, b, x, bop, M)
    for i in range(n):
        if var == 0:
            ci = e[i] * p[i] // 255
            k = bopT[m[i] * q[i] // 255]
            if ci == 255:
                xp[i] = y[i] if k == 255 else (k * y[i] + (255 - k) * x[i]) // 255
            elif k == 255:
                xp[i] = (ci * y[i] + (255 - ci) * b[i]) // 255
                ci = 255
            elif ci > 0 and k > 0:
                U = 255 * ci + 255 * k - ci * k
                xp[i] = (ci * (255 - k) * x[i] + ci * k * y[i] + k * (255 - ci) * b[i]) // U
                ci = U // 255
            elif ci == 0 and k > 0:
                xp[i] = b[i]
                ci = k
        elif var == 1:
            w = q[i] * m[i] // 255 if locked else q[i]
            ci = e[i]
            if w > 0:
                xp[i] = b[i] if w == 255 else (w * b[i] + (255 - w) * x[i]) // 255
                if not locked:
                    ci = m[i] if w == 255 else ((255 - w) * e[i] + m[i] * w) // 255
            ci = ci * p[i] // 255
        else:
            ci = e[i] * p[i] // 255
            if maskbase:
                bp = int(rows['base'][i])
                k = bopT[m[i] * q[i] // 255]
                if k:
                    r = int(blend(bmode, np.array([[bp, 0, 0]]), np.array([[ci, 0, 0]]), bop, 255)[0][0])
                    ci = r if k == 255 else (k * r + (255 - k) * ci) // 255
            else:
                k = bopT[m[i] * q[i] // 255]
                if k > 0:
                    xp[i] = y[i] if k == 255 else (k * y[i] + (255 - k) * x[i]) // 255
        c[i] = 255 if full else ci
    dt = '<u2' if wide else 'u1'
    src = xp[:, :ch][:, ::-1].astype(dt).tobytes()
    return one(step, n, mode, op, op, rows['dst'], src, c.astype(np.uint8), None, rows['t'],
               [(0, 0, 255, 255)] * 8)


def main():
    raw = open(sys.argv[1], 'rb').read()
    pos, out = 0, []
    while pos < len(raw):
        h = struct.unpack('<15i', raw[pos:pos + 60])
        pos += 60
        step, n, maskbase = h[0], h[1], h[8]
        rows = {}
        rows['dst'] = raw[pos:pos + n * step]; pos += n * step
        rows['src'] = raw[pos:pos + n * step]; pos += n * step
        bl = n if maskbase else n * step
        rows['base'] = raw[pos:pos + bl]; pos += bl
        for k, flag in zip('epmqt', h[10:15]):
            rows[k] = None
            if flag:
                rows[k] = np.frombuffer(raw[pos:pos + n], dtype='u1'); pos += n
        out.append(case(h, rows))
    open(sys.argv[2], 'wb').write(b''.join(out))


if __name__ == '__main__':
    main()
