#!/usr/bin/env python3
"""Draws the 57 edge templates of the Edges command and writes the resource file that lists
them: coverage maps of 360 x 360 pixels, 8 bits a pixel with a grey palette, 255 where the edge
colour covers the picture and 0 where the picture shows. Menu 141 holds one popup a tab and one
item a template (command id = bitmap id, text = name).

The build runs it: python3 makeedges.py OUTDIR  (writes OUTDIR/edges.rc and OUTDIR/edgeNNN.bmp).
Everything is drawn from fixed seeds, so every run writes the same bytes."""
import math
import os
import struct
import sys

import numpy as np

N = 360

TABS = [
    ("Artistic", [("Charcoal 1", 143), ("Charcoal 2", 145), ("Crayon", 771), ("Scratch Board 1", 772),
                  ("Scratch Board 2", 773), ("Scratch Board 3", 238), ("Scratch Board 4", 774),
                  ("Scribble", 775), ("Sponge 1", 776), ("Sponge 2", 777), ("Swirl", 778),
                  ("Water Color", 779)]),
    ("Strokes", [("Stroke 1", 163), ("Stroke 2", 165), ("Stroke 3", 167), ("Stroke 4", 169),
                 ("Stroke 5", 171), ("Dry Stroke 1", 179), ("Dry Stroke 2", 160), ("Water Stroke 1", 173),
                 ("Water Stroke 2", 175), ("Wide Stroke 1", 177), ("Wide Stroke 2", 157)]),
    ("Vignette", [("Arch", 209), ("Arch Blur", 183), ("Rectangle", 206), ("Rectangle Blur", 181),
                  ("Circle", 185), ("Circle Blur", 187), ("Curved", 189), ("Fade Down", 191),
                  ("Fade Left", 193), ("Fade Right", 195), ("Fade Top", 197), ("Frame", 199),
                  ("Oval Frame", 200), ("Polygon", 203)]),
    ("Objects", [("Circle Swirl", 235), ("Clouds", 215), ("Fingerprint", 217), ("Heart", 220),
                 ("Jigsaw", 223), ("Leaf", 225), ("Old Photo", 227), ("Palette", 230), ("Stamp", 233),
                 ("Star", 212)]),
    ("Textures", [("Abrasive", 289), ("Halftone 1", 272), ("Halftone 2", 270), ("Pond", 277), ("Rays", 280),
                  ("Rippled Paper", 283), ("Ripples", 274), ("Smoky", 286), ("Splatter", 262),
                  ("Foggy", 265)]),
]

# pixel centres, x to the right and y downward, both 0..1
_c = (np.arange(N) + 0.5) / N
U, V = np.meshgrid(_c, _c)
X, Y = U - 0.5, V - 0.5                      # centred
R = np.hypot(X, Y)                           # distance from the centre
TH = np.arctan2(Y, X)                        # angle about the centre
D = np.minimum(np.minimum(U, 1 - U), np.minimum(V, 1 - V))   # distance to the nearest border
# the position along the nearest border (for strokes that follow the sides)
ALONG = np.where(np.minimum(U, 1 - U) < np.minimum(V, 1 - V), V, U)


def clip(a):
    return np.clip(a, 0.0, 1.0)


def soft(t, width):
    """1 where t < 0, 0 where t > 0, a linear ramp of the width between."""
    return clip(0.5 - t / max(width, 1e-6))


def noise(cells, seed, sx=1.0, sy=1.0, x=None, y=None):
    """Smooth value noise in -1..1: a random lattice of cells x cells, interpolated with smoothstep;
    sx and sy stretch it (larger: finer) along x and y."""
    x = U if x is None else x
    y = V if y is None else y
    rs = np.random.RandomState(seed)
    nx, ny = max(1, int(cells * sx)), max(1, int(cells * sy))
    g = rs.uniform(-1, 1, (ny + 2, nx + 2))
    fx = np.mod(x, 1.0) * nx
    fy = np.mod(y, 1.0) * ny
    ix, iy = np.floor(fx).astype(int), np.floor(fy).astype(int)
    tx, ty = fx - ix, fy - iy
    tx, ty = tx * tx * (3 - 2 * tx), ty * ty * (3 - 2 * ty)
    a = g[iy, ix] * (1 - tx) + g[iy, ix + 1] * tx
    b = g[iy + 1, ix] * (1 - tx) + g[iy + 1, ix + 1] * tx
    return a * (1 - ty) + b * ty


