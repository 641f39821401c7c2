#!/usr/bin/python3
"""A numpy model of Apply Image's layers and Mixing's channel rows.

Reads the cases the test wrote (JSON), recomputes every layer the program built and prints
each difference; exits 1 when there is one. The six blend modes ImageMagick knows are also
composed by `convert -compose` and must agree within 1."""
import json
import os
import subprocess
import sys
import tempfile

import numpy as np

RGB, RED, GREEN, BLUE, TRANS, SEL, GREY = 10158, 10159, 10160, 10161, 10162, 10163, 10164
problems = []


def bpp(t):
    return {8: 1, 16: 3, 32: 2, 64: 6}.get(t, 1)


def layer(j):
    """(rect, type, pixels as an int array [h, w, channels], mask array over the rect or None)"""
    if j is None:
        return None
    l, t, r, b = j['rect']
    w, h, ty = r - l, b - t, j['type']
    raw = np.array(j['img'], dtype=np.int64)
    if ty in (1, 2, 4):
        px = raw.reshape(h, -1)
    elif ty in (32, 64):
        px = raw.reshape(h, w * bpp(ty))
        px = (px[:, 0::2] | (px[:, 1::2] << 8)).reshape(h, w, 1 if ty == 32 else 3)
    else:
        px = raw.reshape(h, w, 1 if ty == 8 else 3)
    mask = None
    if j['mask'] is not None:
        m = j['mask']
        full = np.zeros((h, w), dtype=np.int64)
        mx, my = m['at']
        mm = np.array(m['px'], dtype=np.int64).reshape(m['h'], m['w'])
        # the part of the mask over the layer rectangle
        for y in range(h):
            for x in range(w):
                u, v = x + l - mx, y + t - my
                if 0 <= u < m['w'] and 0 <= v < m['h']:
                    full[y, x] = mm[v, u]
        mask = full
    return dict(rect=(l, t, r, b), type=ty, px=px, mask=mask)


def meet(a, b):
    r = (max(a[0], b[0]), max(a[1], b[1]), min(a[2], b[2]), min(a[3], b[3]))
    return r if r[0] < r[2] and r[1] < r[3] else None


def crop(L, r):
    l, t = L['rect'][0], L['rect'][1]
    sl = (slice(r[1] - t, r[3] - t), slice(r[0] - l, r[2] - l))
    return dict(rect=r, type=L['type'], px=L['px'][sl].copy(),
                mask=None if L['mask'] is None else L['mask'][sl].copy())


def grey_of(px):
    """(30 R + 59 G + 11 B) / 100 of B, G, R pixels, truncated"""
    return (30 * px[..., 2] + 59 * px[..., 1] + 11 * px[..., 0]) // 100


def mask_value(M, c):
    """Channel c of a layer's picture as a byte (Grey, Red, Green, Blue)."""
    px = M['px']
    wide = M['type'] in (32, 64)
    if px.shape[2] == 1:
        v = px[..., 0]
    elif c in (GREY, RGB):
        v = grey_of(px)
    else:
        v = px[..., {RED: 2, GREEN: 1, BLUE: 0}[c]]
    return v >> 8 if wide else v


def blend(mode, s, d):
    return {
        'Normal': lambda: s,
        'Multiply': lambda: s * d // 255,
        'Screen': lambda: 255 - (255 - s) * (255 - d) // 255,
        'Darken': lambda: np.minimum(s, d),
        'Lighten': lambda: np.maximum(s, d),
        'Difference': lambda: np.abs(s - d),
    }[mode]()


