#!/usr/bin/python3
"""What independent tools read of the document's files, for the document tests.

usage: docfile_check.py psd FILE.psd REFERENCE   -> "size W H layers N maxdiff D"
         (psd-tools' merged image against the reference picture read by PIL, RGB)
       docfile_check.py png FILE.png             -> "size W H mode M" and "px x y r g b a" lines
"""
import sys

import numpy as np
from PIL import Image


def main():
    kind = sys.argv[1]
    if kind == 'psd':
        from psd_tools import PSDImage
        psd = PSDImage.open(sys.argv[2])
        merged = np.asarray(psd.topil().convert('RGB'), dtype=np.int32)
        ref = np.asarray(Image.open(sys.argv[3]).convert('RGB'), dtype=np.int32)
        diff = int(np.abs(merged - ref).max()) if merged.shape == ref.shape else 999
        print('size %d %d layers %d maxdiff %d' % (psd.width, psd.height, len(list(psd)), diff))
    elif kind == 'png':
        im = Image.open(sys.argv[2])
        print('size %d %d mode %s' % (im.width, im.height, im.mode))
        rgba = np.asarray(im.convert('RGBA'))
        for y in range(im.height):
            for x in range(im.width):
                print('px %d %d %d %d %d %d' % ((x, y) + tuple(int(v) for v in rgba[y, x])))


if __name__ == '__main__':
    main()
