/*
 * Splits a displacement into whole steps and sixteenths, wraps and blends the samples found there,
 * and moves pixel values in proportion to the relief.
 */
#include "texturecore.h"

#include <algorithm>

namespace texture {

void SplitShift(int s, int *whole, int *fraction) {
  // A shift of 0 gives whole -1 and fraction 16; Blend then weighs only the second sample, which
  // is the undisplaced one.
  const int w = s > 0 ? s >> 4 : (s - 1) >> 4;  // arithmetic shifts round down
  *whole = w;
  *fraction = s - 16 * w;
}

int Wrap(long long c, int n) {
  if (n <= 0) return 0;
  long long r = c % n;
  return int(r < 0 ? r + n : r);
}

int Blend(int p00, int p10, int p01, int p11, int fx, int fy) {
  const long long v = (long long)p00 * (16 - fx) * (16 - fy) + (long long)p10 * fx * (16 - fy) +
                      (long long)p01 * (16 - fx) * fy + (long long)p11 * fx * fy;
  return int(v / 256);
}

int Grey8(int v, int h) { return std::clamp(v + int((long long)v * h >> 8), 0, 255); }
int Grey16(int v, int h) { return std::clamp(v + int((long long)v * h >> 8), 0, 65535); }

void Colour(int *c0, int *c1, int *c2, int h, int top) {
  const int m = std::max({*c0, *c1, *c2});
  const int d = int((long long)m * h >> 8);
  *c0 = std::clamp(*c0 + d, 0, top);
  *c1 = std::clamp(*c1 + d, 0, top);
  *c2 = std::clamp(*c2 + d, 0, top);
}

int Bit(int own, int h) { return h > 192 ? 1 : h < 64 ? 0 : own; }

}  // namespace texture