def same(name, ours, want, tolerance=0):
    if ours is None or want is None:
        if (ours is None) != (want is None):
            problems.append('%s: %s, expected %s' % (name, 'none' if ours is None else 'a layer',
                                                       'none' if want is None else 'a layer'))
        return
    if ours.shape != want.shape:
        problems.append('%s: shape %s, expected %s' % (name, ours.shape, want.shape))
        return
    diff = np.abs(ours - want)
    if diff.max() > tolerance:
        at = np.argwhere(diff > tolerance)[0]
        problems.append('%s: %d pixels differ, first at %s: %s, expected %s' % (
            name, int((diff > tolerance).sum()), tuple(at), ours[tuple(at)], want[tuple(at)]))


def apply_case(i, c):
    image = (0, 0, 23, 17)
    T, S, M = layer(c['target']), layer(c['src']), layer(c['mask'])
    sp, mp = c['spick'], c['mpick']
    preserve, ty = c['preserve'], c['type']

    def from_list(L):
        clip = meet(L['rect'], image)
        if clip and preserve:
            clip = meet(clip, T['rect'])
        return crop(L, clip) if clip else None

    # the source layer
    src = from_list(S)
    ch = sp['channel']
    if src is not None and ch in (RED, GREEN, BLUE):
        k = {RED: 2, GREEN: 1, BLUE: 0}[ch]
        src['px'] = np.repeat(src['px'][..., k:k + 1], 3, axis=2)
    elif src is not None and ch == TRANS:
        area = meet(image, src['rect']) if preserve else image
        n = 3 if ty == 16 else 1
        l, t, r, b = area
        px = np.zeros((b - t, r - l, n), dtype=np.int64)
        if src['mask'] is None:
            px[:] = 255
        else:
            sl, st, sr, sb = src['rect']
            px[st - t:sb - t, sl - l:sr - l, :] = src['mask'][..., None]
        src = dict(rect=area, type=ty, px=px, mask=None)
    if src is not None and sp['invert']:
        src['px'] = 255 - src['px']
    # weighted by the mask layer
    if M is not None and src is not None:
        mk = from_list(M)
        I = meet(src['rect'], mk['rect']) if mk else None
        if I is None:
            src = None
        else:
            c2, n = mp['channel'], mp['invert']
            m = src['mask'].copy() if src['mask'] is not None else np.full(src['px'].shape[:2], 255, np.int64)
            d = 255 if n and c2 in (TRANS, SEL) else 0
            l, t = src['rect'][0], src['rect'][1]
            out = np.full_like(m, d)
            part = (slice(I[1] - t, I[3] - t), slice(I[0] - l, I[2] - l))
            mi = crop(mk, I)
            mm = mi['mask']
            cur = m[part]
            if c2 in (TRANS, SEL):
                res = np.full_like(cur, 255 - d) if mm is None else cur * (255 - mm if n else mm) // 255
            elif c2 in (RED, GREEN, BLUE) and mi['px'].shape[2] == 1:
                res = cur
            else:
                w = mask_value(mi, c2)
                if n:
                    w = 255 - w
                if mm is None:
                    res = cur * w // 255
                elif c2 == GREY:
                    res = cur * (mm * w // 255) // 255
                else:
                    res = mm * (cur * w // 255) // 255
            out[part] = res
            src['mask'] = out
    built = layer(c['built'])
    same('case %d source' % i, None if built is None else built['px'], None if src is None else src['px'])
    if built is not None and src is not None:
        same('case %d source mask' % i, built['mask'], src['mask'])
        if built['rect'] != src['rect']:
            problems.append('case %d source rect %s, expected %s' % (i, built['rect'], src['rect']))
    if src is None:
        return
    # the composition over the target
    op = min(255, (c['opacity'] * 255 + 127) // 100)
    cov = src['mask'] if src['mask'] is not None else np.full(src['px'].shape[:2], 255, np.int64)
    cov = (cov * op // 255)[..., None]
    want = T['px'].copy()
    I = meet(src['rect'], T['rect'])
    tl, tt = T['rect'][0], T['rect'][1]
    sl, st = src['rect'][0], src['rect'][1]
    td = (slice(I[1] - tt, I[3] - tt), slice(I[0] - tl, I[2] - tl))
    sd = (slice(I[1] - st, I[3] - st), slice(I[0] - sl, I[2] - sl))
    dst, s, k = want[td], src['px'][sd], cov[sd]
    y = blend(c['mode'], s, dst)
    want[td] = np.where(k == 255, y, (k * y + (255 - k) * dst) // 255)
    res = layer(c['result'])
    same('case %d result' % i, res['px'], want)
    if preserve:
        same('case %d result mask' % i, res['mask'], T['mask'])
    # ImageMagick's own composition of the whole pictures
    if src['rect'] == image and c['opacity'] == 100 and M is None and ch == RGB and not sp['invert'] and ty == 16:
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, 'out.ppm')
            mode = 'Over' if c['mode'] == 'Normal' else c['mode']
            subprocess.run(['convert', os.path.join(c['dir'], 'a.ppm'), os.path.join(c['dir'], 'b.ppm'),
                            '-compose', mode, '-composite', '-depth', '8', out], check=True)
            with open(out, 'rb') as f:
                data = f.read()
            pix = np.frombuffer(data[-23 * 17 * 3:], dtype=np.uint8).astype(np.int64).reshape(17, 23, 3)
            same('case %d ImageMagick %s' % (i, c['mode']), res['px'][..., ::-1], pix, 1)


def fill_case(i, c):
    S = layer(c['src'])
    out = layer(c['out'])
    ch, st, dt = c['channel'], S['type'], out['type']
    D = (0, 0, 12, 8)
    h, w = 8, 12
    n = 3 if dt in (16, 64) else 1
    top = 65535 if dt in (32, 64) else 255
    want = np.full((h, w, n), 0 if ch == TRANS else top, np.int64)
    I = meet(D, S['rect'])
    sl, stp = S['rect'][0], S['rect'][1]
    if ch == TRANS:
        if S['mask'] is None:
            want[I[1]:I[3], I[0]:I[2], :] = top
        else:
            v = S['mask'][I[1] - stp:I[3] - stp, I[0] - sl:I[2] - sl]
            want[I[1]:I[3], I[0]:I[2], :] = (v * 256 if dt == 32 else v)[..., None]
    else:
        p = c['src'].get('pal', [])
        pal = [tuple(p[3 * k:3 * k + 3]) for k in range(len(p) // 3)]
        for y in range(I[1], I[3]):
            for x in range(I[0], I[2]):
                u, v = x - sl, y - stp
                if S['mask'] is not None and S['mask'][v, u] == 0:
                    continue
                wide = st in (32, 64)
                if st in (1, 2, 4):
                    row = S['px'][v]
                    k = row[u] if st == 4 else ((row[u // 2] & 15) if u & 1 else row[u // 2] >> 4) if st == 2 \
                        else (row[u // 8] >> (7 - u % 8)) & 1
                    rgb = pal[k]
                    bgr = np.array([rgb[2], rgb[1], rgb[0]])
                else:
                    bgr = S['px'][v, u]
                if len(bgr) == 1:
                    val = bgr[0]
                elif ch == GREY:
                    val = (30 * bgr[2] + 59 * bgr[1] + 11 * bgr[0]) // 100
                else:
                    val = bgr[{RED: 2, GREEN: 1, BLUE: 0, SEL: 2}[ch]]
                if dt in (32, 64) and not wide:
                    val <<= 8
                if dt not in (32, 64) and wide:
                    val >>= 8
                want[y, x, :] = val
    same('fill %d (source %d, target %d, channel %d)' % (i, st, dt, ch), out['px'], want)


def main():
    with open(sys.argv[1]) as f:
        cases = json.load(f)
    for i, c in enumerate(cases):
        {'apply': apply_case, 'fill': fill_case}[c['kind']](i, c)
    for p in problems[:20]:
        print(p)
    sys.exit(1 if problems else 0)


if __name__ == '__main__':
    main()
