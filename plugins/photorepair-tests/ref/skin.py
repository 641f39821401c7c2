"""Skin Makeup as a plain transcription: HSV weights against the skin colour, the 7 x 7
edge-preserving average, three 3 x 3 box blurs of the weights, the tone adjustment.
Arguments: in out level luminance saturation redness skinR skinG skinB."""
import sys

import numpy as np

import prio


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def hsv(r, g, b, sixth, sat_scale):
    mx, mn = max(r, g, b), min(r, g, b)
    s = (mx - mn) * sat_scale // mx if mx else 0
    if s == 0:
        return 0, 0, mx
    d = mx - mn
    cR, cG, cB = (mx - r) * sixth // d, (mx - g) * sixth // d, (mx - b) * sixth // d
    if r == mx:
        h = cB - cG
    elif g == mx:
        h = cR - cB + 2 * sixth
    else:
        h = cG - cR + 4 * sixth
    if h < 0:
        h += 6 * sixth
    return h, s, mx


def q8(s):
    table = [100, 10, 9, 8, 7, 6, 6, 5, 5, 4, 4, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2]
    return table[s] if s <= 20 else 1


def q16(s):
    if s == 0:
        return 100
    for bound, q in zip([256, 512, 768, 1024, 1536, 2048, 2560, 3840, 5120], [10, 9, 8, 7, 6, 5, 4, 3, 2]):
        if s <= bound:
            return q
    return 1


def box(p):
    h, w = p.shape
    if h < 3 or w < 3:
        return p
    out = p.copy()
    s = sum(p[1 + j:h - 1 + j, 1 + i:w - 1 + i] for j in (-1, 0, 1) for i in (-1, 0, 1))
    out[1:-1, 1:-1] = s // 9
    return out


def main():
    t, img = prio.read(sys.argv[1])
    level, lum, sat, red, sr, sg, sb = (int(v) for v in sys.argv[3:10])
    deep = t == 64
    h, w, _ = img.shape
    top = 65535 if deep else 255
    if deep:
        Hs, Ss, Vs = hsv(sr * 256, sg * 256, sb * 256, 10240, 65536)
    else:
        Hs, Ss, Vs = hsv(sr, sg, sb, 40, 256)
    weight = np.zeros((h, w), np.int64)
    for y in range(h):
        for x in range(w):
            r, g, b = (int(v) for v in img[y, x])
            if deep:
                H, S, V = hsv(r, g, b, 10240, 65536)
                d = abs(H - Hs)
                if d > 30720:
                    d = 61440 - d
                FH = 65535 - (d * 65535 // 30720) // q16(S)
                FS, FV = 65535 - abs(S - Ss), 65535 - abs(V - Vs)
                wt = tdiv(tdiv(FS * FH * FV, 65535), 65535)
            else:
                H, S, V = hsv(r, g, b, 40, 256)
                d = abs(H - Hs)
                if d > 120:
                    d = 240 - d
                FH = 255 - (d * 255 // 120) // q8(S)
                FS, FV = 255 - abs(S - Ss), 255 - abs(V - Vs)
                wt = tdiv(FH * FS * FV, 65025)
            weight[y, x] = min(max(wt, 0), top)
    tol = (level + 2) * 512 if deep else 2 * level + 4
    sm = img.copy()
    for y in range(h):
        for x in range(w):
            k = int(weight[y, x])
            if k == 0:
                continue
            for c in range(3):
                centre = int(img[y, x, c])
                win = img[max(0, y - 3):y + 4, max(0, x - 3):x + 4, c]
                vals = win[(win > centre - tol) & (win < centre + tol)]
                mean = int(vals.sum()) // len(vals)
                sm[y, x, c] = (centre * (top - k) + mean * k) // top
    for _ in range(3):
        weight = box(weight)
    out = sm.copy()
    for y in range(h):
        for x in range(w):
            k = int(weight[y, x])
            if k == 0:
                continue
            R, G, B = (int(v) for v in sm[y, x])
            L = (59 * G + 11 * B + 30 * R) // 100
            scale = 256 if deep else 1
            R2 = min(max(R + (lum + red) * scale + tdiv(sat * (R - L), 100), 0), top)
            G2 = min(max(G + lum * scale + tdiv(sat * (G - L), 100), 0), top)
            B2 = min(max(B + lum * scale + tdiv(sat * (B - L), 100), 0), top)
            out[y, x] = [(X * (top - k) + X2 * k) // top for X, X2 in ((R, R2), (G, G2), (B, B2))]
    prio.write(sys.argv[2], t, out)


main()
