#!/usr/bin/python3
"""Reference results of the neighbourhood filters, from numpy and scipy.

Reads a manifest, one case a line:
    filter kind w h W H channel x0 y0 rw rh bgR bgG bgB angle in.raw out.raw
kind 8, 16 (grey), 24, 48 (colour, channels blue, green, red); the raw images hold the
work area's rows in order (row 0 is the image's bottom line, row y - 1 lies below row y).
Writes the whole image: inside the rectangle the filter's result, outside the input.
"""
import math
import sys

import numpy as np
from numpy.lib.stride_tricks import sliding_window_view
import scipy.ndimage as ndi


def windows(p, W, H):
    padded = np.pad(p, ((H // 2, H - 1 - H // 2), (W // 2, W - 1 - W // 2)), mode='edge')
    return sliding_window_view(padded, (H, W))


def trunc_div(a, b):
    return np.sign(a) * (np.abs(a) // b)


# ---- integer hue, value, saturation (hue 240 or 61440 steps) --------------------------------
def to_hsv(r, g, b, full, sixth):
    r, g, b = (np.asarray(c, np.int64) for c in (r, g, b))
    mx = np.maximum(np.maximum(r, g), b)
    mn = np.minimum(np.minimum(r, g), b)
    d = mx - mn
    s = np.where(mx > 0, d * full // np.maximum(mx, 1), 0)
    dd = np.maximum(d, 1)
    rc, gc, bc = (mx - r) * sixth // dd, (mx - g) * sixth // dd, (mx - b) * sixth // dd
    h = np.where(mx == r, bc - gc, np.where(mx == g, 2 * sixth + rc - bc, 4 * sixth + gc - rc))
    h = np.where(h < 0, h + 6 * sixth, h)
    h = np.where(s == 0, 0, h)
    return h, mx, s


def from_hsv(h, s, v, full, sixth):
    h, s, v = (np.asarray(c, np.int64) for c in (h, s, v))
    h = np.where(h >= 6 * sixth, h - 6 * sixth, h)
    f, i = h % sixth, h // sixth
    last = sixth - 1
    p = (full - s) * v // full
    q = (full - f * s // last) * v // full
    t = (full - (last - f) * s // last) * v // full
    table = [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q)]
    r, g, b = np.zeros_like(v), np.zeros_like(v), np.zeros_like(v)
    for k, (rr, gg, bb) in enumerate(table):
        m = i == k if k < 5 else i >= 5
        r, g, b = np.where(m, rr, r), np.where(m, gg, g), np.where(m, bb, b)
    grey = s == 0
    return np.where(grey, v, r), np.where(grey, v, g), np.where(grey, v, b)


# ---- the filters on one plane -------------------------------------------------------------
def lcg():
    state = [1]

    def rand():
        state[0] = (state[0] * 214013 + 2531011) & 0xFFFFFFFF
        return (state[0] >> 16) & 0x7FFF
    return rand


def value_filter(name, p, W, H, M, bg, C, S, bins_shift):
    p = p.astype(np.int64)
    if name == 'handdraw':
        win = windows(p, W, H)
        lo, hi = win.min(axis=(2, 3)), win.max(axis=(2, 3))
        b = lo // 2
        return np.where(hi == 0, M, (p - b) * M // np.maximum(hi - b, 1))
    if name == 'minimum':
        return ndi.minimum_filter(p, size=(H, W), mode='nearest')
    if name == 'maximum':
        return ndi.maximum_filter(p, size=(H, W), mode='nearest')
    if name == 'outline':
        return p - ndi.minimum_filter(p, size=(H, W), mode='nearest')
    if name == 'median':
        binned = p >> bins_shift
        return ndi.rank_filter(binned, rank=W * H // 2 - 1, size=(H, W), mode='nearest') << bins_shift
    if name in ('sharp', 'heavysharp'):
        centre, other = (16, -1) if name == 'sharp' else (32, -3)
        k = np.full((3, 3), other, np.int64)
        k[1, 1] = centre
        g = ndi.correlate(p, k, mode='nearest')
        return np.minimum(np.abs(g) // 8, M)
    if name == 'emboss':
        pad = np.pad(p, 1, mode='edge')
        up, down = pad[:-2, 1:-1], pad[2:, 1:-1]  # rows y - 1 and y + 1
        left, right = pad[1:-1, :-2], pad[1:-1, 2:]
        g = C * (down - up) + S * (right - left)
        return np.clip(trunc_div(g, 4096) + bg, 0, M)
    if name == 'graham':
        T = 40 if M == 255 else 10240
        win = windows(p, W, H)
        c = p[:, :, None, None]
        inside = (win > c - T) & (win < c + T)
        return (win * inside).sum(axis=(2, 3)) // inside.sum(axis=(2, 3))
    raise ValueError(name)


def source_positions(name, h, w, W, H, rect, hsv24):
    """Row and column of the source pixel of every pixel of the rectangle (copy filters)."""
    x0, y0, rw, rh = rect
    ys, xs = np.mgrid[y0:y0 + rh, x0:x0 + rw]
    if name == 'facetted':
        sy = ys - H // 2 + (ys + H // 2) % H
        sx = xs + xs % W - W // 2
    elif name == 'mosaic':
        sy = ys - ys % H + H - 1 - H // 2
        sx = xs - xs % W + W - 1 - W // 2 + (1 if hsv24 else 0)
    elif name == 'scatter':
        rand = lcg()
        sy, sx = np.zeros_like(ys), np.zeros_like(xs)
        for j in range(rh):
            for i in range(rw):
                p = min(i + rand() % W, rw - 1)
                dy = rand() % H
                sx[j, i] = x0 - W // 2 + p
                sy[j, i] = y0 + j - H // 2 + dy
    else:
        raise ValueError(name)
    return np.clip(sy, 0, h - 1), np.clip(sx, 0, w - 1)


COPIES = ('facetted', 'mosaic', 'scatter')


def run(name, kind, w, h, W, H, channel, rect, bg_rgb, angle, src, dst):
    dtype = np.uint8 if kind in (8, 24) else np.uint16
    planes = 3 if kind in (24, 48) else 1
    img = np.fromfile(src, dtype).reshape(h, w, planes).astype(np.int64)
    wide = kind in (16, 48)
    M = 65535 if wide else 255
    if name in ('emboss', 'sharp', 'heavysharp'):
        W = H = 3
    if name == 'median' and W * H < 2:
        W = 2
    C = int(math.trunc(4096 * math.cos(angle * 3.14 / 180)))
    S = int(math.trunc(4096 * math.sin(angle * 3.14 / 180)))
    r, g, b = bg_rgb
    if planes == 1:
        channel = 0
    if channel not in range(7):
        channel = 0
    out = img.copy()
    x0, y0, rw, rh = rect
    sel = (slice(y0, y0 + rh), slice(x0, x0 + rw))

    if planes == 1 or channel in (0, 1, 2, 3):
        work = img
        places = [0] if planes == 1 else ([0, 1, 2] if channel == 0 else [{1: 2, 2: 1, 3: 0}[channel]])
        if planes == 1:
            bgs = [(r + g + b) // 3 * (256 if wide else 1)]
        else:
            k = 256 if wide else 1
            bgs = [b * k, g * k, r * k]
        hsv24 = False
        mm = M
    else:
        # hue, value or saturation words: converted, one word processed, converted back
        full, sixth = (65535, 10240) if wide else (255, 40)
        hh, vv, ss = to_hsv(img[:, :, 2], img[:, :, 1], img[:, :, 0], full, sixth)
        work = np.stack([hh, vv, ss], axis=2)
        places = [{4: 0, 5: 1, 6: 2}[channel]]
        if wide:
            bgs = [b * 256, g * 256, r * 256]
        else:
            bh, bv, bs = to_hsv(r, g, b, 255, 40)
            bgs = [int(bh), int(bv), int(bs)]
        hsv24 = not wide
        mm = M
    result = work.copy()
    if name in COPIES:
        sy, sx = source_positions(name, h, w, W, H, rect, hsv24)
        for c in places:
            result[sel + (c,)] = work[sy, sx, c]
    else:
        if wide:
            shift = 6 if (planes == 3 and channel == 0) else 8
        else:
            shift = 0
        for c in places:
            result[:, :, c] = value_filter(name, work[:, :, c], W, H, mm, bgs[c] if len(bgs) > c else bgs[0], C, S, shift)
    if planes == 3 and channel >= 4:
        full, sixth = (65535, 10240) if wide else (255, 40)
        rr, gg, bb = from_hsv(result[:, :, 0], result[:, :, 2], result[:, :, 1], full, sixth)
        result = np.stack([bb, gg, rr], axis=2)
    out[sel] = result[sel]
    out.astype(dtype).tofile(dst)


def main():
    for line in open(sys.argv[1]):
        f = line.split()
        if not f:
            continue
        name = f[0]
        kind, w, h, W, H, channel, x0, y0, rw, rh, bR, bG, bB, angle = (int(v) for v in f[1:15])
        run(name, kind, w, h, W, H, channel, (x0, y0, rw, rh), (bR, bG, bB), angle, f[15], f[16])


if __name__ == '__main__':
    main()
