"""Reference of the Gaussian blur: a transcription of the recursive filter (float64 terms in
order, float32 rounding, numpy.rint) and scipy's Gaussian for comparison.
usage: blur_ref.py folder  -- for every NAME.in with NAME.par (radius hor ver) writes NAME.exact
and NAME.scipy (scipy's Gaussian with mode 'nearest', times the filter's gain)."""
import glob
import math
import sys

import numpy as np
from scipy import ndimage

sys.path.insert(0, __import__('os').path.dirname(__file__))
import fximage  # noqa: E402


def sigma_of(radius):
    x = abs(radius * float(np.float32(0.1))) + 1.0
    return math.sqrt(-x * x / (2.0 * math.log(1.0 / 255.0)))


def coefficients(sigma):
    a0, a1, c0, c1, b0, b1, w0, w1 = 1.6803, 3.735, -0.6803, -0.2598, 1.783, 1.723, 0.6318, 1.997
    s = math.sqrt(6.283185307179586) * sigma
    A0, A1, C0, C1 = a0 / s, a1 / s, c0 / s, c1 / s
    B0, B1, W0, W1 = b0 / sigma, b1 / sigma, w0 / sigma, w1 / sigma
    e = math.exp
    P = [A0 + C0,
         e(-B1) * (C1 * math.sin(W1) - (2 * A0 + C0) * math.cos(W1)) + e(-B0) * (A1 * math.sin(W0) - (2 * C0 + A0) * math.cos(W0)),
         2 * e(-(B0 + B1)) * ((A0 + C0) * math.cos(W1) * math.cos(W0) - A1 * math.cos(W1) * math.sin(W0) - C1 * math.cos(W0) * math.sin(W1)) + C0 * e(-2 * B0) + A0 * e(-2 * B1),
         e(-(B1 + 2 * B0)) * (C1 * math.sin(W1) - C0 * math.cos(W1)) + e(-(B0 + 2 * B1)) * (A1 * math.sin(W0) - A0 * math.cos(W0)),
         0.0]
    D = [0.0,
         -2 * e(-B1) * math.cos(W1) - 2 * e(-B0) * math.cos(W0),
         4 * math.cos(W1) * math.cos(W0) * e(-(B0 + B1)) + e(-2 * B1) + e(-2 * B0),
         -2 * math.cos(W0) * e(-(B0 + 2 * B1)) - 2 * math.cos(W1) * e(-(B1 + 2 * B0)),
         e(-2 * (B0 + B1))]
    M = [0.0] + [P[i] - D[i] * P[0] for i in range(1, 5)]
    SP, SM, SD = sum(P), sum(M), sum(D)
    kP, kM = SP / (1 + SD), SM / (1 + SD)
    BP = [kP * d for d in D]
    BM = [kM * d for d in D]
    return P, M, D, BP, BM, kP + kM


def filter_lines(I, co, top):
    """I: (L, n) samples, n lines side by side; returns the rounded and clamped lines."""
    P, M, D, BP, BM, _ = co
    I = I.astype(np.float64)
    L = I.shape[0]
    Yp = np.zeros_like(I)
    Ym = np.zeros_like(I)
    K = min(L - 1, 4)
    for n in range(K + 1):
        m = L - 1 - n
        for i in range(n + 1):
            Yp[n] += I[n - i] * P[i] - Yp[n - i] * D[i]
            Ym[m] += I[m + i] * M[i] - Ym[m + i] * D[i]
        for i in range(n + 1, 5):
            Yp[n] += (P[i] - BP[i]) * I[0]
            Ym[m] += (M[i] - BM[i]) * I[L - 1]
    for n in range(K + 1, L):
        m = L - 1 - n
        for i in range(5):
            Yp[n] += I[n - i] * P[i] - Yp[n - i] * D[i]
            Ym[m] += I[m + i] * M[i] - Ym[m + i] * D[i]
    v = np.rint((Yp + Ym).astype(np.float32)).astype(np.int64)
    return np.clip(v, 0, top)


def exact(a, radius, hor, ver, top):
    co = coefficients(sigma_of(radius))
    h, w, c = a.shape
    if hor and not ver:
        return filter_lines(a.transpose(1, 0, 2).reshape(w, h * c), co, top).reshape(w, h, c).transpose(1, 0, 2)
    if hor and ver:
        a = filter_lines(a.transpose(1, 0, 2).reshape(w, h * c), co, top).reshape(w, h, c).transpose(1, 0, 2)
    return filter_lines(a.reshape(h, w * c), co, top).reshape(h, w, c)


def smooth(a, radius, hor, ver, top):
    co = coefficients(sigma_of(radius))
    s = sigma_of(radius)
    f = a.astype(np.float64)
    if hor:
        f = ndimage.gaussian_filter1d(f, s, axis=1, mode='nearest', truncate=8.0) * co[5]
    if ver or not hor:
        f = ndimage.gaussian_filter1d(f, s, axis=0, mode='nearest', truncate=8.0) * co[5]
    return np.clip(np.rint(f), 0, top)


for path in sorted(glob.glob(sys.argv[1] + '/*.in')):
    base = path[:-3]
    t, a = fximage.read(path)
    radius, hor, ver = (int(v) for v in open(base + '.par').read().split())
    top = fximage.max_of(t)
    fximage.write(base + '.exact', t, exact(a, radius, hor, ver, top))
    fximage.write(base + '.scipy', t, smooth(a, radius, hor, ver, top))
