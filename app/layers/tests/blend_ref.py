#!/usr/bin/python3
"""Reference of the layer blend functions, written from their definition with numpy:
int64 arithmetic, division toward zero, results limited to 0..M.

usage: blend_ref.py IN OUT
IN:  jobs, each int32 mode, M, P, N; then N x 3 uint16 source (r, g, b), N x 3 uint16 destination.
OUT: for each job N x 3 uint16 results (marker not written; Dissolve is not handled here).
"""
import sys
import numpy as np


def tdiv(a, b):
    a = np.asarray(a, dtype=np.int64)
    b = np.asarray(b, dtype=np.int64)
    q = np.abs(a) // np.abs(b)
    return np.where((a < 0) ^ (b < 0), -q, q)


def hue_of(r, g, b, mx, mn, S):
    d = np.where(mx - mn == 0, 1, mx - mn)
    rc, gc, bc = tdiv((mx - r) * S, d), tdiv((mx - g) * S, d), tdiv((mx - b) * S, d)
    h = np.where(r == mx, bc - gc, np.where(g == mx, rc - bc + 2 * S, gc - rc + 4 * S))
    return np.where(h < 0, h + 6 * S, h)


def rgb_to_hsl(r, g, b, S, M):
    mx = np.maximum(np.maximum(r, g), b)
    mn = np.minimum(np.minimum(r, g), b)
    l = tdiv(mx + mn + 1, 2)
    d = mx - mn
    flat = d == 0
    half = 128 if M == 255 else 32768
    low = (l <= 128) if M == 255 else (l < half)
    den = np.where(low, mx + mn, (512 if M == 255 else 131072) - mx - mn)
    s = np.where(flat, 0, tdiv(d * S, np.where(den == 0, 1, den)))
    h = np.where(flat, 0, hue_of(r, g, b, mx, mn, S))
    return h, s, l


def channel(x, m1, m2, S):
    return np.where(x < S, m1 + tdiv((m2 - m1) * x, S),
                    np.where(x < 3 * S, m2,
                             np.where(x < 4 * S, m1 + tdiv((m2 - m1) * (4 * S - x), S), m1)))


def hsl_to_rgb(h, s, l, S, M):
    lim = 128 if M == 255 else 32767
    m2 = np.where(l <= lim, tdiv(l * (s + S), S), s + l - tdiv(s * l, S))
    m1 = 2 * l - m2
    out = []
    for off in (2 * S, 0, -2 * S):
        x = np.mod(h + off, 6 * S)
        v = channel(x, m1, m2, S)
        v = np.where(s == 0, l, v)
        out.append(np.clip(v, 0, M))
    return out


def hsl_mode(src, dst, M, take):
    S = 256 if M == 255 else 65536
    hs, ss, ls = rgb_to_hsl(src[:, 0], src[:, 1], src[:, 2], S, M)
    hd, sd, ld = rgb_to_hsl(dst[:, 0], dst[:, 1], dst[:, 2], S, M)
    h = hs if 'h' in take else hd
    s = ss if 's' in take else sd
    l = ls if 'l' in take else ld
    return np.stack(hsl_to_rgb(h, s, l, S, M), axis=1)


def blend(mode, s, d, P, M):
    h = M // 2
    if mode in (3, 4, 5, 6):
        return hsl_mode(s, d, M, {3: 'h', 4: 's', 5: 'hs', 6: 'l'}[mode])
    if mode in (0, 9):
        r = s
    elif mode == 1:
        r = np.minimum(s, d)
    elif mode == 2:
        r = np.maximum(s, d)
    elif mode == 7:
        r = tdiv(s * d, M)
    elif mode == 8:
        r = M - tdiv((M - s) * (M - d), M)
    elif mode == 10:
        L = 2 * np.abs(d - h)
        r = tdiv(s * (M - L) + d * L, M)
    elif mode == 11:
        r = np.where(s > h, d + tdiv((s - h) * (M - d), h), d + tdiv((s - h) * d, h))
    elif mode == 12:
        K, Q = h + 1, h // 2
        G = Q + 1
        T = np.where(s <= K, G - tdiv((h - d) ** 2 * G, K * K),
                     np.where(d < G, G + tdiv((d - Q) ** 3, G * G), G - tdiv(d * d * G, (G + K) ** 2)))
        r = d + tdiv((s - K) * T, K)
    elif mode == 13:
        r = np.abs(s - d)
    elif mode == 14:
        r = d + tdiv(s * (h - d), h)
    elif mode == 15:
        r = d + tdiv(s * d, h)
    elif mode == 16:
        r = d - tdiv((M - s) * d, M)
    elif mode in (17, 18):
        scale = min(max(P >> 16, 10000), 20000)
        off = P & 0xFFFF
        off = off - 65536 if off >= 32768 else off
        base = (s + d) if mode == 17 else (d - s)
        r = tdiv(base * 10000, scale) - tdiv(off * M, 255)
    else:
        r = s
    return np.clip(r, 0, M)


def main():
    raw = open(sys.argv[1], 'rb').read()
    out, pos = [], 0
    while pos < len(raw):
        mode, M, P, N = (int(v) for v in np.frombuffer(raw[pos:pos + 16], dtype='<i4'))
        px = np.frombuffer(raw[pos + 16:pos + 16 + N * 12], dtype='<u2').astype(np.int64)
        pos += 16 + N * 12
        s = px[:N * 3].reshape(N, 3)
        d = px[N * 3:N * 6].reshape(N, 3)
        out.append(blend(mode, s, d, int(np.uint32(np.int32(P))), M).astype('<u2').tobytes())
    open(sys.argv[2], 'wb').write(b''.join(out))


if __name__ == '__main__':
    main()
