#!/usr/bin/python3
"""Independent references for 8-bit blend results: psd-tools' blend functions for the
separable modes and Python's colorsys (HLS) for Hue, Saturation, Color and Luminosity.

usage: psd_ref.py IN OUT   (IN as blend_ref.py reads it; OUT N x 3 uint16 a job, rounded)
"""
import colorsys
import sys

import numpy as np
from psd_tools.composite import blend as B

SEPARABLE = {0: B.normal, 1: B.darken, 2: B.lighten, 7: B.multiply, 8: B.screen, 11: B.hard_light,
             13: B.difference, 14: B.exclusion, 17: B.linear_dodge, 18: B.subtract}


def one(mode, M, s, d):
    N = s.shape[0]
    if mode in SEPARABLE:
        return np.clip(SEPARABLE[mode](d.copy(), s.copy()), 0, 1).reshape(N, 3)
    out = np.empty((N, 3))
    for i in range(N):
        hs, ls, ss = colorsys.rgb_to_hls(*s[i, 0])
        hd, ld, sd = colorsys.rgb_to_hls(*d[i, 0])
        h, l, sat = {3: (hs, ld, sd), 4: (hd, ld, ss), 5: (hs, ld, ss), 6: (hd, ls, sd)}[mode]
        out[i] = colorsys.hls_to_rgb(h, l, sat)
    return out


def main():
    raw = open(sys.argv[1], 'rb').read()
    res, pos = [], 0
    while pos < len(raw):
        mode, M, P, N = (int(v) for v in np.frombuffer(raw[pos:pos + 16], dtype='<i4'))
        px = np.frombuffer(raw[pos + 16:pos + 16 + N * 12], dtype='<u2').astype(np.float64) / M
        pos += 16 + N * 12
        s = px[:N * 3].reshape(N, 1, 3)
        d = px[N * 3:N * 6].reshape(N, 1, 3)
        res.append(np.rint(one(mode, M, s, d) * M).astype('<u2').tobytes())
    open(sys.argv[2], 'wb').write(b''.join(res))


if __name__ == '__main__':
    main()
