# The colour models of the split tool against independent formulas: colorsys (HSV, HLS,
# scaled to the tool's units), scikit-image's rgb2yiq/rgb2yuv and the JFIF YCbCr equations.
# Reads lines "r g b  h s v  h l s  y cb cr  y i q  y u v" (8-bit) and exits 1 on a
# difference above the tolerance.
import colorsys
import sys

import numpy as np
from skimage.color import rgb2yiq, rgb2yuv

rows = [list(map(int, l.split())) for l in open(sys.argv[1]) if l.strip()]
bad = 0


def hue_diff(a, b, turn):
    d = abs(a - b) % turn
    return min(d, turn - d)


for r in rows:
    R, G, B = r[0:3]
    hsv, hls, ycc, yiq, yuv = r[3:6], r[6:9], r[9:12], r[12:15], r[15:18]
    h, s, v = colorsys.rgb_to_hsv(R / 255, G / 255, B / 255)
    if hue_diff(hsv[0], h * 240, 240) > 2 or abs(hsv[1] - s * 255) > 2 or abs(hsv[2] - v * 255) > 2:
        print("HSV", r, (h * 240, s * 255, v * 255)); bad += 1
    # the tool's lightness and saturation work in 256 units (its divisor is 512 - max - min)
    h, l, s = colorsys.rgb_to_hls(R / 256, G / 256, B / 256)
    if hue_diff(hls[0], h * 256, 256) > 2 or abs(hls[1] - l * 256) > 2 or abs(hls[2] - min(s * 256, 255)) > 2:
        print("HLS", r, (h * 256, l * 256, s * 256)); bad += 1
    jy = 0.299 * R + 0.587 * G + 0.114 * B
    jcb = 128 - 0.168736 * R - 0.331264 * G + 0.5 * B
    jcr = 128 + 0.5 * R - 0.418688 * G - 0.081312 * B
    # the tool truncates: within one of the JFIF value truncated
    if max(abs(ycc[0] - int(jy)), abs(ycc[1] - int(jcb)), abs(ycc[2] - int(min(jcr, 255)))) > 1:
        print("YCbCr", r, (jy, jcb, jcr)); bad += 1
    px = np.array([[[R / 255, G / 255, B / 255]]])
    q = np.clip(rgb2yiq(px)[0, 0] * 255 + [0, 128, 128], 0, 255)
    if max(abs(yiq[k] - q[k]) for k in range(3)) > 2:
        print("YIQ", r, q); bad += 1
    u = rgb2yuv(px)[0, 0] * 255 + [0, 128, 128]
    # outside the 8-bit range the tool clamps
    u = np.clip(u, 0, 255)
    if max(abs(yuv[k] - u[k]) for k in range(3)) > 2:
        print("YUV", r, u); bad += 1
sys.exit(1 if bad else 0)
