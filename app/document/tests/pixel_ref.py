#!/usr/bin/python3
"""Independent readers for the pixel helpers' tests.

pixel_ref.py packbits IN OUT     decode rows with Pillow's PackBits decoder; IN holds records
                                 (int32 row length, int32 packed length, packed bytes)
pixel_ref.py dib IN OUT          open a BMP file with Pillow; OUT: "mode w h dpix dpiy\n" + RGB or L bytes, top row first
pixel_ref.py hsv IN OUT          colorsys.rgb_to_hsv of N x 3 bytes -> N x 3 float64
pixel_ref.py hls IN OUT          colorsys.rgb_to_hls of N x 3 bytes -> N x 3 float64 (h, l, s)
pixel_ref.py minmax R IN OUT     scipy.ndimage minimum/maximum filters (size 2R+1, constant 0) of a
                                 uint8 image (int32 w, h, rows) -> min rows then max rows
"""
import colorsys
import struct
import sys


def main():
    cmd = sys.argv[1]
    if cmd == 'packbits':
        from PIL import Image
        data = open(sys.argv[2], 'rb').read()
        out, pos = bytearray(), 0
        while pos < len(data):
            n, k = struct.unpack('<2i', data[pos:pos + 8])
            im = Image.frombytes('L', (n, 1), data[pos + 8:pos + 8 + k], 'packbits', 'L')
            out += im.tobytes()
            pos += 8 + k
        open(sys.argv[3], 'wb').write(bytes(out))
    elif cmd == 'dib':
        from PIL import Image
        im = Image.open(sys.argv[2])
        im.load()
        dpi = im.info.get('dpi', (0, 0))
        pal = im.getpalette() if im.mode == 'P' else None
        grey = im.mode == 'L' or (pal is not None and len(pal) >= 768 and
                                  all(pal[i * 3:i * 3 + 3] == [i, i, i] for i in range(256)))
        mode = 'L' if grey else 'RGB'
        out = im.convert(mode)
        with open(sys.argv[3], 'wb') as f:
            f.write(('%s %d %d %d %d\n' % (mode, im.width, im.height, round(dpi[0]), round(dpi[1]))).encode())
            f.write(out.tobytes())
    elif cmd in ('hsv', 'hls'):
        data = open(sys.argv[2], 'rb').read()
        fn = colorsys.rgb_to_hsv if cmd == 'hsv' else colorsys.rgb_to_hls
        out = bytearray()
        for i in range(0, len(data), 3):
            r, g, b = (v / 255.0 for v in data[i:i + 3])
            out += struct.pack('<3d', *fn(r, g, b))
        open(sys.argv[3], 'wb').write(bytes(out))
    elif cmd == 'minmax':
        import numpy as np
        from scipy import ndimage
        rad = int(sys.argv[2])
        data = open(sys.argv[3], 'rb').read()
        w, h = struct.unpack('<2i', data[:8])
        a = np.frombuffer(data[8:], dtype=np.uint8).reshape(h, w)
        size = 2 * rad + 1
        mn = ndimage.minimum_filter(a, size=size, mode='constant', cval=0)
        mx = ndimage.maximum_filter(a, size=size, mode='constant', cval=0)
        open(sys.argv[4], 'wb').write(mn.tobytes() + mx.tobytes())


if __name__ == '__main__':
    main()
