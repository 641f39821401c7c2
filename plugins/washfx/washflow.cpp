/*
 * Builds integer random displacement fields in one of two layouts. Alloc sizes the buffers, then
 * either has Scatter fill a whole turned grid with independent random pairs, or primes a sliding
 * window of four control rows from which Row interpolates one output row per call. Row moves the
 * window on when y is a multiple of gy, so a run has to step y by one from 0. Both layouts draw
 * from rand, so seeding must come before Alloc.
 */
#include "washflow.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace wash {

// The curve gives p0 at t = 0 and p1 at t = 100, so t from 0 to 99 covers the first interval, not
// the middle one; p2 and p3 only bend it.
int RowCubic(int p0, int p1, int p2, int p3, int t) {
  const int64_t T = t;
  return int(p0 + int64_t(p1 - p0) * T / 100 + int64_t(p0 - 2 * p1 + p2) * (T - 100) * T / 20000 +
             (3 * (int64_t(p1) - p2) + p3 + p0) * (T - 100) * (T - 200) * T / 6000000);
}

int LookupCubic(int f0, int f1, int f2, int f3, int t) {
  const int64_t T = t;
  return int(f0 + int64_t(f1 - f0) * T / 100 + int64_t(f0 - 2 * f1 + f2) * (T - 100) * T / 20000 +
             (int64_t(f3) - 3 * int64_t(f2) + 3 * int64_t(f1) - f0) * (T - 100) * (T - 200) * T / 6000000);
}

int Between(int p, int q) {
  const int64_t span = int64_t(std::abs(int64_t(q) - p)) + 1;
  return int(rand() % span + std::min(p, q));
}

int Flow::Free() {
  // Odd entries point into the second half of the block before them, so only even entries own
  // memory.
  for (int k = 0; k < 8; k += 2) std::free(ctrl[k]);
  for (int *&c : ctrl) c = nullptr;
  std::free(DX);
  std::free(DY);
  DX = DY = nullptr;
  ctrlLen = resultLen = 0;
  return 0;
}

int Flow::Grid(int width, int height, int *boxW, int *boxH) {
  const int ac = std::abs(C), as = std::abs(S);
  *boxW = int(int64_t(ac) * width / 1024 + int64_t(as) * height / 1024);
  *boxH = int(int64_t(as) * width / 1024 + int64_t(ac) * height / 1024);
  // The 4 spare columns leave room for a four-sample lookup from the last cell: a box 110 wide
  // with gx 16 gives 6 + 4 = 10.
  cols = *boxW / std::max(gx, 1) + 4;
  rows = *boxH / std::max(gy, 1) + 4;
  return cols * rows;
}

void Flow::Scatter(int width, int height) {
  int bw, bh;
  const int count = Grid(width, height, &bw, &bh);
  if (DX && DY && count <= resultLen)
    for (int i = 0; i < count; ++i) {
      DX[i] = Between(bounds[0], bounds[2]);
      DY[i] = bounds[3] > 0 ? rand() % bounds[3] : 0;
    }
  // Half the box in sixteenths of a pixel: bw * 16 / 2.
  boxW8 = bw * 8;
  boxH8 = bh * 8;
}

int Flow::Alloc(int kind, int width, int height) {
  Free();
  gx = std::max(gx, 1), gy = std::max(gy, 1);
  if (kind == 2) {
    int bw, bh;
    const int count = Grid(width, height, &bw, &bh);
    DX = static_cast<int *>(std::calloc(size_t(count), sizeof(int)));
    DY = static_cast<int *>(std::calloc(size_t(count), sizeof(int)));
    if (!DX || !DY) return Free(), 0;
    resultLen = count;
    Scatter(width, height);
    return 1;
  }
  const int bytes = int(unsigned(4 * width + 64) / unsigned(std::min(gx, gy)) + 16 + unsigned(std::max(gx, gy)));
  // at least the n + 4 control columns a row reads
  ctrlLen = std::max((bytes & ~3) / 4, width / gx + 8);
  for (int k = 0; k < 8; k += 2) {
    ctrl[k] = static_cast<int *>(std::calloc(size_t(ctrlLen) * 2, sizeof(int)));
    if (!ctrl[k]) return Free(), 0;
    ctrl[k + 1] = ctrl[k] + ctrlLen;
  }
  resultLen = width + 2 * std::max(gx, gy);
  DX = static_cast<int *>(std::calloc(size_t(resultLen), sizeof(int)));
  DY = static_cast<int *>(std::calloc(size_t(resultLen), sizeof(int)));
  if (!DX || !DY) return Free(), 0;
  // Each call with y = 0 shifts the window and draws one new control row, so four calls fill all
  // four.
  for (int k = 0; k < 4; ++k) Row(width, 0);
  return 1;
}

void Flow::Row(int width, int y) {
  if (!ctrl[0] || !DX || !DY) return;
  const int n = width / gx;
  if (y % gy == 0) {
    for (int f = 0; f < 2; ++f) {
      int **c = ctrl + 4 * f;
      for (int r = 0; r < 3; ++r) std::memcpy(c[r], c[r + 1], size_t(n + 2) * sizeof(int));
    }
    // Only columns 0 to n are drawn; the later ones that the last cells read keep the zeros from
    // calloc.
    for (int j = 0; j <= n; ++j) ctrl[3][j] = Between(bounds[0], bounds[2]);
    for (int j = 0; j <= n; ++j) ctrl[7][j] = Between(bounds[1], bounds[3]);
  }
  const int T = (y % gy) * 100 / gy;
  for (int k = 0; k <= n; ++k) {
    int vh[4], vv[4];
    for (int j = 0; j < 4; ++j) {
      const int col = k + j;
      vh[j] = RowCubic(ctrl[0][col], ctrl[1][col], ctrl[2][col], ctrl[3][col], T);
      vv[j] = RowCubic(ctrl[4][col], ctrl[5][col], ctrl[6][col], ctrl[7][col], T);
    }
    for (int m = 0; m < gx; ++m) {
      const int at = k * gx + m;
      if (at >= resultLen) break;
      const int U = 100 * m / gx;
      DX[at] = RowCubic(vh[0], vh[1], vh[2], vh[3], U);
      DY[at] = RowCubic(vv[0], vv[1], vv[2], vv[3], U);
    }
  }
}

void Spacing(bool wind, int p0, int p1, int *sx, int *sy) {
  const int period = 103 - p0, spacing = p1 * (103 - p0) / 200;
  *sx = wind ? period : spacing < 1 ? 1 : spacing;
  *sy = wind ? (spacing < 1 ? 1 : spacing) : period;
}

}  // namespace wash
