// The tool modules' recursive Gaussian over 8-bit buffers and the buffer <-> mask copies.
#include "psgauss.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace plugsupport {

namespace {

inline int Stride(int width) { return (width + 3) & ~3; }
inline bool Stopped(const volatile char *abort) { return abort && *abort; }

// Feed-forward weights of the forward (p) and backward (m) recursion, their feedback weights (d,
// da), and the feedback share of the samples repeated beyond each end (bc, ba).
struct Coefs {
  double p[5], m[5], d[5], da[5], bc[5], ba[5];
};

// One line of n samples at a step, in place: both recursions with the end samples repeated
// beyond the ends, their sum rounded to the nearest integer and clamped.
void FilterLine(const Coefs &c, BYTE *line, int n, int step, std::vector<double> &yp, std::vector<double> &ym,
                std::vector<int> &in) {
  // Gathers the samples side by side; the line itself is written only once both recursions are
  // done.
  for (int k = 0; k < n; ++k) in[size_t(k)] = line[size_t(k) * step];
  std::fill_n(yp.begin(), n, 0.0);
  std::fill_n(ym.begin(), n, 0.0);
  const int K = std::min(n - 1, 4);
  for (int i0 = 0; i0 < n; ++i0) {
    const int mm = n - 1 - i0;
    const int top = std::min(i0, 4);
    // At i = 0 the output being built is read as well, which is harmless because d[0] and da[0]
    // are 0. The backward pass runs in the same loop, from the last sample down.
    for (int i = 0; i <= top; ++i) {
      yp[size_t(i0)] += in[size_t(i0 - i)] * c.p[i] - yp[size_t(i0 - i)] * c.d[i];
      ym[size_t(mm)] += in[size_t(mm + i)] * c.m[i] - ym[size_t(mm + i)] * c.da[i];
    }
    // Near an end, the terms reaching outside take the end sample as input and, as earlier output,
    // the level the recursion settles at for a constant line. At i0 = 1 these are the terms 2 to
    // 4.
    if (i0 <= K)
      for (int i = i0 + 1; i <= 4; ++i) {
        yp[size_t(i0)] += (c.p[i] - c.bc[i]) * in[0];
        ym[size_t(mm)] += (c.m[i] - c.ba[i]) * in[size_t(n - 1)];
      }
  }
  for (int k = 0; k < n; ++k) {
    // Rounding waits for the sum, as the halves are not whole numbers, and the clamp catches
    // results outside a byte.
    const long v = std::lround(yp[size_t(k)] + ym[size_t(k)]);
    line[size_t(k) * step] = BYTE(std::clamp(v, 0L, 255L));
  }
}

bool GreyWA(ZkWA2000::WA *wa) { return wa && wa->GetType() == 8; }

}  // namespace

void ComputeGaussCoefficients(double p[5], double m[5], double d[5], double dAnti[5], double bc[5], double ba[5],
                              double sigma) {
  const double a0 = 1.6803, a1 = 3.735, c0 = -0.6803, c1 = -0.2598, b0 = 1.783, b1 = 1.723, w0 = 0.6318,
               w1 = 1.997;
  // The Gaussian is approximated by two damped oscillations: amplitudes scale with 1 / (sqrt(2 pi)
  // sigma), decay and frequency with 1 / sigma. Hence sigma must not be 0.
  const double s = std::sqrt(2 * 3.141592653589793) * sigma;
  const double A0 = a0 / s, A1 = a1 / s, C0 = c0 / s, C1 = c1 / s;
  const double B0 = b0 / sigma, B1 = b1 / sigma, W0 = w0 / sigma, W1 = w1 / sigma;
  const double cw0 = std::cos(W0), sw0 = std::sin(W0), cw1 = std::cos(W1), sw1 = std::sin(W1);
  p[0] = A0 + C0;
  p[1] = std::exp(-B1) * (C1 * sw1 - (2 * A0 + C0) * cw1) + std::exp(-B0) * (A1 * sw0 - (2 * C0 + A0) * cw0);
  p[2] = 2 * std::exp(-(B0 + B1)) * ((A0 + C0) * cw1 * cw0 - A1 * cw1 * sw0 - C1 * cw0 * sw1) +
         C0 * std::exp(-2 * B0) + A0 * std::exp(-2 * B1);
  p[3] = std::exp(-(B1 + 2 * B0)) * (C1 * sw1 - C0 * cw1) + std::exp(-(B0 + 2 * B1)) * (A1 * sw0 - A0 * cw0);
  p[4] = 0;
  d[0] = 0;
  d[1] = -2 * std::exp(-B1) * cw1 - 2 * std::exp(-B0) * cw0;
  d[2] = 4 * cw1 * cw0 * std::exp(-(B0 + B1)) + std::exp(-2 * B1) + std::exp(-2 * B0);
  d[3] = -2 * cw0 * std::exp(-(B0 + 2 * B1)) - 2 * cw1 * std::exp(-(B1 + 2 * B0));
  d[4] = std::exp(-2 * (B0 + B1));
  m[0] = 0;
  // Mirrors the forward response without its centre sample (m[0] is 0), which would otherwise
  // count twice in the sum of both passes.
  for (int i = 1; i < 5; ++i) m[i] = p[i] - d[i] * p[0];
  double sp = 0, sm = 0, sd = 0;
  for (int i = 0; i < 5; ++i) sp += p[i], sm += m[i], sd += d[i], dAnti[i] = d[i];
  // A constant input v settles at v * sp / (1 + sd), the 1 being the weight of the output itself;
  // times d[i] this is the feedback term beyond the end.
  for (int i = 0; i < 5; ++i) bc[i] = sp / (1 + sd) * d[i], ba[i] = sm / (1 + sd) * d[i];
}

