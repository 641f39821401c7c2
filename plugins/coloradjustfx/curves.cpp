// Curves: a 256-entry tone curve for the composite and each colour channel, its pixel
// routines (interpolated for 16-bit data) and the operations of the pane.
#include <psclamp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "coloradjust.h"

using plugsupport::Clamped;

// Keeps four 256-entry curves, composite first, and maps samples through the colour channel's
// curve and then the composite one. The row routines read the curves directly, so an edit needs no
// table build; 16-bit samples are interpolated between neighbouring entries. The editing functions
// rewrite one curve in place, from a packed line, a histogram or a picked point.
// PointCurvesAtChannel keeps the current pointers on the chosen channel and must run again after
// the channel, the pixel type or the histogram pointer changes.
void CurvesDefaults(AdjustColorData *d) {
  CurvesSection &c = d->curves;
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < 256; ++i) c.curves[k][i] = BYTE(i);
    // From the low byte up this reads 0, 0, 255, 255: input 0 gives 0 and input 255 gives 255, the
    // same identity as the curve above.
    c.words[k] = 0xFFFF0000u;
    c.styles[k] = 0;
  }
  c.currentStyle = 0;
  c.histDisplay = 0;
  PointCurvesAtChannel(d);
}

// Derives the current pointers from the channel number, so they point into this record even after
// settings were copied from another one. Grey pictures use the composite slot whatever the channel
// says.
void PointCurvesAtChannel(AdjustColorData *d) {
  CurvesSection &c = d->curves;
  const int ch = IsGreyType(d->pixelType) ? 0 : Clamped(d->channel, 0, 3);
  c.currentCurve = c.curves[ch];
  c.currentWord = &c.words[ch];
  c.currentHist = c.histogram ? c.histogram + 256 * ch : nullptr;
  c.currentStyle = Clamped(c.styles[ch], 0, 2);
}

namespace {

void CurvesGrey8(AdjustColorData *d, BYTE *row, int count) {
  const BYTE *c0 = d->curves.curves[0];
  for (int x = 0; x < count; ++x) row[x] = c0[row[x]];
}

void CurvesColour24(AdjustColorData *d, BYTE *row, int count) {
  const BYTE *c0 = d->curves.curves[0], *cr = d->curves.curves[1], *cg = d->curves.curves[2],
             *cb = d->curves.curves[3];
  for (int x = 0; x < count; ++x, row += 3) {
    row[0] = c0[cb[row[0]]];
    row[1] = c0[cg[row[1]]];
    row[2] = c0[cr[row[2]]];
  }
}

// The high byte picks an entry and the low byte blends toward the next. With an identity curve
// 0x8040 gives (128 * 191 + 129 * 64) * 256 / 255 = 32832, which is 0x8040 again. From 0xFF00 up
// the entry is its own neighbour, as c[256] does not exist.
inline int Curve16(const BYTE *c, int v) {
  const int h = v >> 8, l = v & 255, h1 = v < 0xFF00 ? h + 1 : h;
  return (c[h] * 256 * (255 - l) + c[h1] * 256 * l) / 255;
}

void CurvesGrey16(AdjustColorData *d, BYTE *row, int count) {
  const BYTE *c0 = d->curves.curves[0];
  WORD *p = reinterpret_cast<WORD *>(row);
  for (int x = 0; x < count; ++x) p[x] = WORD(Curve16(c0, p[x]));
}

inline WORD Colour16(const BYTE *cc, const BYTE *c0, int v) {
  const int h = v >> 8, l = v & 255, h1 = v < 0xFF00 ? h + 1 : h;
  const int s = cc[h] * 256 * (255 - l) + cc[h1] * 256 * l;
  // s is the channel result times 255, at most 255 * 65280. p is its whole level and q the
  // fraction in 1/256, so the composite curve is interpolated from the unrounded channel result.
  const int p = s / 65280, q = (s / 255) & 255, p1 = p < 255 ? p + 1 : p;
  return WORD((c0[p] * 256 * (255 - q) + c0[p1] * 256 * q) / 255);
}

void CurvesColour48(AdjustColorData *d, BYTE *row, int count) {
  const BYTE *c0 = d->curves.curves[0], *cr = d->curves.curves[1], *cg = d->curves.curves[2],
             *cb = d->curves.curves[3];
  WORD *p = reinterpret_cast<WORD *>(row);
  for (int x = 0; x < count; ++x, p += 3) {
    p[0] = Colour16(cb, c0, p[0]);
    p[1] = Colour16(cg, c0, p[1]);
    p[2] = Colour16(cr, c0, p[2]);
  }
}

inline BYTE Byte(long long v) { return BYTE(Clamped<long long>(v, 0, 255)); }

}  // namespace

