#!/usr/bin/env python3
"""The page-curl geometry and pixel classes written out with numpy.float32, straight from the
description of the tool: single-precision angles, lengths and ratios, sums of the floored
coordinates in double precision, floors toward minus infinity.

  pagecurl_ref.py geom OUT A d W H [A d W H ...]   one line a case: x1 y1 x2 y2 cx cy r s1 s2
  pagecurl_ref.py classes OUT A d W H               one line a row (rows -1 .. H): the classes
                                                    of columns -1 .. W as digits
"""
import math
import sys

import numpy as np

f32 = np.float32

APEX = {  # direction: (apex on the first column, apex on the first row, type A)
    0: (True, True, True), 1: (False, False, False), 2: (False, True, False), 3: (True, False, True),
    4: (False, True, True), 5: (True, False, False), 6: (True, True, False), 7: (False, False, True),
}


def ratio(d, W, H, x, y, pixel):
    fc, fr, _ = APEX[d]
    h = x if fc else W - x
    v = y + 1 if fr else H - y + 1
    if pixel and v < 1:
        v = 1
    return f32(1024 * h) / f32(v)


def geometry(A, d, W, H):
    fc, fr, ta = APEX[d]
    E = H if ta else W
    c = f32(0.21220659) if ta else f32(0.28937262)
    alpha = f32(A) * f32(0.015708)
    L = f32(E * math.tan(float(alpha)))
    R = L * c
    if not R < f32(E // 2):
        R = f32(E // 2)
    D = f32(E) - R
    theta = f32(math.atan(float(L / D)))
    phi = f32(math.asin(float(R * f32(math.cos(float(theta))) / D)))
    psi, chi = theta + phi, theta - phi
    l, r, dd = float(L), float(R), float(D)
    cp, sp, cc, sc = math.cos(float(psi)), math.sin(float(psi)), math.cos(float(chi)), math.sin(float(chi))
    rows = {
        0: ((l, dd), (l + r * cp, dd - r * sp), (l - r * cc, dd + r * sc)),
        1: ((r, H - l), (r + r * sp, H - l - r * cp), (r - r * sc, H - l + r * cc)),
        2: ((r, l), (r + r * sp, l + r * cp), (r - r * sc, l - r * cc)),
        3: ((l, r), (l + r * cp, r + r * sp), (l - r * cc, r - r * sc)),
        4: ((W - l, dd), (W - l - r * cp, dd - r * sp), (W - l + r * cc, dd + r * sc)),
        5: ((dd, H - l), (dd - r * sp, H - l - r * cp), (dd + r * sc, H - l + r * cc)),
        6: ((dd, l), (dd - r * sp, l + r * cp), (dd + r * sc, l - r * cc)),
        7: ((W - l, r), (W - l - r * cp, r + r * sp), (W - l + r * cc, r - r * sc)),
    }
    C, P1, P2 = rows[d]
    fl = lambda v: int(math.floor(v))
    g = dict(cx=fl(C[0]), cy=fl(C[1]), x1=fl(P1[0]), y1=fl(P1[1]), x2=fl(P2[0]), y2=fl(P2[1]), r=fl(float(R)))
    g['s1'] = ratio(d, W, H, g['x1'], g['y1'], False)
    g['s2'] = ratio(d, W, H, g['x2'], g['y2'], False)
    return g


def pixel_class(g, d, W, H, x, y):
    fc, fr, ta = APEX[d]
    ax = lambda v: x < v if fc else x > v
    ay = lambda v: y < v if fr else y > v
    out = (x - g['cx']) ** 2 + (y - g['cy']) ** 2 > g['r'] ** 2
    t = ratio(d, W, H, x, y, True)
    if ta:
        if t > g['s1']:
            return 0
        if t > g['s2'] and ax(g['x1']) and ay(g['y2']) and out:
            return 1
        if ax(g['cx']) and out:
            return 2
        return 3
    if t < g['s1']:
        return 0
    if t < g['s2'] and ay(g['y1']) and ax(g['x2']) and out:
        return 1
    if ay(g['cy']) and out:
        return 2
    return 3


def main():
    mode, out = sys.argv[1], sys.argv[2]
    nums = [int(v) for v in sys.argv[3:]]
    lines = []
    if mode == 'geom':
        for k in range(0, len(nums), 4):
            g = geometry(*nums[k:k + 4])
            lines.append('%d %d %d %d %d %d %d %.9g %.9g' % (g['x1'], g['y1'], g['x2'], g['y2'], g['cx'], g['cy'], g['r'],
                                                            g['s1'], g['s2']))
    else:
        A, d, W, H = nums
        g = geometry(A, d, W, H)
        for y in range(-1, H + 1):
            lines.append(''.join(str(pixel_class(g, d, W, H, x, y)) for x in range(-1, W + 1)))
    with open(out, 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
