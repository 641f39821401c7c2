#!/usr/bin/env python3
"""Draws the tool icons of the artistic-brush modules (32 x 32, black strokes with a white rim,
the rest transparent), with the icon writer of ../../pagecurlfx/art/makeart.py:
  ./                       zk_oilpaint.ico   a brush over three thick dabs
  ../../autobrushfx/art/   zk_autobrush.ico  a brush over rows of short strokes
  ../../patchworkfx/art/   zk_patchwork.ico  a quilt of square patches
  ../../manualpaintfx/art/ zk_manpaint.ico   a brush drawing a curve
Run it in this folder: /usr/bin/python3 makeart.py
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '../../pagecurlfx/art'))
import makeart as icons  # noqa: E402  (the shared icon writer)


def brush(c):
    c.poly([(18, 3), (28, 13), (24, 17), (14, 7)])
    c.line(14, 7, 9, 16)
    c.line(24, 17, 15, 22)
    c.line(9, 16, 15, 22)


def oil(c):
    brush(c)
    for (x, y) in ((6, 25), (12, 27), (19, 27)):
        c.circle(x, y, 3, 12)


def auto(c):
    brush(c)
    for y in (24, 28):
        for x in range(3, 28, 7):
            c.line(x, y, x + 4, y - 2)


def patch(c):
    for x in (3, 12, 21):
        for y in (3, 12, 21):
            if (x + y) % 2 == 0:
                c.poly([(x, y), (x + 7, y), (x + 7, y + 7), (x, y + 7)])
            else:
                c.line(x, y, x + 7, y + 7)


def manual(c):
    brush(c)
    c.poly([(3 + k, 26 + round(3 * math.sin(k / 3))) for k in range(0, 14)], False)


def main():
    here = os.getcwd()
    for folder, name, draw in (('.', 'zk_oilpaint', oil), ('../../autobrushfx/art', 'zk_autobrush', auto),
                               ('../../patchworkfx/art', 'zk_patchwork', patch),
                               ('../../manualpaintfx/art', 'zk_manpaint', manual)):
        os.chdir(os.path.join(HERE, folder))
        icons.HERE = os.getcwd()
        c = icons.Canvas()
        draw(c)
        icons.write(name + '.ico', icons.mono_image(c))
    os.chdir(here)


if __name__ == '__main__':
    main()