bool RecursiveGaussBlur(const RECT &rect, BYTE *buffer, const volatile char *abort, int value) {
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (!buffer || Stopped(abort)) return false;
  if (w <= 0 || h <= 0) return true;
  Coefs c;
  // Chosen so that the Gaussian falls to 1/255 at radius |value / 10| + 1, which also keeps sigma
  // above 0. A value of 25 gives radius 3 and a sigma of about 0.90.
  const double sigma = (std::abs(value / 10) + 1) / std::sqrt(2 * std::log(255.0));
  ComputeGaussCoefficients(c.p, c.m, c.d, c.da, c.bc, c.ba, sigma);
  // Both passes share the scratch lines, so these must hold the longer side.
  const int stride = Stride(w), longest = std::max(w, h);
  std::vector<double> yp, ym;
  std::vector<int> in;
  try {
    yp.resize(size_t(longest)), ym.resize(size_t(longest)), in.resize(size_t(longest));
  } catch (...) {
    return false;
  }
  // Columns first, then rows over their result. A stop between lines returns false with the buffer
  // partly filtered.
  for (int x = 0; x < w; ++x) {
    if (Stopped(abort)) return false;
    FilterLine(c, buffer + x, h, stride, yp, ym, in);
  }
  for (int y = 0; y < h; ++y) {
    if (Stopped(abort)) return false;
    FilterLine(c, buffer + size_t(y) * stride, w, 1, yp, ym, in);
  }
  return true;
}

bool CopyBufferToMaskWA(const BYTE *buffer, const RECT &rect, ZkWA2000::WA *wa, const LVRECT &where,
                        const volatile char *abort) {
  if (!GreyWA(wa) || !buffer || Stopped(abort)) return false;
  const int stride = Stride(rect.right - rect.left);
  WAPIX px(wa, 1);
  for (int j = 0; j < wa->GetH(); ++j) {
    BYTE *row = px.GetAccessToRow(j);
    if (!row) return false;
    const int y = where.y + j;
    for (int i = 0; i < wa->GetW(); ++i) {
      const int x = where.x + i;
      const bool covered = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
      // Work-area pixels that the buffer's rectangle does not cover are cleared, not kept.
      row[i] = covered ? buffer[size_t(y - rect.top) * stride + (x - rect.left)] : 0;
    }
  }
  return true;
}

bool MaskWAToBuffer(BYTE *buffer, const RECT &rect, ZkWA2000::WA *wa, const LVRECT &where, POINT origin,
                    const volatile char *abort) {
  if (!GreyWA(wa) || !buffer || Stopped(abort)) return false;
  const int w = rect.right - rect.left, h = rect.bottom - rect.top, stride = Stride(w);
  WAPIX px(wa, 0);
  for (int j = 0; j < h; ++j) {
    BYTE *dst = buffer + size_t(j) * stride;
    // Clearing the whole row first, padding included, lets every uncovered pixel below simply be
    // skipped.
    memset(dst, 0, size_t(stride));
    const int y = rect.top + j;
    if (y < where.y || y >= where.y + where.height) continue;
    // origin is the work-area pixel that lies at where's top left corner: with where.y 10 and
    // origin.y 2, image row 12 reads work-area row 4.
    const BYTE *row = px.GetAccessToRow(origin.y + y - where.y);
    if (!row) continue;
    for (int i = 0; i < w; ++i) {
      const int x = rect.left + i;
      const int sx = origin.x + x - where.x;
      if (x >= where.x && x < where.x + where.width && sx >= 0 && sx < wa->GetW()) dst[i] = row[sx];
    }
  }
  return true;
}

}  // namespace plugsupport
