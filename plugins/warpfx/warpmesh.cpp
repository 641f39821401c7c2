/*
 * Turns node displacements into the source place of every output pixel. ReadMesh fills the
 * displacements, in thousandths of the rectangle, from raw bytes. Mesh::Build bends one curve
 * through each column and each row of nodes and stores its place for every pixel row or column, in
 * sixteenths of a pixel. Mesh::Row then finds the cell between the curves that holds a pixel and
 * maps it linearly onto the regular cell. Build must have returned true before Row is called, and
 * Row changes nothing in the mesh.
 */
#include "warpmesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>


namespace warp {

namespace {

// a x b / c rounded to the nearest, halves away from zero; -1 for c = 0 or a result beyond
// 32 bits (as the platform's MulDiv)
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const int64_t p = int64_t(a) * b;
  const uint64_t mp = p < 0 ? uint64_t(-(p + 1)) + 1 : uint64_t(p);
  const uint64_t mc = c < 0 ? uint64_t(-int64_t(c)) : uint64_t(c);
  // Adding half the divisor to the magnitudes rounds halves away from zero: -5 x 1 / 2 gives (5 +
  // 1) / 2 = 3, returned as -3.
  const uint64_t q = (mp + mc / 2) / mc;
  const bool negative = (p < 0) != (c < 0) && q != 0;
  if (negative ? q > uint64_t(INT32_MAX) + 1 : q > uint64_t(INT32_MAX)) return -1;
  return negative ? int(-int64_t(q)) : int(q);
}

}  // namespace

void ReadMesh(const unsigned char *bytes, size_t size, Offsets *out) {
  std::memset(out, 0, sizeof *out);
  for (int rec = 0; rec < 256; ++rec) {
    int v[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      const size_t at = size_t(rec) * 8 + size_t(k) * 4;
      // A number not wholly inside the data stays 0, so any length is accepted. Record 17 belongs
      // to column 1, row 1.
      if (at + 4 > size) continue;
      v[k] = int32_t(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                     uint32_t(bytes[at + 3]) << 24);
    }
    out->x[rec % 16][rec / 16] = v[0];
    out->y[rec % 16][rec / 16] = v[1];
  }
}

// A cubic through points 1 and 2 whose slope at each is the mean of the two chords meeting there.
// For s = 0, 16, 32, 48 and z = 0, 16, 40, 56 both slopes are 1.25, and at 24 the result is 28.
int CurveValue(const int s[4], const int z[4], int at) {
  const double D = double(s[2]) - s[1];
  if (D == 0) return z[1];
  const double mid = (double(z[2]) - z[1]) / D;
  const double d0 = double(s[1]) - s[0], d3 = double(s[3]) - s[2];
  // a neighbour sharing the free coordinate gives no chord: the slope is the middle one's
  const double left = d0 != 0 ? (double(z[1]) - z[0]) / d0 : mid;
  const double right = d3 != 0 ? (double(z[3]) - z[2]) / d3 : mid;
  const double m = (left + mid) / 2, m2 = (mid + right) / 2;
  const double b = (3 * (double(z[2]) - z[1]) / D - m2 - 2 * m) / D;
  const double a = ((double(z[2]) - z[1]) - b * D * D - m * D) / (D * D * D);
  const double t = double(at) - s[1];
  const double v = std::trunc(t * (t * (t * a + b) + m));
  if (!std::isfinite(v)) return z[1];
  const double r = v + z[1];
  // Held within the int range, since converting a larger double is undefined.
  return r > 2e9 ? 2000000000 : r < -2e9 ? -2000000000 : int(r);
}

