"""Quantised DCT references: for each 8 x 8 block of the input (int32 samples, 64 a block)
and its step, scipy's orthonormal 2-D DCT of (s - 128) divided by the step.
Arguments: blocks-in step out."""
import sys

import numpy as np
from scipy.fft import dctn

blocks = np.fromfile(sys.argv[1], dtype=np.int32).reshape(-1, 8, 8).astype(np.float64)
step = int(sys.argv[2])
out = np.stack([dctn(b - 128, norm="ortho") / step for b in blocks])
np.round(out).astype(np.int32).tofile(sys.argv[3])
