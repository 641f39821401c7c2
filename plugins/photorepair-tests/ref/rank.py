"""scipy's rank filter of an 8-bit plane (int32 samples) with nearest edges.
Arguments: in out width height size rank."""
import sys

import numpy as np
from scipy import ndimage

w, h, size, rank = (int(v) for v in sys.argv[3:7])
p = np.fromfile(sys.argv[1], dtype=np.int32).reshape(h, w)
ndimage.rank_filter(p, rank=rank, size=size, mode="nearest").astype(np.int32).tofile(sys.argv[2])