bool Mesh::Build(const Offsets &o, int nx, int ny, int w, int h) {
  numX = nx, numY = ny, W = w, H = h;
  cw = std::max((W + numX) / (numX + 1), 1);
  ch = std::max((H + numY) / (numY + 1), 1);
  const int e = std::max(cw, ch);
  // extended nodes [k][r], k = 0 .. numX + 3, r = 0 .. numY + 3
  int nodeX[kMaxNodes + 4][kMaxNodes + 4], nodeY[kMaxNodes + 4][kMaxNodes + 4];
  for (int k = 0; k < numX + 4; ++k)
    for (int r = 0; r < numY + 4; ++r) {
      // Index 1 is the near edge and numX + 2 the far one; 0 and numX + 3 lie one cell outside and
      // give the end pieces a slope. For W = 400 and three columns: -1600, 0, 1600, 3200, 4800,
      // 6400, 8000.
      nodeX[k][r] = int((int64_t(k) - 1) * 16 * W / (numX + 1));
      nodeY[k][r] = int((int64_t(r) - 1) * 16 * H / (numY + 1));
      if (k >= 2 && k <= numX + 1 && r >= 2 && r <= numY + 1) {
        // offsets from a file are held within a hundred rectangles, where the sums still fit
        const int ox = std::clamp(o.x[k - 2][r - 2], -100000, 100000);
        const int oy = std::clamp(o.y[k - 2][r - 2], -100000, 100000);
        // The two factors of 4 make sixteenths: 50 thousandths of 400 give 80, then 320, which is
        // 20 pixels.
        nodeX[k][r] += 4 * MulDiv(4 * ox, W, 1000);
        nodeY[k][r] += 4 * MulDiv(4 * oy, H, 1000);
      }
    }
  try {
    vertical.assign(size_t(numX), std::vector<int>(size_t(H) + 2 * size_t(e)));
    horizontal.assign(size_t(numY), std::vector<int>(size_t(W) + 2 * size_t(e)));
  } catch (const std::bad_alloc &) {
    vertical.clear();
    horizontal.clear();
    return false;
  }
  for (int c = 0; c < numX; ++c) {
    const int k = c + 2;
    int seg = 1;
    for (int i = 0; i < H; ++i) {
      const int s = 16 * i;
      // The limit keeps seg + 2 within the extended nodes.
      if (nodeY[k][seg + 1] < s && seg + 1 < numY + 2) ++seg;
      const int ss[4] = {nodeY[k][seg - 1], nodeY[k][seg], nodeY[k][seg + 1], nodeY[k][seg + 2]};
      const int zz[4] = {nodeX[k][seg - 1], nodeX[k][seg], nodeX[k][seg + 1], nodeX[k][seg + 2]};
      vertical[size_t(c)][size_t(i)] = CurveValue(ss, zz, s);
    }
  }
  for (int j = 0; j < numY; ++j) {
    const int r = j + 2;
    int seg = 1;
    for (int i = 0; i < W; ++i) {
      const int s = 16 * i;
      if (nodeX[seg + 1][r] < s && seg + 1 < numX + 2) ++seg;
      const int ss[4] = {nodeX[seg - 1][r], nodeX[seg][r], nodeX[seg + 1][r], nodeX[seg + 2][r]};
      const int zz[4] = {nodeY[seg - 1][r], nodeY[seg][r], nodeY[seg + 1][r], nodeY[seg + 2][r]};
      horizontal[size_t(j)][size_t(i)] = CurveValue(ss, zz, s);
    }
  }
  // lines never meet
  for (int i = 0; i < H; ++i)
    for (int c = 1; c < numX; ++c)
      if (vertical[size_t(c) - 1][size_t(i)] >= vertical[size_t(c)][size_t(i)])
        vertical[size_t(c)][size_t(i)] = vertical[size_t(c) - 1][size_t(i)] + 1;
  for (int i = 0; i < W; ++i)
    for (int j = 1; j < numY; ++j)
      if (horizontal[size_t(j) - 1][size_t(i)] >= horizontal[size_t(j)][size_t(i)])
        horizontal[size_t(j)][size_t(i)] = horizontal[size_t(j) - 1][size_t(i)] + 1;
  return true;
}

namespace {

// The cell of lines[0 .. n - 1] (value at `at`) holding v, starting from `cell`; its bounds.
int FindCell(const std::vector<std::vector<int>> &lines, int n, size_t at, int v, int end, int cell, int *lo, int *hi) {
  // Starts at the previous pixel's cell, usually the right one, and wraps from the last cell to
  // the first. The guard ends the search if no cell fits.
  for (int guard = 0; guard < n + 3; ++guard) {
    if (cell == n) {
      if (v >= lines[size_t(n) - 1][at]) {
        *lo = lines[size_t(n) - 1][at], *hi = end;
        return cell;
      }
      cell = 0;
    } else if (cell == 0) {
      if (v <= lines[0][at]) {
        *lo = 0, *hi = lines[0][at];
        return cell;
      }
      cell = 1;
    } else {
      if (lines[size_t(cell) - 1][at] <= v && v <= lines[size_t(cell)][at]) {
        *lo = lines[size_t(cell) - 1][at], *hi = lines[size_t(cell)][at];
        return cell;
      }
      ++cell;
    }
  }
  *lo = 0, *hi = end;
  return 0;
}

}  // namespace

void Mesh::Row(int y, int ox, int *sx, int *sy) const {
  const int Y = 16 * y;
  const size_t row = size_t(std::clamp(y, 0, std::max(H - 1, 0)));
  int cc = 0, rc = 0;
  for (int i = 0; i < W; ++i) {
    const int X = 16 * i;
    int L, Rb, U, Lb;
    cc = FindCell(vertical, numX, row, X, 16 * W, cc, &L, &Rb);
    rc = FindCell(horizontal, numY, size_t(i), Y, 16 * H, rc, &U, &Lb);
    // A pixel keeps its relative place in the cell. With W = 400, three columns and the first line
    // moved to 1920, X = 960 gives 960 x 1600 / 1920 = 800: output pixel 60 shows source pixel 50.
    const int64_t mx = Rb == L ? 0 : (int64_t(X) - L) * 16 * cw / (int64_t(Rb) - L);
    const int64_t my = Lb == U ? 0 : (int64_t(Y) - U) * 16 * ch / (int64_t(Lb) - U);
    sx[i] = int(int64_t(cc) * 16 * W / (numX + 1) + mx + 16 * int64_t(ox));
    sy[i] = int(int64_t(rc) * 16 * H / (numY + 1) + my);
  }
}

}  // namespace warp
