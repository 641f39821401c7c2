# The projective map of a quadrilateral onto a rectangle, fitted with numpy: for each pixel
# of a w x h image, where the quadrilateral with corners C0..C3 (top left, top right, bottom
# right, bottom left, pixels) takes it from in the rectangle (0, 0, w, h).
# Usage: homography.py OUT w h x0 y0 x1 y1 x2 y2 x3 y3 ; OUT gets u, v (x 16) as int32 rows.
import sys

import numpy as np

out = sys.argv[1]
w, h = int(sys.argv[2]), int(sys.argv[3])
C = np.array([float(a) for a in sys.argv[4:12]]).reshape(4, 2)
S = np.array([[0, 0], [w, 0], [w, h], [0, h]], dtype=float)
rows = []
for (x, y), (u, v) in zip(C, S):
    rows.append([x, y, 1, 0, 0, 0, -u * x, -u * y, u])
    rows.append([0, 0, 0, x, y, 1, -v * x, -v * y, v])
A = np.array(rows)
H = np.append(np.linalg.solve(A[:, :8], A[:, 8]), 1.0).reshape(3, 3)
ys, xs = np.mgrid[0:h, 0:w].astype(float)
p = H @ np.stack([xs.ravel(), ys.ravel(), np.ones(w * h)])
uv = np.stack([p[0] / p[2], p[1] / p[2]], axis=1) * 16
np.round(uv).astype('<i4').tofile(out)
