// The plane routines of the JPEG artefact reduction.
#include "jpegengine.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <psrepair.h>

namespace jpegclean {

namespace {

// Repairs JPEG blocking and ringing in one 8-bit plane, in place. DenoisePlane finds the block
// grid and works at full size, DenoiseHalfPlane works on a half-size copy, and both hand over to
// Repair. Repair measures a class map and an edge mask on the plane before any pixel changes; the
// smoothing, interpolation and ringing steps then only read those maps, which share the plane's
// stride. The classes come from an integer DCT whose multiplications drop eight bits first, so
// that the products stay within 32 bits.
inline int MulC(int32_t v, int c) { return ((v + 128) >> 8) * c; }

// The one-dimensional fast DCT over 8 values `step` apart.
void Fdct8(int32_t *d, int step) {
  // All eight inputs go into sums and differences before the first output is written, so the
  // transform can work in place, on a row (step 1) or a column (step 8).
  int32_t *p[8];
  for (int i = 0; i < 8; ++i) p[i] = d + i * step;
  const int32_t tmp0 = *p[0] + *p[7], tmp7 = *p[0] - *p[7];
  const int32_t tmp1 = *p[1] + *p[6], tmp6 = *p[1] - *p[6];
  const int32_t tmp2 = *p[2] + *p[5], tmp5 = *p[2] - *p[5];
  const int32_t tmp3 = *p[3] + *p[4], tmp4 = *p[3] - *p[4];
  int32_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
  *p[0] = tmp10 + tmp11;
  *p[4] = tmp10 - tmp11;
  // The factors are fractions of 256 because MulC has already divided by 256: 181 stands for about
  // 0.707.
  const int32_t z1 = MulC(tmp12 + tmp13, 181);
  *p[2] = tmp13 + z1;
  *p[6] = tmp13 - z1;
  // The odd outputs come from the four differences. They are still multiplied by a factor per
  // frequency, which ScaleDctDivisors builds into the divisors.
  tmp10 = tmp4 + tmp5;
  tmp11 = tmp5 + tmp6;
  tmp12 = tmp6 + tmp7;
  const int32_t z5 = MulC(tmp10 - tmp12, 98);
  const int32_t z2 = MulC(tmp10, 139) + z5;
  const int32_t z4 = MulC(tmp12, 334) + z5;
  const int32_t z3 = MulC(tmp11, 181);
  const int32_t z11 = tmp7 + z3, z13 = tmp7 - z3;
  *p[5] = z13 + z2;
  *p[3] = z13 - z2;
  *p[1] = z11 + z4;
  *p[7] = z11 - z4;
}

// Tells whether a coefficient belongs to the low-frequency group of n members. Any n other than 3
// or 6 gets the 3 x 3 corner.
inline bool InSet(int u, int v, int n) {
  // L3, L6 and L9 of the classification
  if (n == 3) return u + v <= 1;
  if (n == 6) return u + v <= 2;
  return u <= 2 && v <= 2;
}

void Classify(const BYTE8 *plane, BYTE8 *classes, int width, int height, int stride, int x0, int y0, int step, int setA,
              int setB) {
  // One divisor table serves every block of the plane, as the step does not depend on the
  // coefficient.
  int32_t D[64];
  ScaleDctDivisors(D, step);
  if (y0 >= height - 7) return;
  // Only whole blocks are classified. Pixels before the origin and in cut-off blocks at the far
  // sides keep the value the caller filled in, 127 in Repair.
  const int rows = (height - y0) / 8;
  for (int j = 0; j < rows; ++j) {
    const int y = y0 + 8 * j;
    for (int x = x0; x < width - 7; x += 8) {
      // The samples are copied because ForwardDctQuantize overwrites its block with the
      // coefficients.
      int16_t b[64];
      for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) b[8 * r + c] = plane[(y + r) * stride + x + c];
      ForwardDctQuantize(b, D);
      long A = 0, B = 0;
      for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
          if (!InSet(u, v, setA)) A += b[8 * v + u];
          if (!InSet(u, v, setB)) B += b[8 * v + u];
        }
      // Class 0 means the sum outside setA is zero, 255 that the sum outside setB is not, 127
      // anything between. With sets 3 and 9, a block whose only AC value is q(2, 0) = 3 has A = 3
      // and B = 0, hence 127.
      const BYTE8 k = A == 0 ? 0 : B != 0 ? 255 : 127;
      if (k != 127)
        for (int r = 0; r < 8; ++r) memset(classes + (y + r) * stride + x, k, 8);
    }
  }
}

