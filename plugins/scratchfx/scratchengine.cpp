// The Scratch Removal's plane routines. Each decides every pixel from the values the plane
// had on entry (scratch copies where the plane is changed in place).
#include "scratchengine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace scratch {

namespace {

// Finds thin bright lines in byte planes, cleans the masks made from them and paints marked pixels
// over from their surroundings. The two line detectors share one normalised correlation with eight
// line-shaped kernels, the median top-hat measures how far a pixel rises above its neighbourhood,
// and the filters prune or grow a mask. The fills take the finished mask and read from a second
// picture. Between calls only the constant kernel sets are kept.
inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
// Mirrors an index at the ends without repeating the edge: with s = 10, -2 becomes 2 and 10
// becomes 8. The clamp catches windows wider than the plane.
inline int Reflect(int t, int s) {
  t = std::abs(t);
  if (t >= s) t = 2 * s - t - 2;
  return Clamp(t, 0, s - 1);
}

struct Kernels {
  int size;
  signed char k[8][49];
};

Kernels Make5() {
  static const int cells[8][5][2] = {
      {{2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}}, {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}},
      {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}, {{0, 4}, {1, 3}, {2, 2}, {3, 1}, {4, 0}},
      {{0, 1}, {1, 2}, {2, 2}, {3, 2}, {4, 3}}, {{0, 3}, {1, 2}, {2, 2}, {3, 2}, {4, 1}},
      {{1, 4}, {2, 1}, {2, 2}, {2, 3}, {3, 0}}, {{1, 0}, {2, 1}, {2, 2}, {2, 3}, {3, 4}}};
  Kernels K{5, {}};
  for (int i = 0; i < 8; ++i) {
    for (int c = 0; c < 25; ++c) K.k[i][c] = -1;
    // Five cells of 4 and twenty of -1 sum to 0, so adding a constant to the window leaves the
    // response unchanged.
    for (const auto &rc : cells[i]) K.k[i][rc[0] * 5 + rc[1]] = 4;
  }
  return K;
}

Kernels Make7() {
  static const int cells[8][7][2] = {
      {{3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {3, 6}},
      {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}},
      {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}},
      {{0, 6}, {1, 5}, {2, 4}, {3, 3}, {4, 2}, {5, 1}, {6, 0}},
      {{0, 2}, {1, 2}, {2, 3}, {3, 3}, {4, 3}, {5, 4}, {6, 4}},
      {{0, 4}, {1, 4}, {2, 3}, {3, 3}, {4, 3}, {5, 2}, {6, 2}},
      {{2, 5}, {2, 6}, {3, 2}, {3, 3}, {3, 4}, {4, 0}, {4, 1}},
      {{2, 0}, {2, 1}, {3, 2}, {3, 3}, {3, 4}, {4, 5}, {4, 6}}};
  Kernels K{7, {}};
  for (int i = 0; i < 8; ++i) {
    for (int c = 0; c < 49; ++c) K.k[i][c] = -1;
    for (const auto &rc : cells[i]) K.k[i][rc[0] * 7 + rc[1]] = 6;
  }
  return K;
}

// The normalised response of one window (values row by row).
Byte Response(const int *win, const Kernels &K, double norm) {
  const int n = K.size * K.size;
  long long s1 = 0, s2 = 0;
  for (int i = 0; i < n; ++i) s1 += win[i], s2 += (long long)win[i] * win[i];
  // V is the window's variance times n. A flat window has 0 and must leave before the division by
  // d.
  const long long V = s2 - s1 * s1 / n;
  if (V <= 0) return 0;
  // norm is the root of the summed squared weights, so R / d is a correlation that reaches 1 for
  // an exact line whatever its contrast. A 5 x 5 window with a line of 100 on 0 has V = 50000 -
  // 10000 = 40000, d = 10 * 200 and R = 4 * 500, both 2000, which gives 255.
  const double d = norm * std::sqrt(double(V));
  double r = 0;
  for (int k = 0; k < 8; ++k) {
    long long R = 0;
    for (int i = 0; i < n; ++i) R += (long long)K.k[k][i] * win[i];
    r = std::max(r, double(R) / d);
  }
  const double v = 255 * r;
  return Byte(v > 255 ? 255 : v < 0 ? 0 : int(v));
}

// The nearest unmasked neighbour in the wx x wy window, false when none.
bool Nearest(const Byte *mask, int width, int height, int x, int y, int wx, int wy, int *nx, int *ny) {
  // Starting from the squared corner distance and asking for less rules out the corners: at 5 x 5
  // the limit is 8 and the farthest usable offset has 5. Ties go to the first in row order.
  int best = (wy / 2) * (wy / 2) + (wx / 2) * (wx / 2);
  bool found = false;
  for (int dy = -wy / 2; dy <= wy / 2; ++dy)
    for (int dx = -wx / 2; dx <= wx / 2; ++dx) {
      const int cx = Clamp(x + dx, 0, width - 1), cy = Clamp(y + dy, 0, height - 1);
      const int dist = dy * dy + dx * dx;
      if (mask[size_t(cy) * width + cx] == 0 && dist < best) {
        best = dist, *nx = cx, *ny = cy, found = true;
      }
    }
  return found;
}

