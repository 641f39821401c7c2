#!/usr/bin/python3
# Draws the frame styles and mats the program ships beside itself: 24-bit square BMP pieces in
# Frame/Frame/<type>/<style>.bmp and grey 24-bit BMP mats in Frame/Mat/<mat>.bmp (below the
# folder given, by default art/ beside this script). A piece is the frame's bottom side: its
# rows run across the frame (row 0 the outer edge), its columns along it, and it repeats along
# the side without a seam. Mats are tiled at their own size and tinted with the mat colour.
# Run by hand after a change: python3 makeframes.py [folder]
import os
import sys

import numpy as np
from PIL import Image

N = 48  # piece size
M = 32  # mat size


def save(path, rgb):
    """Row 0 of the array becomes the first row the file stores (BMP rows are bottom-up)."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    Image.fromarray(np.flipud(np.clip(rgb, 0, 255)).astype(np.uint8), "RGB").save(path, "BMP")


def across(profile):
    """A column vector over the rows from a list of (fraction, value) steps."""
    r = np.arange(N) / N
    v = np.zeros(N)
    for start, value in profile:
        v[r >= start] = value
    return v[:, None]


def wood(base, seed):
    rng = np.random.RandomState(seed)
    c = np.arange(N)
    # grain lines that wander across the rows and repeat every N columns
    phase = rng.uniform(0, 2 * np.pi, 6)
    rows = np.arange(N)[:, None]
    grain = sum(np.sin(2 * np.pi * (k + 1) * c / N + phase[k] + rows * 0.35 * (k + 1)) for k in range(3))
    light = across([(0, -25), (0.12, 10), (0.3, 0), (0.75, 15), (0.88, -20)])
    tone = light + 9 * grain
    return np.stack([base[i] + tone for i in range(3)], axis=-1)


def metal(base, beads):
    c = np.arange(N)[None, :]
    r = np.arange(N)[:, None]
    shine = 60 * np.cos(np.pi * (r / (N - 1) - 0.35)) - 20
    tone = shine + np.zeros((N, N))
    if beads:
        # a row of beads in the middle band, one every N/6 columns
        cy, period = N * 0.55, N / 6
        dx = (c % period) - period / 2
        d = np.sqrt(dx * dx + (r - cy) ** 2)
        tone = np.where(d < period * 0.42, tone + 70 * (1 - d / (period * 0.42)) - 15, tone)
    edge = across([(0, -40), (0.08, 0), (0.92, -40)])
    tone = tone + edge
    return np.stack([base[i] + tone for i in range(3)], axis=-1)


def ebony():
    r = np.arange(N)[:, None]
    c = np.arange(N)[None, :]
    steps = across([(0, 70), (0.1, 30), (0.25, 45), (0.5, 25), (0.8, 60), (0.9, 35)])
    fine = 6 * np.sin(2 * np.pi * 8 * c / N) * (r > N // 4) * (r < N // 2)
    v = steps + fine
    return np.stack([v * 0.95, v * 0.9, v * 0.85], axis=-1)


def mat(kind, seed):
    rng = np.random.RandomState(seed)
    if kind == "plain":
        v = np.full((M, M), 235.0)
    elif kind == "linen":
        x = np.arange(M)
        v = 225 + 8 * np.sin(2 * np.pi * 8 * x / M)[None, :] + 8 * np.sin(2 * np.pi * 8 * x / M)[:, None]
        v = v + rng.normal(0, 3, (M, M))
    else:  # stipple
        v = 228 + rng.normal(0, 10, (M, M))
    v = np.clip(v, 1, 255)
    return np.stack([v, v, v], axis=-1)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    frames = os.path.join(out, "Frame", "Frame")
    save(os.path.join(frames, "Wood", "Oak.bmp"), wood((165, 120, 70), 1))
    save(os.path.join(frames, "Wood", "Walnut.bmp"), wood((105, 70, 45), 2))
    save(os.path.join(frames, "Metal", "Gold.bmp"), metal((200, 160, 60), True))
    save(os.path.join(frames, "Metal", "Silver.bmp"), metal((170, 172, 178), False))
    save(os.path.join(frames, "Classic", "Ebony.bmp"), ebony())
    mats = os.path.join(out, "Frame", "Mat")
    save(os.path.join(mats, "Plain.bmp"), mat("plain", 3))
    save(os.path.join(mats, "Linen.bmp"), mat("linen", 4))
    save(os.path.join(mats, "Stipple.bmp"), mat("stipple", 5))


if __name__ == "__main__":
    main()
