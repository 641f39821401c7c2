#!/usr/bin/env python3
"""Reference of the Insert tool's column map and row kernels, written from the conversion
rules alone. Reads the cases a test wrote (inputs and the kernel's row), recomputes every
pixel inside the target and prints each difference; exit status 1 when there is one.

usage: insert_kernels.py cases.bin"""
import struct
import sys

import numpy as np

PALETTED = (1, 2, 4)
COLOUR_OUT = (16, 64, 2, 4)


def colmap(src, dst, interp):
    c = np.zeros(dst, dtype=np.int64)
    f = np.zeros(dst, dtype=np.int64)
    for x in range(dst):
        if src < dst and interp:
            t = x * src + int((src - dst) / 2)  # toward zero
            if t > 0:
                c[x], f[x] = t // dst, (t % dst) * 16 // dst
        else:
            c[x] = (x * src + src // 2) // dst
    return c, f


def kind(out, img):
    if out in PALETTED:
        return 'D'
    if out in (16, 64) and img in (16, 64):
        return 'S'
    if out in (8, 32) and img in (8, 32):
        return 'S'
    return 'W'


def sample(row, c, img, out, spal):
    """The image sample at c converted for the output: a tuple of 3 (colour) or 1 (grey)."""
    wide = out in (32, 64)
    colour = out in COLOUR_OUT
    if img == 1:
        on = (row[c >> 3] >> (7 - (c & 7))) & 1
        v = (65535 if wide else 255) if on else 0
        return (v, v, v) if colour else (v,)
    if img in (2, 4):
        i = (row[c >> 1] >> (0 if c & 1 else 4)) & 15 if img == 2 else row[c]
        e = spal[i]
        k = 256 if wide else 1
        if colour:
            return (e[0] * k, e[1] * k, e[2] * k)
        grey = e[0]  # the table holds the grey for grey outputs
        return (grey * k,)
    if img == 8:
        g = row[c] * (256 if wide else 1)
        return (g, g, g) if colour else (g,)
    if img == 32:
        w = int(row[2 * c]) | int(row[2 * c + 1]) << 8
        g = w if wide else w >> 8
        return (g, g, g) if colour else (g,)
    if img == 16:
        b, g, r = (int(v) for v in row[3 * c:3 * c + 3])
        if colour:
            k = 256 if wide else 1
            return (r * k, g * k, b * k)
        if out == 1:
            return ((r + g + b + 1) // 3,)
        grey = (30 * r + 59 * g + 11 * b) // 100
        return (grey * 256 if wide else grey,)
    words = [int(row[2 * k]) | int(row[2 * k + 1]) << 8 for k in range(3 * c, 3 * c + 3)]
    b, g, r = words
    if colour:
        return (r, g, b) if wide else (r >> 8, g >> 8, b >> 8)
    if out == 8:
        return ((30 * (r >> 8) + 59 * (g >> 8) + 11 * (b >> 8)) // 100,)
    if out == 32:
        return ((30 * r + 59 * g + 11 * b) // 100,)
    return ((30 * r + 59 * g + 11 * b) // 100 // 256,)


def old(orow, X, out, opal):
    if out == 16:
        b, g, r = (int(v) for v in orow[3 * X:3 * X + 3])
        return (r, g, b)
    if out == 64:
        b, g, r = (int(orow[2 * k]) | int(orow[2 * k + 1]) << 8 for k in range(3 * X, 3 * X + 3))
        return (r, g, b)
    if out == 8:
        return (int(orow[X]),)
    if out == 32:
        return (int(orow[2 * X]) | int(orow[2 * X + 1]) << 8,)
    if out == 1:
        return (255 if (orow[X >> 3] >> (7 - (X & 7))) & 1 else 0,)
    i = (orow[X >> 1] >> (0 if X & 1 else 4)) & 15 if out == 2 else orow[X]
    return tuple(int(v) for v in opal[i][:3])


def expected(case):
    out, img, interp = case['out'], case['img'], case['interp']
    srcW, dstW, fy = case['srcW'], case['dstW'], case['fy']
    cmap, cfrac = colmap(srcW, dstW, interp)
    k = kind(out, img)
    res = []
    for i in range(case['n']):
        X = case['outX'] + i
        x = X - case['targetX']
        if x < 0 or x >= dstW:
            res.append(None)
            continue
        c = int(cmap[x])
        if not interp:
            m = int(case['m0'][c])
            if k == 'S':
                v, T = sample(case['r0'], c, img, out, case['spal']), 255 - m
            else:
                v = sample(case['r0'], c, img, out, case['spal']) if m else old(case['orow'], X, out, case['opal'])
                T = 0
            res.append((v, T))
            continue
        fx = int(cfrac[x])
        c1 = c if c >= srcW - 1 else c + 1
        w = [(16 - fx) * (16 - fy), fx * (16 - fy), (16 - fx) * fy, fx * fy]
        rows = [(case['r0'], case['m0'], c), (case['r0'], case['m0'], c1), (case['r1'], case['m1'], c),
                (case['r1'], case['m1'], c1)]
        vals, ms = [], []
        for row, mrow, col in rows:
            m = int(mrow[col])
            ms.append(m)
            if k == 'S' or m:
                vals.append(sample(row, col, img, out, case['spal']))
            else:
                vals.append(old(case['orow'], X, out, case['opal']))
        v = tuple(sum(w[j] * vals[j][ch] for j in range(4)) // 256 for ch in range(len(vals[0])))
        T = 255 - sum(w[j] * ms[j] for j in range(4)) // 256 if k == 'S' else 0
        res.append((v, T))
    return res


def got(case):
    out, n, data = case['out'], case['n'], case['result']
    res = []
    for i in range(n):
        if out in (16, 8):
            p = struct.unpack_from('<I', data, 4 * i)[0]
            # a grey entry's bytes 1 and 2 are zero: they are kept in the value compared
            v = (p & 255, p >> 8 & 255, p >> 16 & 255) if out == 16 else (p & 0xFFFFFF,)
            res.append((v, p >> 24))
        elif out in (64, 32):
            p = struct.unpack_from('<Q', data, 8 * i)[0]
            v = (p & 65535, p >> 16 & 65535, p >> 32 & 65535) if out == 64 else (p & 0xFFFFFFFFFFFF,)
            res.append((v, p >> 48))
        elif out == 1:
            res.append(((data[i],), 0))
        else:
            b, g, r = data[3 * i:3 * i + 3]
            res.append(((r, g, b), 0))
    return res


def main():
    raw = open(sys.argv[1], 'rb').read()
    pos, bad, cases = 0, 0, 0
    names = ('r0', 'r1', 'm0', 'm1', 'orow', 'spal', 'opal', 'result')
    while pos < len(raw):
        head = struct.unpack_from('<9i', raw, pos)
        pos += 36
        case = dict(zip(('out', 'img', 'interp', 'srcW', 'dstW', 'fy', 'targetX', 'outX', 'n'), head))
        for name in names:
            size = struct.unpack_from('<i', raw, pos)[0]
            pos += 4
            case[name] = np.frombuffer(raw, dtype=np.uint8, count=size, offset=pos)
            pos += size
        case['spal'] = case['spal'].reshape(256, 4)
        case['opal'] = case['opal'].reshape(256, 4)
        cases += 1
        want, have = expected(case), got(case)
        for i, (w, h) in enumerate(zip(want, have)):
            if w is None:
                continue
            if tuple(w[0]) != tuple(h[0]) or w[1] != h[1]:
                bad += 1
                if bad <= 20:
                    print('out %d img %d interp %d srcW %d dstW %d pixel %d: want %s got %s' %
                          (case['out'], case['img'], case['interp'], case['srcW'], case['dstW'], i, w, h))
    print('%d cases, %d differences' % (cases, bad))
    return 1 if bad or not cases else 0


if __name__ == '__main__':
    sys.exit(main())