AdjustRowProc CurvesRowProc(int type) {
  switch (type) {
    case 8: return CurvesGrey8;
    case 16: return CurvesColour24;
    case 32: return CurvesGrey16;
    case 64: return CurvesColour48;
    default: return nullptr;
  }
}

void BuildLinearCurve(DWORD word, BYTE *curve) {
  int x0 = word & 255, y0 = (word >> 8) & 255, x1 = (word >> 16) & 255, y1 = word >> 24;
  // Two equal ends at 0 or at 255 are moved one step apart, which leaves a line with some slope;
  // equal inputs in between become the step below and never reach the division.
  if (x0 == 0 && x1 == 0) x1 = 1;
  if (x0 == 255 && x1 == 255) x0 = 254;
  if (y0 == 0 && y1 == 0) y1 = 1;
  if (y0 == 255 && y1 == 255) y0 = 254;
  if (x0 == x1) {
    for (int i = 0; i < 256; ++i) curve[i] = BYTE(i < x0 ? 0 : y1);
    return;
  }
  // Multiplying before dividing keeps the precision: inputs 50 and 200 with outputs 0 and 255 give
  // 75 * 255 / 150 = 127 at 125. Byte holds the line to 0 and 255 beyond its ends.
  for (int i = 0; i < 256; ++i) curve[i] = Byte(y0 + (i * (y1 - y0) - x0 * (y1 - y0)) / (x1 - x0));
}

DWORD CurveToLinear(const BYTE *curve) {
  int x0 = 0, y0 = curve[0], x1 = 255, y1 = curve[255];
  if (y0 == 0 || y0 == 255) {
    int n = 0;
    while (n < 256 && curve[n] == y0) ++n;
    // The black input is the last entry of the flat run at the start: a curve that is 0 up to
    // entry 20 gives x0 = 20. The white end below mirrors this with the first entry of the closing
    // run.
    x0 = n - 1;
  }
  if (y1 == 0 || y1 == 255) {
    int n = 255;
    while (n >= 0 && curve[n] == y1) --n;
    x1 = n + 1;
  }
  if (curve[0] == 255 && curve[255] == 255) x0 = 0;
  if (curve[0] == 0 && curve[255] == 0) x1 = 255;
  // A falling curve is packed with its ends exchanged, output 0 first; BuildLinearCurve then
  // divides by a negative x1 - x0 and gets the falling line back.
  if (y0 == 255 && y1 == 0 && x0 < x1) return DWORD(x1) | 0u << 8 | DWORD(x0) << 16 | 255u << 24;
  return DWORD(x0) | DWORD(y0) << 8 | DWORD(x1) << 16 | DWORD(y1) << 24;
}

void SmoothCurve(BYTE *curve) {
  // The average needs the unsmoothed neighbours, and curve is overwritten as the loop goes.
  BYTE old[256];
  std::copy_n(curve, 256, old);
  const int a = old[0], e = old[255];
  for (int i = 1; i < 255; ++i) {
    int sum = 0;
    for (int j = i - 8; j <= i + 8; ++j) {
      const int jj = Clamped(j, 0, 255);
      // Averages the distance from the straight line between the two ends, not the value itself.
      // That distance is 0 at both ends, so the repeated end entries add nothing and a straight
      // curve stays straight.
      sum += old[jj] - (e - a) * jj / 255 - a;
    }
    curve[i] = Byte(a + i * (e - a) / 255 + sum / 17);
  }
}

void EqualizeCurve(BYTE *curve, const DWORD *hist) {
  uint64_t total = 0;
  for (int i = 0; i < 256; ++i) total += hist[i];
  if (!total) total = 1;
  uint64_t cum = 0;
  curve[0] = 0;
  for (int i = 1; i < 256; ++i) {
    // Entry i gets the share of samples darker than i: 250 of 1000 gives 250 * 256 / 1000 = 64.
    // The full share would give 256, hence the limit of 255. An empty histogram gives a curve of
    // zeros.
    cum += hist[i - 1];
    curve[i] = BYTE(std::min<uint64_t>(255, cum * 256 / total));
  }
  for (int i = 1; i < 256; ++i)
    if (curve[i] < curve[i - 1]) curve[i] = curve[i - 1];
}

