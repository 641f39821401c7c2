#!/usr/bin/env python3
"""Reads a toolbar state file as the framework's archive writes it and prints it as JSON.

Archive strings: a length byte below 255; else 0xFF and a 16-bit length below 0xFFFE;
else 0xFF, 0xFFFF and a 32-bit length; then the bytes. Integers little-endian.
"""
import json, struct, sys


class R:
    def __init__(self, b):
        self.b, self.p = b, 0

    def n(self, fmt):
        v = struct.unpack_from('<' + fmt, self.b, self.p)[0]
        self.p += struct.calcsize(fmt)
        return v

    def s(self):
        n = self.n('B')
        if n == 0xFF:
            n = self.n('H')
            if n == 0xFFFF:
                n = self.n('I')
        v = self.b[self.p:self.p + n]
        if len(v) != n:
            raise ValueError('string past the end')
        self.p += n
        return v.decode('utf-8')


def control(r):
    c = {'class': r.s()}
    if c['class'] == 'WND_COMBOBOX':
        c['style'], c['exstyle'], c['id'] = r.n('I'), r.n('I'), r.n('I')
        c['width'], c['height'] = r.n('H'), r.n('H')
        count = r.n('H')
        c['items'] = None if count == 0xFFFF else [r.s() for _ in range(count)]
        c['selected'] = r.n('H')
        c['extent'], c['dropped'], c['selheight'] = r.n('I'), r.n('I'), r.n('I')
    elif c['class'] in ('WND_MCOLOR', 'WND_SCOMBOBOX'):
        c['width'], c['height'], c['id'] = r.n('H'), r.n('H'), r.n('I')
    return c


def main(path):
    r = R(open(path, 'rb').read())
    out = {'title': r.s(), 'count': r.n('I')}
    out['sizes'] = [r.n('H') for _ in range(4)]
    items = []
    for _ in range(out['count']):
        it = {'id': r.n('I'), 'control': r.n('B')}
        if it['control']:
            it['record'] = control(r)
        else:
            it['style'], it['image'], it['text'] = r.n('B'), r.n('H'), r.s()
        items.append(it)
    out['items'] = items
    out['rest'] = len(r.b) - r.p
    print(json.dumps(out))


if __name__ == '__main__':
    main(sys.argv[1])