template <class T>
void FillGrey(T *result, const T *copy, const Byte *mask, int width, int height, int wx, int wy) {
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t i = size_t(y) * width + x;
      int nx, ny;
      // Any nonzero mask value replaces the pixel outright; one without an unmasked neighbour in
      // reach keeps its value.
      if (mask[i] && Nearest(mask, width, height, x, y, wx, wy, &nx, &ny)) result[i] = copy[size_t(ny) * width + nx];
      else result[i] = copy[i];
    }
}

template <class T>
void FillRgb(T *result, const T *copy, const Byte *mask, int stride, int width, int height, int wx, int wy) {
  // Room for the fallback window, three times as wide and high. wx and wy must be odd: 5 gives hx
  // = 7 and 15 x 15 = 225 cells, exactly 9 * 5 * 5.
  std::vector<T> win(size_t(9) * wx * wy);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const T *c = copy + size_t(y) * stride + 3 * size_t(x);
      T *r = result + size_t(y) * stride + 3 * size_t(x);
      const unsigned m = mask[size_t(y) * width + x];
      if (!m) {
        r[0] = c[0], r[1] = c[1], r[2] = c[2];
        continue;
      }
      int nx, ny;
      if (Nearest(mask, width, height, x, y, wx, wy, &nx, &ny)) {
        const T *n = copy + size_t(ny) * stride + 3 * size_t(nx);
        // The mask value is a blend weight here: 255 takes the neighbour entirely, 51 a fifth of
        // it.
        for (int k = 0; k < 3; ++k) r[k] = T((unsigned(c[k]) * (255 - m) + unsigned(n[k]) * m) / 255);
        continue;
      }
      const int hx = 3 * wx / 2, hy = 3 * wy / 2;
      for (int k = 0; k < 3; ++k) {
        size_t cnt = 0;
        for (int dy = -hy; dy <= hy; ++dy)
          for (int dx = -hx; dx <= hx; ++dx) {
            const int cx = Clamp(x + dx, 0, width - 1), cy = Clamp(y + dy, 0, height - 1);
            win[cnt++] = copy[size_t(cy) * stride + 3 * size_t(cx) + k];
          }
        std::sort(win.begin(), win.begin() + std::ptrdiff_t(cnt), std::greater<T>());
        // Each channel gets its own median, and marked pixels take part in it. Of 225 sorted
        // values, index 112 has equally many on either side.
        const unsigned med = win[cnt / 2];
        r[k] = T((unsigned(c[k]) * (255 - m) + med * m) / 255);
      }
    }
}

}  // namespace

void BlockMean(Byte *dst, const Byte *src, int width, int height, int stride, int f) {
  for (int y = 0; y < height; y += f)
    for (int x = 0; x < width; x += f) {
      int sum = 0;
      // Blocks hanging over the right or lower edge repeat the last column or row, so the divisor
      // can stay f * f.
      for (int j = 0; j < f; ++j)
        for (int i = 0; i < f; ++i) sum += src[size_t(std::min(y + j, height - 1)) * width + std::min(x + i, width - 1)];
      dst[size_t(y / f) * stride + x / f] = Byte(sum / f / f);
    }
}

// Slides a histogram of the n x n window along each row, so a step costs 2n updates instead of n *
// n. n must be odd, since only then is x + h the window's right edge, and dst must not be src
// because later rows still read it.
void MedianTopHat(Byte *dst, const Byte *src, int width, int height, int n) {
  int hist[256];
  const int h = n / 2, target = n * n / 2;
  for (int y = 0; y < height; ++y) {
    memset(hist, 0, sizeof hist);
    for (int j = 0; j < n; ++j) {
      const Byte *row = src + size_t(Clamp(y - h + j, 0, height - 1)) * width;
      for (int i = 0; i < n; ++i) ++hist[row[Clamp(-h + i, 0, width - 1)]];
    }
    for (int x = 0; x < width; ++x) {
      if (x > 0) {
        // Clamped just as in the first fill, so a repeated edge column is taken out as often as it
        // was put in.
        const int out = Clamp(x - h - 1, 0, width - 1), in = Clamp(x + h, 0, width - 1);
        for (int j = 0; j < n; ++j) {
          const Byte *row = src + size_t(Clamp(y - h + j, 0, height - 1)) * width;
          --hist[row[out]];
          ++hist[row[in]];
        }
      }
      // Stops at the lowest level with at least target samples at or below it; for n = 7 that is
      // the 24th smallest of 49.
      int v = 0, seen = hist[0];
      while (seen < target && v < 255) seen += hist[++v];
      const int s = src[size_t(y) * width + x];
      dst[size_t(y) * width + x] = Byte(s > v ? std::min(255, 2 * (s - v)) : 0);
    }
  }
}

void LineResponse5(Byte *dst, const Byte *src, int width, int height) {
  memset(dst, 0, size_t(width) * height);
  if (height < 5 || width < 5) return;
  static const Kernels K = Make5();
  int win[25];
  for (int y = 2; y <= height - 3; ++y)
    for (int x = 2; x <= width - 3; ++x) {
      for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i) win[j * 5 + i] = src[size_t(y - 2 + j) * width + x - 2 + i];
      // 10 is the root of 5 * 16 + 20 * 1 = 100, the summed squares of the 5 x 5 weights.
      dst[size_t(y) * width + x] = Response(win, K, 10.0);
    }
}