// A larger step quantises more coefficients to zero, so more blocks become class 0. Strengths 0
// and 1 also get 16, as does everything from 4 up.
int StepOf(int blocking) { return blocking == 2 ? 4 : blocking == 3 ? 8 : 16; }

// Steps 2 to 7 of the repair, on a plane with its origin.
int Repair(BYTE8 *plane, int width, int height, int stride, int x0, int y0, int blocking, int ringing, bool chroma) {
  const size_t n = size_t(height) * stride;
  // At least one byte is asked for, so a null pointer means failure and not an empty plane.
  BYTE8 *classes = static_cast<BYTE8 *>(malloc(n ? n : 1));
  BYTE8 *edges = static_cast<BYTE8 *>(calloc(n ? n : 1, 1));
  if (!classes || !edges) {
    free(classes), free(edges);
    return 0;
  }
  // 127 is neutral: the flat-block steps want 0 and SuppressRinging wants 255, so unclassified
  // pixels are left to the plain border smoothing.
  memset(classes, 127, n);
  if (chroma) ClassifyChromaBlocks(plane, classes, width, height, stride, x0, y0, blocking);
  else ClassifyLumaBlocks(plane, classes, width, height, stride, x0, y0, blocking);
  // The mask has to be taken before SmoothBlockBorders, which softens the very differences it
  // measures.
  SobelEdgeMask(edges, plane, width, height, stride, 95);
  if (blocking > 0) SmoothBlockBorders(plane, width, height, stride, x0, y0);
  if (blocking > 1) {
    if (blocking > 3) FilterFlatBlockBorders(plane, edges, classes, width, height, stride, x0, y0);
    InterpolateFlatBlocks(plane, classes, width, height, stride, x0, y0);
  }
  // Runs last, on the already smoothed plane; a ringing value of 0 means no passes.
  SuppressRinging(plane, edges, classes, width, height, stride, ringing);
  free(classes), free(edges);
  return 1;
}

}  // namespace

void RobertsGradient(BYTE8 *dst, const BYTE8 *plane, int width, int height, int stride) {
  // Row 0 and column 0 of dst are not written, so the caller must clear them. The result goes to
  // the right-hand lower pixel of each 2 x 2 group: a step between columns 7 and 8 is recorded at
  // column 8, the first of the new block.
  for (int y = 1; y < height; ++y)
    for (int x = 0; x < width - 1; ++x) {
      const int a = plane[(y - 1) * stride + x] - plane[y * stride + x + 1];
      const int b = plane[(y - 1) * stride + x + 1] - plane[y * stride + x];
      const int g = int(std::sqrt(double(a * a + b * b)));
      // The root can reach 360 (255 in both diagonals), hence the cap.
      dst[y * stride + x + 1] = BYTE8(g > 255 ? 255 : g);
    }
}

int DetectBlockShift(const BYTE8 *plane, int width, int height, int stride, int *x0, int *y0) {
  BYTE8 *g = static_cast<BYTE8 *>(calloc(size_t(height) * stride + 1, 1));
  if (!g) {
    *x0 = *y0 = 0;
    return 1;
  }
  RobertsGradient(g, plane, width, height, stride);
  // Gradients are added up by their position modulo 8. A block grid repeats every 8 pixels, so its
  // borders pile up in one row and one column of this table.
  long acc[8][8] = {};
  for (int by = 0; by < (height / 8) * 8; by += 8)
    for (int bx = 0; bx + 8 <= width; bx += 8)
      for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) acc[r][c] += g[(by + r) * stride + bx + c];
  free(g);
  // Without a whole block n is 0 and the averages are set to 0 instead of dividing.
  const long n = long(width / 8) * (height / 8);
  long a[8][8];
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) a[r][c] = n ? acc[r][c] / n : 0;
  // Starting at -1 lets an all-zero sum win. With >= the last of equal sums stays, so a plane
  // without gradients gives the origin (7, 7).
  long best = -1;
  for (int r = 0; r < 8; ++r) {
    long s = 0;
    for (int c = 0; c < 8; ++c) s += a[r][c];
    if (s >= best) best = s, *y0 = r;
  }
  best = -1;
  for (int c = 0; c < 8; ++c) {
    long s = 0;
    for (int r = 0; r < 8; ++r) s += a[r][c];
    if (s >= best) best = s, *x0 = c;
  }
  return 1;
}

