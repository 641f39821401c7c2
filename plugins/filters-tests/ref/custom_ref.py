"""Reference of the custom 5 x 5 filter over a whole image: scipy's correlate in int64 with
zeros outside, the grid's top row over the rows above (row numbers grow upward), the sum
divided toward zero, plus the shift (x 256 for 16-bit samples), clamped.
usage: custom_ref.py folder -- NAME.in with NAME.par (25 coefficients, norm, shift) gives NAME.out
         custom_ref.py --read FILE  -- prints the 25 coefficients, the shift and the norm of a file
         custom_ref.py --write FILE v0 .. v24 shift norm -- writes a filter file"""
import glob
import os
import struct
import sys

import numpy as np
from scipy import ndimage

sys.path.insert(0, os.path.dirname(__file__))
import fximage  # noqa: E402

if sys.argv[1] == '--read':
    data = open(sys.argv[2], 'rb').read()
    assert len(data) == 120 and data[:12] == b'LVFilterFile'
    print(' '.join(str(v) for v in struct.unpack('<27i', data[12:])))
    sys.exit(0)
if sys.argv[1] == '--write':
    vals = [int(v) for v in sys.argv[3:]]
    open(sys.argv[2], 'wb').write(b'LVFilterFile' + struct.pack('<27i', *vals))
    sys.exit(0)

for path in sorted(glob.glob(sys.argv[1] + '/*.in')):
    base = path[:-3]
    t, a = fximage.read(path)
    p = [int(v) for v in open(base + '.par').read().split()]
    K = np.array(p[:25], dtype=np.int64).reshape(5, 5)
    norm, shift = p[25], p[26]
    if norm == 0:
        norm = 1
    w = K[::-1, :]
    out = np.empty_like(a)
    for c in range(a.shape[2]):
        s = ndimage.correlate(a[:, :, c].astype(np.int64), w, mode='constant', cval=0)
        q = np.abs(s) // abs(norm) * np.sign(s) * np.sign(norm)
        add = shift * 256 if t in (32, 64) else shift
        out[:, :, c] = np.clip(q + add, 0, fximage.max_of(t))
    fximage.write(base + '.out', t, out)