void LineResponse7(Byte *dst, const Byte *src, int width, int height) {
  static const Kernels K = Make7();
  int win[49];
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      for (int j = 0; j < 7; ++j)
        for (int i = 0; i < 7; ++i)
          win[j * 7 + i] = src[size_t(Clamp(y - 3 + j, 0, height - 1)) * width + Clamp(x - 3 + i, 0, width - 1)];
      // The norm is the root of 7 * 36 + 42 * 1 = 294. Repeated edge cells give border pixels a
      // response too.
      dst[size_t(y) * width + x] = Response(win, K, 17.1464282);
    }
}

// A pixel stays only with one set neighbour in the ring around it and another in the ring two
// away. In a lone run of three the middle one goes first and a second call removes both ends; a
// run of four survives.
void PruneIsolated(Byte *plane, int width, int height) {
  if (width <= 4 || height <= 4) return;
  std::vector<Byte> was(plane, plane + size_t(width) * height);
  auto at = [&](int x, int y) { return was[size_t(y) * width + x]; };
  for (int y = 2; y <= height - 3; ++y)
    for (int x = 2; x <= width - 3; ++x) {
      if (!at(x, y)) continue;
      bool inner = false, outer = false;
      for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i) {
          if (!i && !j) continue;
          if (!at(x + i, y + j)) continue;
          if (std::abs(i) <= 1 && std::abs(j) <= 1) inner = true;
          else outer = true;
        }
      if (!(inner && outer)) plane[size_t(y) * width + x] = 0;
    }
}

void LineCountFilter(Byte *plane, int width, int height, int n, int lowest, int highest) {
  std::vector<Byte> out(size_t(width) * height, 0);
  const int h = n / 2;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Byte v = plane[size_t(y) * width + x];
      if (!v) continue;
      int count = 0;
      for (int j = -h; j <= h; ++j) {
        const Byte *row = plane + size_t(Reflect(y + j, height)) * width;
        for (int i = -h; i <= h; ++i) count += row[Reflect(x + i, width)] != 0;
      }
      if (count >= lowest && count <= highest) out[size_t(y) * width + x] = v;
    }
  memcpy(plane, out.data(), out.size());
}

void DensityFilter(Byte *plane, int width, int height, int n, int lowestPercent, int highestPercent) {
  std::vector<Byte> was(plane, plane + size_t(width) * height);
  const int h = n / 2;
  // Limits are in summed values, so weak pixels count for less: n = 9 with 5 and 50 percent gives
  // 1032 and 10327, that is 5 to 40 full pixels.
  const long lo = long(n) * n * lowestPercent * 255 / 100, hi = long(n) * n * highestPercent * 255 / 100;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (!was[size_t(y) * width + x]) continue;
      long s = 0;
      for (int j = -h; j <= h; ++j) {
        const Byte *row = was.data() + size_t(Reflect(y + j, height)) * width;
        for (int i = -h; i <= h; ++i) s += row[Reflect(x + i, width)];
      }
      if (s < lo || s > hi) plane[size_t(y) * width + x] = 0;
    }
}

namespace {
void Threshold3x3(Byte *plane, int width, int height, int bound) {
  if (width < 3 || height < 3) return;
  std::vector<Byte> was(plane, plane + size_t(width) * height);
  for (int y = 1; y < height - 1; ++y)
    for (int x = 1; x < width - 1; ++x) {
      int s = 0;
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) s += was[size_t(y + j) * width + x + i];
      plane[size_t(y) * width + x] = s >= bound ? 255 : 0;
    }
}
}  // namespace

// 765 is 3 * 255: three full pixels of the nine are needed, so a lone one disappears while pixels
// beside a long straight edge are added.
void Vote3x3(Byte *plane, int width, int height) { Threshold3x3(plane, width, height, 765); }
// One full pixel among the nine is enough, which widens a one-pixel line to three.
void Dilate3x3(Byte *plane, int width, int height) { Threshold3x3(plane, width, height, 255); }

void FillScratchesGrey(Byte *result, const Byte *copy, const Byte *mask, int width, int height, int wx, int wy) {
  FillGrey(result, copy, mask, width, height, wx, wy);
}
void FillScratchesGrey16(uint16_t *result, const uint16_t *copy, const Byte *mask, int width, int height, int wx, int wy) {
  FillGrey(result, copy, mask, width, height, wx, wy);
}
void FillScratchesRgb(Byte *result, const Byte *copy, const Byte *mask, int stride, int width, int height, int wx, int wy) {
  FillRgb(result, copy, mask, stride, width, height, wx, wy);
}
void FillScratchesRgb48(uint16_t *result, const uint16_t *copy, const Byte *mask, int stride, int width, int height,
                        int wx, int wy) {
  FillRgb(result, copy, mask, stride, width, height, wx, wy);
}

}  // namespace scratch