void AutoCurve(BYTE *curve, const DWORD *hist) {
  uint64_t total = 0;
  for (int i = 0; i < 256; ++i) total += hist[i];
  // One percent of the samples is clipped at either end. Below 100 samples this is 0, nothing is
  // clipped and the ramp runs from 0 to 254.
  const uint64_t a = std::max<uint64_t>(total, 1) / 100;
  int i = 0, e = 254;
  if (a != 0) {
    uint64_t count = 0;
    while (i < 256 && count < a) {
      curve[i] = 0;
      count += hist[i++];
    }
    count = 0;
    int j = 255;
    while (j >= 0 && count < a) {
      curve[j] = 255;
      count += hist[j--];
    }
    e = std::min(j, 254);
  }
  if (i == e) {
    i = std::max(i, 253);
    e = i + 1;
  }
  // The ends cross when a few bins hold nearly everything. With all samples in bin 100, i is 101
  // and e is 99, and the loops above have already left 0 below 100 and 255 from there on.
  if (i > e) return;
  for (int j = i; j <= e && j < 256; ++j) curve[j] = Byte((j * 255 - i * 255) / (e - i));
}

namespace {

// Gives -1 when the whole curve has the value, whereas FirstNot gives 255; the callers adjust
// these results before use.
int LastNot(const BYTE *curve, int value) {
  for (int j = 255; j >= 0; --j)
    if (curve[j] != value) return j;
  return -1;
}

int FirstNot(const BYTE *curve, int value) {
  for (int j = 0; j < 256; ++j)
    if (curve[j] != value) return j;
  return 255;
}

}  // namespace

void SetBlackPoint(BYTE *curve, int k, int linear) {
  k = Clamped(k, 0, 255);
  int w = LastNot(curve, 255);
  if (k == 255) k = 254;
  // Keeps the white end at least one entry above k, so w - k cannot be 0 in the divisions below.
  if (k >= w) w = k + 1;
  if (linear) {
    for (int j = 0; j < 256; ++j) curve[j] = j < k ? 0 : j < w ? Byte((j * 255 - k * 255) / (w - k)) : 255;
    return;
  }
  const int a = curve[k];
  for (int j = 0; j < k; ++j) curve[j] = 0;
  // Lowers entry k to 0 and fades the shift out toward w: with a = 40, k = 20 and w = 220, entry
  // 120 is lowered by 20.
  for (int j = k; j < w; ++j) curve[j] = Byte(curve[j] - a + (a * j - a * k) / (w - k));
}

void SetWhitePoint(BYTE *curve, int k, int linear) {
  k = Clamped(k, 0, 255);
  int b = FirstNot(curve, 0);
  if (k == 0) k = 1;
  if (b >= k) b = k - 1;
  if (linear) {
    for (int j = 0; j < 256; ++j) curve[j] = j < b ? 0 : j <= k ? Byte((j * 255 - b * 255) / (k - b)) : 255;
    return;
  }
  const int a = 255 - curve[k];
  for (int j = k + 1; j < 256; ++j) curve[j] = 255;
  // The mirror of SetBlackPoint: entry k rises by a to 255, and the lift shrinks to 0 at b.
  for (int j = k; j >= b; --j) curve[j] = Byte(curve[j] + a - (k - j) * a / (k - b));
}

void SetGreyPoint(BYTE *curve, int k) {
  int b = std::min(FirstNot(curve, 0), 254);
  int w = LastNot(curve, 255);
  if (w == 0) w = 1;
  b = std::min(b, w - 1);
  // A point outside the open span leaves the curve as it is. Inside it the three x values differ,
  // so the equations have one solution.
  if (!(b < k && k < w)) return;
  // y = A + B x + C x^2 through (b, 0), (k, 128), (w, 255), by Cramer's rule
  const double xs[3] = {double(b), double(k), double(w)}, ys[3] = {0, 128, 255};
  auto det = [](const double m[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  };
  double m[3][3];
  for (int r = 0; r < 3; ++r) m[r][0] = 1, m[r][1] = xs[r], m[r][2] = xs[r] * xs[r];
  const double D = det(m);
  if (D == 0) return;
  double coef[3];
  for (int c = 0; c < 3; ++c) {
    double mc[3][3];
    for (int r = 0; r < 3; ++r)
      for (int q = 0; q < 3; ++q) mc[r][q] = q == c ? ys[r] : m[r][q];
    coef[c] = det(mc) / D;
  }
  // The parabola can overshoot: with b = 0, k = 64 and w = 255 it peaks near 260 around x = 223,
  // so Byte must clamp it. Entries at and beyond b and w are left alone.
  for (int x = b + 1; x < w; ++x) curve[x] = Byte((long long)std::trunc(coef[0] + x * (coef[1] + coef[2] * x)));
}
