// The arithmetic of the accident deformations, apart from the host: the radius and the
// margins of a selection, the size, filling and look-up of the peak table.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace burst {

struct Setup {
  int kind = 0;  // 0 Burst, 1 Blot, 2 Splash, 3 EarthQuake, 4 QuickSands, 5 Black Hole
  int peaks = 16, maximum = 50, dispersion = 50;
};

struct Margins {
  int R16;
  int left, right, top, bottom;
};

// The radius in sixteenths (at least 16) and the margins of a w x h selection.
inline Margins AccidMargins(const Setup &s, int w, int h) {
  const int64_t m = s.kind <= 1 ? 2 * int64_t(s.maximum) : s.maximum;
  const int64_t R = int64_t(std::sqrt(double(int64_t(w) * w / 2))) * m / 100;
  Margins g = {};
  g.R16 = int(std::clamp<int64_t>(16 * R, 16, 0x7FFFFFF));
  if (s.kind <= 2) {
    g.left = g.right = g.R16 / 16 + 1;
    g.top = g.bottom = int(std::min<int64_t>(int64_t(std::sqrt(double(int64_t(h) * h / 2))) * m / 100, 0x3FFFFFFF));
  }
  return g;
}

// Entries per half turn: as many as the angle between neighbouring columns at the distance
// N resolves, at most 15708, then a whole number s of them for each of the peaks.
inline int TableEntries(int N, int peaks) {
  const int a0 = int(std::atan2(double(N), double(N)) * 5000);
  const int a1 = int(std::atan2(double(N), double(N) + 1) * 5000);
  int n = a0 == a1 ? 15708 : std::min(15708 / std::abs(a0 - a1) + 1, 15708);
  const int s = std::max(n / std::max(peaks, 1), 1);
  return s * std::max(peaks, 1);
}

// Fills the 2n entries of the table: 2 x peaks segments of s = n / peaks entries, running
// from valley to peak and back, the last ending at the first start value. `rnd` is the
// thread's generator.
template <class Rand>
void FillPeakTable(const Setup &st, int R16, int n, int *table, Rand rnd) {
  const int peaks = std::max(st.peaks, 1);
  const int s = std::max(n / peaks, 1);
  const int sign = st.kind <= 2 ? 1 : -1;
  const int c = int(int64_t(R16) * st.dispersion / 200);
  auto v = [&](int i) { return (i & 1) ? R16 - c + rnd() % (c + 1) : rnd() % (c + 1); };
  const int start = sign * v(0);
  int a = start, b = sign * v(1);
  const bool smooth = st.kind == 1 || st.kind == 4;
  for (int i = 0; i < 2 * peaks; ++i) {
    if (i == 2 * peaks - 1) b = start;
    for (int j = 0; j < s; ++j) {
      int f;
      if (smooth) {
        const double t = s > 1 ? double(j) / (s - 1) : 0.0;  // one entry a segment: its start
        f = int(a + (b - a) * t * t * (3 - 2 * t));
      } else {
        f = a + MulDiv(j, b - a, s);
      }
      table[i * s + j] = f;
    }
    a = b;
    if (i + 1 < 2 * peaks - 1) b = sign * v(i);
  }
}

// The table entry of the direction (x, y).
inline int TableIndex(int x, int y, int n) {
  int i = int(std::atan2(double(y), double(x)) * n * 0.31830914183855363);
  if (i < 0) i += 2 * n;
  return std::clamp(i, 0, 2 * n - 1);
}

// Moves the point (x, y) (sixteenths from the centre; yp = y scaled to the width) radially by
// u: to the centre when R0 + u or the new distance is not positive.
inline void Displace(int *x, int *y, int yp, int u, int R0) {
  const int dist = int(std::sqrt(double(yp) * yp + double(*x) * *x));
  const int q = R0 + u > 0 ? MulDiv(dist, R0, R0 + u) : 0;
  if (q <= 0 || dist == 0) {
    *x = *y = 0;
  } else {
    *x = MulDiv(*x, q, dist);
    *y = MulDiv(*y, q, dist);
  }
}

}  // namespace burst
