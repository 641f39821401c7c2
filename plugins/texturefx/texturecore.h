// The per-pixel arithmetic of the texture tools: the relief value h from a texture sample or a
// field value, and the pixel brightened or darkened by it.
#pragma once

#include <cstdint>

namespace texture {

// Whole part and fraction (in sixteenths) of a displacement: s > 0 gives floor(s / 16) and
// 0..15, s <= 0 gives floor((s - 1) / 16) and 1..16.
void SplitShift(int s, int *whole, int *fraction);
// c modulo n, never negative.
int Wrap(long long c, int n);
// Bilinear blend of four samples with fractions fx, fy in sixteenths, truncated.
int Blend(int p00, int p10, int p01, int p11, int fx, int fy);
// The new pixels: 8-bit and 16-bit grey, and colour channels moved by (max x h) >> 8.
int Grey8(int v, int h);
int Grey16(int v, int h);
void Colour(int *c0, int *c1, int *c2, int h, int top);
// A 1-bit pixel: 1 above 192, 0 below 64, else its own value.
int Bit(int own, int h);

}  // namespace texture