void ScaleDctDivisors(int32_t divisors[64], int step) {
  double a[8];
  a[0] = 1.0;
  // These are the factors Fdct8 leaves in its outputs, one for each direction.
  for (int k = 1; k < 8; ++k) a[k] = std::sqrt(2.0) * std::cos(k * M_PI / 16);
  for (int v = 0; v < 8; ++v)
    for (int u = 0; u < 8; ++u) divisors[8 * v + u] = int32_t(std::lround(32768 * a[u] * a[v])) * step;
}

void ForwardDctQuantize(int16_t block[64], const int32_t divisors[64]) {
  int32_t d[64];
  // Samples are centred on zero and given 16 fraction bits. A black block reaches -128 * 65536 *
  // 64 = -2^29 in its DC value, which still fits.
  for (int i = 0; i < 64; ++i) d[i] = (int32_t(block[i]) - 128) * 65536;
  for (int r = 0; r < 8; ++r) Fdct8(d + 8 * r, 1);
  for (int c = 0; c < 8; ++c) Fdct8(d + c, 8);
  for (int i = 0; i < 64; ++i) {
    // The shift matches the transform's gain to the 32768 in the divisors. For a black block and
    // step 4, e = -33554432 and D = 131072, so q(0, 0) = -256.
    const int32_t e = (d[i] + 8) >> 4, D = divisors[i];
    // Negative values are rounded through their magnitude, so that q is symmetrical about zero;
    // plain integer division of e + D / 2 would not be.
    block[i] = int16_t(e >= 0 ? (e + D / 2) / D : -((D / 2 - e) / D));
  }
}

void ClassifyLumaBlocks(const BYTE8 *plane, BYTE8 *classes, int width, int height, int stride, int x0, int y0,
                        int blocking) {
  // From strength 4 the second set shrinks from 9 to 6, so q(2, 1), q(1, 2) and q(2, 2) also count
  // towards class 255.
  Classify(plane, classes, width, height, stride, x0, y0, StepOf(blocking), 3, blocking >= 4 ? 6 : 9);
}

void ClassifyChromaBlocks(const BYTE8 *plane, BYTE8 *classes, int width, int height, int stride, int x0, int y0,
                          int blocking) {
  // From strength 5 both sets are the same, so A equals B and each classified block is either 0 or
  // 255.
  Classify(plane, classes, width, height, stride, x0, y0, StepOf(blocking), blocking < 5 ? 3 : 6, blocking < 5 ? 9 : 6);
}

void SobelEdgeMask(BYTE8 *edges, const BYTE8 *plane, int width, int height, int stride, int threshold) {
  // The outermost pixels have no full neighbourhood and are not written; Repair's cleared buffer
  // leaves them as non-edges.
  for (int y = 1; y < height - 1; ++y)
    for (int x = 1; x < width - 1; ++x) {
      auto P = [&](int dx, int dy) { return int(plane[(y + dy) * stride + x + dx]); };
      const int gx = 2 * (P(-1, 0) - P(1, 0)) + (P(-1, -1) - P(1, -1)) + (P(-1, 1) - P(1, 1));
      const int gy = 2 * (P(0, -1) - P(0, 1)) + (P(-1, -1) - P(-1, 1)) + (P(1, -1) - P(1, 1));
      edges[y * stride + x] = (std::abs(gx) > threshold || std::abs(gy) > threshold) ? 255 : 0;
    }
}

void SmoothBlockBorders(BYTE8 *plane, int width, int height, int stride, int x0, int y0) {
  // Each side moves a quarter of the way to the other: 100 and 120 become 105 and 115.
  auto smooth = [](BYTE8 &a, BYTE8 &b) {
    const int A = a, B = b;
    a = BYTE8((3 * A + B + 2) >> 2);
    b = BYTE8((A + 3 * B + 2) >> 2);
  };
  // Starting one block before the origin covers the partial blocks there, so borders also run
  // through the margin. The pixel tests inside cut off what lies outside the plane.
  for (int by = y0 - 8; by < height; by += 8)
    for (int bx = x0 - 8; bx < width; bx += 8) {
      if (bx >= 1)
        for (int y = by; y < by + 8; ++y)
          if (y >= 0 && y < height) smooth(plane[y * stride + bx - 1], plane[y * stride + bx]);
      if (by >= 1)
        for (int x = bx; x < bx + 8; ++x)
          if (x >= 0 && x < width) smooth(plane[(by - 1) * stride + x], plane[by * stride + x]);
    }
}