def fbm(cells, seed, octaves=4, **kw):
    out, amp, total = 0.0, 1.0, 0.0
    for o in range(octaves):
        out = out + amp * noise(cells * 2 ** o, seed + 101 * o, **kw)
        total += amp
        amp *= 0.5
    return out / total


def blur(a, radius):
    """A box blur run three times (close to a Gaussian), edges clamped."""
    r = int(radius)
    if r < 1:
        return a
    for _ in range(3):
        for axis in (0, 1):
            p = np.pad(a, [(r, r) if k == axis else (0, 0) for k in range(2)], mode="edge")
            c = np.cumsum(p, axis=axis)
            c = np.concatenate([np.zeros_like(np.take(c, [0], axis=axis)), c], axis=axis)
            a = (np.take(c, range(2 * r + 1, c.shape[axis]), axis=axis) -
                 np.take(c, range(0, c.shape[axis] - 2 * r - 1), axis=axis)) / (2 * r + 1)
    return a


def _window(x0, y0, x1, y1, pad):
    """The rows and columns of the pixels within pad of the box, as slices."""
    c0, c1 = max(0, int((min(x0, x1) - pad) * N)), min(N, int((max(x0, x1) + pad) * N) + 2)
    r0, r1 = max(0, int((min(y0, y1) - pad) * N)), min(N, int((max(y0, y1) + pad) * N) + 2)
    return slice(r0, r1), slice(c0, c1)


def segments_cover(segs, width):
    """1 within the width of any of the segments ((x0, y0, x1, y1) in 0..1 units)."""
    out = np.zeros((N, N))
    for x0, y0, x1, y1 in segs:
        w = _window(x0, y0, x1, y1, width + 0.01)
        u, v = U[w], V[w]
        dx, dy = x1 - x0, y1 - y0
        ll = dx * dx + dy * dy or 1e-9
        t = clip(((u - x0) * dx + (v - y0) * dy) / ll)
        dist = np.hypot(u - x0 - t * dx, v - y0 - t * dy)
        out[w] = np.maximum(out[w], soft(dist - width, 0.004))
    return out


def discs_cover(discs):
    out = np.zeros((N, N))
    for cx, cy, r in discs:
        w = _window(cx, cy, cx, cy, r + 0.01)
        out[w] = np.maximum(out[w], soft(np.hypot(U[w] - cx, V[w] - cy) - r, 0.004))
    return out


# ---- artistic ---------------------------------------------------------------------------------

def charcoal(seed, width, angle):
    ca, sa = math.cos(angle), math.sin(angle)
    sx, sy = U * ca + V * sa, -U * sa + V * ca
    streak = noise(4, seed + 7, sx=1, sy=30, x=sx, y=sy)        # grain drawn along the angle
    edge = width + 0.05 * fbm(5, seed) + 0.025 * streak
    grain = noise(90, seed + 3)
    return clip(soft(D - edge, 0.012) + 0.35 * grain * (np.abs(D - edge) < 0.03))


def crayon():
    streak = noise(3, 21, sx=1, sy=45, x=U + V, y=U - V)
    edge = 0.09 + 0.04 * fbm(6, 22)
    base = soft(D - edge, 0.03)
    return clip(base * (0.75 + 0.45 * streak) + 0.25 * (streak > 0.55) * (D < edge + 0.05))


def scratch_board(seed, count, length, width, soft_edge):
    rs = np.random.RandomState(seed)
    segs = []
    for _ in range(count):
        side = rs.randint(4)
        s, depth = rs.uniform(0.02, 0.98), rs.uniform(0.4, 1.0) * length
        tilt = rs.uniform(-0.6, 0.6)
        if side == 0:
            segs.append((s, 0, s + tilt * depth, depth))
        elif side == 1:
            segs.append((s, 1, s + tilt * depth, 1 - depth))
        elif side == 2:
            segs.append((0, s, depth, s + tilt * depth))
        else:
            segs.append((1, s, 1 - depth, s + tilt * depth))
    band = soft(D - (0.05 + 0.02 * fbm(6, seed + 1)), soft_edge)
    return np.maximum(band, segments_cover(segs, width))


def scribble():
    pts = []
    n = 900
    for k in range(n + 1):
        t = k / n
        # a point running round the border, with loops about it
        p = t * 4
        side, f = int(p) % 4, p - int(p)
        bx, by = [(f, 0.05), (0.95, f), (1 - f, 0.95), (0.05, 1 - f)][side]
        bx = min(max(bx, 0.05), 0.95)
        by = min(max(by, 0.05), 0.95)
        a = t * 2 * math.pi * 60
        pts.append((bx + 0.045 * math.cos(a), by + 0.045 * math.sin(a)))
    segs = [(pts[i][0], pts[i][1], pts[i + 1][0], pts[i + 1][1]) for i in range(len(pts) - 1)]
    return np.maximum(soft(D - 0.035, 0.01), segments_cover(segs, 0.004))


