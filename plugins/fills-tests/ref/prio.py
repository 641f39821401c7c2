"""The test program's image files: four int32 (type, width, height, channels), then the
samples as int32, row after row, red (or grey) first."""
import numpy as np


def read(path):
    raw = np.fromfile(path, dtype=np.int32)
    t, w, h, c = (int(v) for v in raw[:4])
    return t, raw[4:].reshape(h, w, c).astype(np.int64)


def write(path, t, img):
    h, w, c = img.shape
    np.concatenate([np.array([t, w, h, c], np.int32), img.astype(np.int32).ravel()]).tofile(path)