void FilterFlatBlockBorders(BYTE8 *plane, const BYTE8 *edges, const BYTE8 *classes, int width, int height, int stride,
                            int x0, int y0) {
  // one border position: four pixels from the near side to the far side
  auto filter = [&](int i0, int i1, int i2, int i3) {
    // One strong edge among the four pixels leaves the whole position alone, so real contours that
    // fall on a block border are not blurred.
    if (edges[i0] || edges[i1] || edges[i2] || edges[i3]) return;
    // All four are read before any is written, so each result uses the old values: 10, 10, 20, 20
    // becomes 12, 14, 16, 18.
    const int a = plane[i0], b = plane[i1], c = plane[i2], d = plane[i3];
    plane[i0] = BYTE8((3 * a + 2 * b + c + 3) / 6);
    plane[i1] = BYTE8((2 * a + 3 * b + 2 * c + d + 4) >> 3);
    plane[i2] = BYTE8((a + 2 * b + 3 * c + 2 * d + 4) >> 3);
    plane[i3] = BYTE8((b + 2 * c + 3 * d + 3) / 6);
  };
  for (int y = y0; y < height; y += 8)
    for (int x = x0; x < width; x += 8) {
      // The block's top left pixel stands for its class, since Classify fills whole blocks. A
      // border between two class 0 blocks is filtered from both sides, thus twice.
      if (classes[y * stride + x] != 0) continue;
      if (x >= 2 && x + 1 < width)
        for (int k = 0; k < 8 && y + k < height; ++k) {
          const int r = (y + k) * stride;
          filter(r + x - 2, r + x - 1, r + x, r + x + 1);
        }
      if (y >= 2 && y + 1 < height)
        for (int k = 0; k < 8 && x + k < width; ++k)
          filter((y - 2) * stride + x + k, (y - 1) * stride + x + k, y * stride + x + k, (y + 1) * stride + x + k);
      if (x + 9 < width)
        for (int k = 0; k < 8 && y + k < height; ++k) {
          const int r = (y + k) * stride;
          filter(r + x + 6, r + x + 7, r + x + 8, r + x + 9);
        }
      if (y + 9 < height)
        for (int k = 0; k < 8 && x + k < width; ++k)
          filter((y + 6) * stride + x + k, (y + 7) * stride + x + k, (y + 8) * stride + x + k, (y + 9) * stride + x + k);
    }
}

void InterpolateFlatBlocks(BYTE8 *plane, const BYTE8 *classes, int width, int height, int stride, int x0, int y0) {
  auto flat = [&](int x, int y) { return classes[y * stride + x] == 0; };
  // Each pass sweeps the whole plane before the next starts, because a group reads pixels that its
  // neighbours set in earlier passes. The pixels at (3, 3) of the blocks are never written and
  // anchor the surface.
  for (int pass = 1; pass <= 6; ++pass)
    for (int y = y0; y < height; y += 8)
      for (int x = x0; x < width; x += 8) {
        // Offset 11 is the furthest pixel a group reads, the anchor of the block to the right or
        // below.
        if (!(x + 11 < width && y + 11 < height)) continue;
        if (!flat(x, y) || !flat(x + 8, y) || !flat(x, y + 8) || !flat(x + 8, y + 8)) continue;
        auto P = [&](int i, int j) -> BYTE8 & { return plane[(y + j) * stride + x + i]; };
        auto avg = [](int a, int b, int c, int d) { return BYTE8((a + b + c + d + 2) >> 2); };
        switch (pass) {
          case 1: P(7, 7) = avg(P(3, 3), P(11, 3), P(3, 11), P(11, 11)); break;
          case 2:
            // (-1, 7) is the centre pixel of the group on the left, hence the test of the block
            // there; the next line does the same upwards.
            if (x >= 8 && flat(x - 8, y)) P(3, 7) = avg(P(3, 3), P(3, 11), P(-1, 7), P(7, 7));
            if (y >= 8 && flat(x, y - 8)) P(7, 3) = avg(P(7, 7), P(7, -1), P(11, 3), P(3, 3));
            break;
          case 3:
            P(5, 5) = avg(P(3, 3), P(7, 7), P(7, 3), P(3, 7));
            P(9, 5) = avg(P(11, 3), P(7, 7), P(7, 3), P(11, 7));
            P(5, 9) = avg(P(3, 11), P(7, 7), P(3, 7), P(7, 11));
            P(9, 9) = avg(P(11, 11), P(7, 7), P(7, 11), P(11, 7));
            break;
          case 4: {
            // After this pass the odd offsets from 3 to 11 form a lattice 2 apart. Each entry
            // averages neighbours at distance 2 from the earlier passes.
            static const int kAt[8][2] = {{7, 5}, {5, 7}, {9, 7}, {7, 9}, {5, 3}, {9, 3}, {3, 5}, {3, 9}};
            for (const auto &a : kAt) {
              const int i = a[0], j = a[1];
              P(i, j) = avg(P(i - 2, j), P(i + 2, j), P(i, j - 2), P(i, j + 2));
            }
            break;
          }
          case 5:
            // Fills the middle of each lattice cell from its four diagonal neighbours; the last
            // pass then fills the pixels left between them.
            for (int j = 4; j <= 10; j += 2)
              for (int i = 4; i <= 10; i += 2) P(i, j) = avg(P(i - 1, j - 1), P(i + 1, j - 1), P(i - 1, j + 1), P(i + 1, j + 1));
            break;
          default:
            for (int j = 3; j <= 9; j += 2)
              for (int i = 4; i <= 10; i += 2) P(i, j) = avg(P(i - 1, j), P(i + 1, j), P(i, j - 1), P(i, j + 1));
            for (int j = 4; j <= 10; j += 2)
              for (int i = 3; i <= 9; i += 2) P(i, j) = avg(P(i - 1, j), P(i + 1, j), P(i, j - 1), P(i, j + 1));
            break;
        }
      }
}