def sponge(seed, cells, level):
    holes = fbm(cells, seed, octaves=3)
    return ((holes * 0.5 + 0.5 + 1.6 * (level - D)) > 0.8) * 1.0


def swirl():
    turn = 5.0 * R
    rx = X * np.cos(turn) - Y * np.sin(turn)
    ry = X * np.sin(turn) + Y * np.cos(turn)
    dd = 0.5 - np.maximum(np.abs(rx), np.abs(ry))
    return soft(dd - 0.11 - 0.03 * noise(5, 31), 0.02)


def water_color():
    edge = 0.11 + 0.06 * fbm(4, 41)
    c = soft(D - edge, 0.07)
    pool = 0.3 * np.exp(-((D - edge) / 0.01) ** 2)      # the colour gathers where it dried
    return blur(clip(c + pool), 2)


# ---- strokes ----------------------------------------------------------------------------------

def stroke(seed, width, ragged, bristles, softness, gaps=0.0, wobble=6):
    edge = width + ragged * noise(wobble, seed, x=ALONG, y=D * 0 + 0.3)
    bristle = noise(2, seed + 5, sx=1, sy=1, x=ALONG * 3, y=D * 55)  # lines along the side
    cov = soft(D - edge, softness)
    # the bristles thin the stroke inward; the outermost pixels stay covered
    cov = cov * (1 - bristles * (0.5 - 0.5 * bristle) * clip(2 * D / edge))
    if gaps:
        cov = cov * (bristle > -1 + 2 * gaps * (D / (edge + 1e-6)))
    return clip(cov)


def water_stroke(seed, width):
    return blur(stroke(seed, width, 0.04, 0.5, 0.02), 4)


# ---- vignettes --------------------------------------------------------------------------------

def arch(blurred):
    inside = (np.abs(X) < 0.38) & (Y < 0.4) & ((Y > -0.06) | (np.hypot(X, Y + 0.06) < 0.38))
    a = 1.0 - inside
    return blur(a, 9) if blurred else a


def rectangle(blurred):
    return soft(D - 0.16, 0.12) if blurred else (D < 0.1) * 1.0


def circle(blurred):
    return clip((R - 0.33) / 0.14) if blurred else (R > 0.44) * 1.0


def curved():
    wave = 0.05 * np.sin(ALONG * 2 * math.pi * 3)
    return soft(D - 0.1 - wave, 0.01)


def fade(direction):
    t = {"down": V, "top": 1 - V, "left": 1 - U, "right": U}[direction]
    return clip((t - 0.45) / 0.55) ** 1.2


def frame():
    return np.maximum((D < 0.07) * 1.0, ((D > 0.1) & (D < 0.115)) * 1.0)


def oval_frame():
    e = np.hypot(X / 0.46, Y / 0.38)
    return np.maximum((e > 1) * 1.0, ((e > 0.9) & (e < 0.93)) * 1.0)


def polygon(sides, radius):
    k = 2 * math.pi / sides
    a = np.mod(TH + math.pi / sides, k) - k / 2
    return (R * np.cos(a) > radius * math.cos(math.pi / sides)) * 1.0


# ---- objects ----------------------------------------------------------------------------------

def circle_swirl():
    arms = np.sin(TH * 4 + R * 40) > 0
    return np.maximum((R > 0.45) * 1.0, ((R > 0.32) & arms) * 1.0)


def clouds():
    return soft(0.36 + 0.12 * fbm(4, 51, octaves=5) - R, 0.015)


def fingerprint():
    w = 0.04 * noise(4, 61)
    ring = np.hypot(X / 0.8, (Y + 0.05) / 1.0) + w
    oval = np.hypot(X / 0.36, Y / 0.44) > 1
    ridges = np.sin(ring * 2 * math.pi * 28) > 0.4
    return np.maximum(oval * 1.0, ridges * 0.6 * (~oval))


def heart():
    x, y = X / 0.36, -(Y + 0.02) / 0.36
    f = (x * x + y * y - 1) ** 3 - x * x * y ** 3
    return (f > 0) * 1.0


