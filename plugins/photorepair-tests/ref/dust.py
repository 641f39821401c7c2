"""The Dust Cleaner with scipy: 7 x 7 median of the half-size grey plane (nearest edges),
specks in clusters of more than 25 within 29 x 29 (mirrored) dropped, enlarged by 2, grown
by one pixel off the frame, repaired by n x n medians (nearest edges).
Arguments: in out darkLight threshold strength."""
import sys

import numpy as np
from scipy import ndimage

import prio


def main():
    t, img = prio.read(sys.argv[1])
    dark, thr, strength = (int(v) for v in sys.argv[3:6])
    h, w, C = img.shape
    if t == 8:
        G = img[:, :, 0]
    elif t == 32:
        G = img[:, :, 0] >> 8
    elif t == 16:
        G = img.sum(axis=2) // 3
    else:
        G = (img // 256).sum(axis=2) // 3
    w2, h2 = w // 2, h // 2
    g = G[:2 * h2, :2 * w2]
    S = ((g[0::2, 0::2] + g[0::2, 1::2] + g[1::2, 0::2] + g[1::2, 1::2]) // 2) // 2
    med = ndimage.median_filter(S, size=7, mode="nearest")
    diff = med - S if dark else S - med
    speck = diff > thr
    count = ndimage.correlate(speck.astype(np.int64), np.ones((29, 29), np.int64), mode="mirror")
    speck &= count <= 25
    F = np.zeros((h, w), bool)
    F[:2 * h2, :2 * w2] = np.repeat(np.repeat(speck, 2, axis=0), 2, axis=1)
    grown = F.copy()
    near = ndimage.correlate(F.astype(np.int64), np.ones((3, 3), np.int64), mode="constant") > 0
    grown[1:-1, 1:-1] |= near[1:-1, 1:-1]
    n = 2 * strength + 3
    out = img.copy()
    for c in range(C):
        m = ndimage.median_filter(img[:, :, c], size=n, mode="nearest")
        out[:, :, c][grown] = m[grown]
    prio.write(sys.argv[2], t, out)


main()