void SuppressRinging(BYTE8 *plane, const BYTE8 *edges, const BYTE8 *classes, int width, int height, int stride,
                     int passes) {
  // Pixels are replaced in place in scan order, so a mean already includes the smoothed neighbours
  // above and to the left.
  for (int p = 0; p < passes; ++p)
    for (int y = 1; y < height - 1; ++y)
      for (int x = 1; x < width - 1; ++x) {
        if (classes[y * stride + x] != 255 || edges[y * stride + x] != 0) continue;
        int n = 0, s = 0;
        for (int j = -1; j <= 1; ++j)
          for (int i = -1; i <= 1; ++i) {
            const int at = (y + j) * stride + x + i;
            if (!edges[at]) ++n, s += plane[at];
          }
        // n is at least 1, because the centre pixel has just been found to be no edge.
        plane[y * stride + x] = BYTE8((s + n / 2) / n);
      }
}

void ShrinkPlane(BYTE8 *dst, const BYTE8 *src, int width, int height, int stride, int factor) {
  // The result is packed, with width / factor as its stride. Columns and rows left over after the
  // last full square are dropped.
  const int f = factor, w2 = width / f;
  for (int y = 0; y <= height - f; y += f)
    for (int x = 0; x <= width - f; x += f) {
      int sum = 0;
      for (int j = 0; j < f; ++j)
        for (int i = 0; i < f; ++i) sum += src[(y + j) * stride + x + i];
      dst[(y / f) * w2 + x / f] = BYTE8((sum + f * f / 2) / (f * f));
    }
}

int DenoisePlane(BYTE8 *plane, int width, int height, int stride, int *shiftX, int *shiftY, int blocking, int ringing) {
  int x0 = 0, y0 = 0;
  // A plane without a whole block would yield the origin (7, 7) from empty averages, so detection
  // is skipped for it.
  if ((*shiftX == -1 || *shiftY == -1) && width >= 8 && height >= 8) DetectBlockShift(plane, width, height, stride, &x0, &y0);
  *shiftX = x0, *shiftY = y0;
  return Repair(plane, width, height, stride, x0, y0, blocking, ringing, false);
}

int DenoiseHalfPlane(BYTE8 *plane, int width, int height, int stride, int shiftX, int shiftY, int blocking,
                     int ringing) {
  const int w2 = width / 2, h2 = height / 2;
  // Too small to halve counts as success and leaves the plane as it is.
  if (w2 < 1 || h2 < 1) return 1;
  BYTE8 *small = static_cast<BYTE8 *>(malloc(size_t(w2) * h2));
  if (!small) return 0;
  ShrinkPlane(small, plane, width, height, stride, 2);
  // The origin is halved with the plane: 5 becomes 2. The 8-pixel blocks examined here cover 16
  // pixels of the full plane.
  const int ok = Repair(small, w2, h2, w2, shiftX / 2, shiftY / 2, blocking, ringing, true);
  // The plane is written only after a successful repair, so a failure leaves it unchanged.
  if (ok) plugsupport::repair::ExpandBlocks(plane, small, w2, h2, stride, 2);
  free(small);
  return ok;
}

}  // namespace jpegclean