def jigsaw():
    inside = (np.abs(X) < 0.3) & (np.abs(Y) < 0.3)
    knob_out = (np.hypot(X, Y + 0.37) < 0.09) | (np.hypot(X - 0.37, Y) < 0.09)
    knob_in = (np.hypot(X, Y - 0.23) < 0.09) | (np.hypot(X + 0.23, Y) < 0.09)
    return 1.0 - ((inside | knob_out) & ~knob_in)


def leaf():
    t = clip((0.44 - Y) / 0.86)                       # 0 at the tip, 1 at the stem end
    half = 0.33 * np.sin(math.pi * t) ** 0.9
    bend = 0.05 * np.sin(math.pi * t)
    body = np.abs(X - bend) < half
    stem = (np.abs(X) < 0.012) & (Y > 0.4) & (Y < 0.48)
    vein = (np.abs(X - bend) < 0.006) & body
    return 1.0 - ((body | stem) & ~vein)


def old_photo():
    scallop = 0.012 * np.abs(np.sin(ALONG * math.pi * 24))
    c = (D < 0.05 + scallop) * 1.0
    line = (D > 0.085) & (D < 0.092)
    corner = (np.minimum(U, 1 - U) + np.minimum(V, 1 - V) < 0.2)    # photo-corner mounts
    return np.maximum(np.maximum(c, line * 0.8), corner * 1.0)


def palette():
    body = np.hypot(X / 0.46, Y / 0.38) < 1
    thumb = np.hypot(X + 0.22, Y - 0.12) < 0.06
    notch = np.hypot(X + 0.48, Y - 0.02) < 0.12
    return 1.0 - (body & ~thumb & ~notch)


def stamp():
    step = 1 / 18
    holes = np.hypot(np.mod(ALONG, step) - step / 2, D - 0.045) < 0.018
    return np.maximum((D < 0.045) * 1.0, holes * 1.0)


def star(points, outer, inner):
    k = 2 * math.pi / points
    a = np.abs(np.mod(TH + math.pi / 2, k) - k / 2) / (k / 2)   # 0 at a point, 1 between
    lim = outer * (1 - a) + inner * a
    return (R > lim) * 1.0


# ---- textures ---------------------------------------------------------------------------------

def abrasive():
    grit = np.random.RandomState(71).uniform(-1, 1, (N, N))
    ramp = clip((0.2 - D) / 0.2)
    return ((ramp * 1.4 + 0.35 * grit + 0.15 * fbm(8, 72)) > 0.6) * 1.0


def halftone(cell, angle, shape):
    ca, sa = math.cos(angle), math.sin(angle)
    px, py = (U * ca + V * sa) * N / cell, (-U * sa + V * ca) * N / cell
    fx, fy = np.mod(px, 1) - 0.5, np.mod(py, 1) - 0.5
    level = clip((0.24 - D) / 0.22) if shape == "square" else clip((R - 0.28) / 0.2)
    return (np.hypot(fx, fy) < 0.72 * np.sqrt(level)) * 1.0


def pond():
    base = clip((R - 0.3) / 0.16)
    ring = 0.5 + 0.5 * np.sin(R * 2 * math.pi * 14 + 2 * noise(3, 81))
    return clip(base * (0.55 + 0.6 * ring))


def rays():
    spokes = 0.5 + 0.5 * np.sin(TH * 24)
    return clip((R - 0.22) / 0.25 + 0.5 * (spokes - 0.5)) ** 1.3


def rippled_paper():
    wave = np.sin((U + 0.03 * noise(3, 91)) * 2 * math.pi * 22) * np.sin((V + 0.03 * noise(3, 92)) * 2 * math.pi * 3)
    return clip(soft(D - 0.1 - 0.03 * wave, 0.05) + 0.15 * wave * (D < 0.14))


def ripples():
    return clip((0.22 - D) / 0.22) * (0.5 + 0.5 * np.cos(D * 2 * math.pi * 16)) + (D < 0.025)


def smoky():
    warp = 0.08 * fbm(3, 101)
    return clip(soft(D - 0.13 - 0.07 * fbm(4, 102, x=U + warp, y=V - warp), 0.09))


def splatter():
    rs = np.random.RandomState(111)
    discs = []
    for _ in range(260):
        d = rs.exponential(0.06)
        side, s = rs.randint(4), rs.uniform(0, 1)
        x, y = [(s, d), (1 - d, s), (s, 1 - d), (d, s)][side]
        discs.append((x, y, rs.uniform(0.004, 0.03) * (1.2 - min(d, 0.3) * 3)))
    return np.maximum(discs_cover(discs), soft(D - 0.03, 0.01))


