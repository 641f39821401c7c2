"""Images of the filter tests: a header of four int32 (type, width, height, channels) and the
samples as int32, row 0 first, each pixel's channels together (grey, or red, green, blue)."""
import numpy as np


def read(path):
    raw = np.fromfile(path, dtype='<i4')
    t, w, h, c = (int(v) for v in raw[:4])
    return t, raw[4:].reshape(h, w, c).astype(np.int64)


def write(path, t, a):
    h, w, c = a.shape
    np.concatenate([np.array([t, w, h, c], dtype='<i4'), a.astype('<i4').ravel()]).tofile(path)


def max_of(t):
    return 65535 if t in (32, 64) else 255