def foggy():
    return clip(soft(D - 0.12 - 0.1 * fbm(2, 121, octaves=3), 0.22) * 1.1)


DRAW = {
    143: lambda: charcoal(11, 0.07, 0.7), 145: lambda: charcoal(12, 0.1, -0.4), 771: crayon,
    772: lambda: scratch_board(13, 40, 0.22, 0.003, 0.01), 773: lambda: scratch_board(14, 90, 0.14, 0.002, 0.01),
    238: lambda: scratch_board(15, 25, 0.3, 0.006, 0.03), 774: lambda: scratch_board(16, 160, 0.1, 0.0025, 0.005),
    775: scribble, 776: lambda: sponge(17, 10, 0.08), 777: lambda: sponge(18, 22, 0.11), 778: swirl,
    779: water_color,
    163: lambda: stroke(201, 0.08, 0.03, 0.5, 0.01), 165: lambda: stroke(202, 0.1, 0.05, 0.7, 0.015, wobble=9),
    167: lambda: stroke(203, 0.06, 0.02, 0.9, 0.008, wobble=14), 169: lambda: stroke(204, 0.12, 0.06, 0.4, 0.03),
    171: lambda: stroke(205, 0.09, 0.04, 0.8, 0.005, wobble=20),
    179: lambda: stroke(206, 0.1, 0.04, 1.0, 0.01, gaps=0.6), 160: lambda: stroke(207, 0.13, 0.05, 1.0, 0.02, gaps=0.8),
    173: lambda: water_stroke(208, 0.09), 175: lambda: water_stroke(209, 0.12),
    177: lambda: stroke(210, 0.17, 0.05, 0.6, 0.02, wobble=4), 157: lambda: stroke(211, 0.2, 0.07, 0.8, 0.03, wobble=3),
    209: lambda: arch(False), 183: lambda: arch(True), 206: lambda: rectangle(False), 181: lambda: rectangle(True),
    185: lambda: circle(False), 187: lambda: circle(True), 189: curved, 191: lambda: fade("down"),
    193: lambda: fade("left"), 195: lambda: fade("right"), 197: lambda: fade("top"), 199: frame, 200: oval_frame,
    203: lambda: polygon(8, 0.44),
    235: circle_swirl, 215: clouds, 217: fingerprint, 220: heart, 223: jigsaw, 225: leaf, 227: old_photo,
    230: palette, 233: stamp, 212: lambda: star(5, 0.48, 0.2),
    289: abrasive, 272: lambda: halftone(12, 0.0, "square"), 270: lambda: halftone(9, math.pi / 4, "round"),
    277: pond, 280: rays, 283: rippled_paper, 274: ripples, 286: smoky, 262: splatter, 265: foggy,
}


def bmp8(cover):
    """An 8-bit BMP file of the coverage (0..1, rows top first), bottom-up, grey palette."""
    a = np.round(clip(cover) * 255).astype(np.uint8)[::-1]
    stride = (N + 3) // 4 * 4
    rows = np.zeros((N, stride), np.uint8)
    rows[:, :N] = a
    pal = b"".join(bytes((g, g, g, 0)) for g in range(256))
    info = struct.pack("<IiiHHIIiiII", 40, N, N, 1, 8, 0, stride * N, 2835, 2835, 256, 0)
    data = info + pal + rows.tobytes()
    return b"BM" + struct.pack("<IHHI", 14 + len(data), 0, 0, 14 + 40 + 1024) + data


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out, exist_ok=True)
    rc = ["// Generated by makeedges.py: the edge templates and their catalogue. Do not edit.",
          "LANGUAGE 0x09 0x01", "", "MENU 141"]
    for tab, items in TABS:
        rc.append('  POPUP "%s"' % tab)
        for name, rid in items:
            rc.append('    MENUITEM "%s" %d' % (name, rid))
        rc.append("  END")
    rc.append("END")
    rc.append("")
    for _, items in TABS:
        for name, rid in items:
            path = os.path.join(out, "edge%d.bmp" % rid)
            data = bmp8(DRAW[rid]())
            old = open(path, "rb").read() if os.path.exists(path) else None
            if old != data:
                with open(path, "wb") as f:
                    f.write(data)
            rc.append('BITMAP %d "edge%d.bmp"' % (rid, rid))
    text = "\n".join(rc) + "\n"
    path = os.path.join(out, "edges.rc")
    if not os.path.exists(path) or open(path).read() != text:
        with open(path, "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
