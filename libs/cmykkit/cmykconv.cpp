// The separation model: a Neugebauer model of the three inks and their overprints in
// 12-bit fixed point (4095 stands for 1), black generation from two tables, and its
// inversion either directly or by a short Newton iteration.
#include <cstdlib>

#include "cmykint.h"

namespace {

// Converts pixels and rows between RGB and CMYK against a context that the conversions only read.
// Derive has to run first: it repairs the inks, fills the black tables and turns both into the
// 12-bit values that the per-pixel code uses. RgbToCmyk picks black, takes it out of the colour
// and solves for the three inks, while CmykToRgb evaluates the same density model forwards. The
// exported functions wrap these two and handle channel order, inversion and the reduction of
// 16-bit samples to 8 bits.
constexpr int kOne = 4095;

// Product of two 12-bit numbers.
inline int Mul12(int a, int b) { return (a * b + 2048) >> 12; }

inline int Clamp12(int v) { return v < 0 ? 0 : (v > kOne ? kOne : v); }

// Matrix applied to a vector.
void Apply(const INT m[3][3], const int v[3], int out[3]) {
  for (int r = 0; r < 3; r++) out[r] = (m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2] + 2048) >> 12;
}

// Coefficient indices.
enum { A_C, A_M, A_Y, A_CM, A_CY, A_MY, A_CMY };

// Non-linear part of the density of channel i at coverages v = (c, m, y).
inline int NonLinear(const CmykContext *ctx, int i, const int v[3]) {
  int cm = Mul12(v[0], v[1]), cy = Mul12(v[0], v[2]), my = Mul12(v[1], v[2]);
  int cmy = Mul12(v[0], my);
  return (ctx->coefficients[A_CM][i] * cm + ctx->coefficients[A_CY][i] * cy + ctx->coefficients[A_MY][i] * my -
          ctx->coefficients[A_CMY][i] * cmy + 2048) >>
         12;
}

// RGB (8-bit each) to CMYK (8-bit each).
void RgbToCmyk(const CmykContext *ctx, int R, int G, int B, BYTE out[4]) {
  // 255 becomes 4080, not 4095, so white leaves a density of 15 in t; with ideal inks the final
  // shift by 4 turns that into 0.
  int x[3] = {Clamp12(16 * R), Clamp12(16 * G), Clamp12(16 * B)};
  int K;
  if (ctx->blackFromMax) {
    int mx = R > G ? R : G;
    if (B > mx) mx = B;
    K = ctx->maxBlack12[mx];
  } else {
    int mn = R < G ? R : G;
    if (B < mn) mn = B;
    K = ctx->minBlack12[mn];
    int mxX = x[0] > x[1] ? x[0] : x[1];
    if (x[2] > mxX) mxX = x[2];
    // Keeps x no larger than kOne - K, so the division below cannot push a channel past kOne. With
    // a maximum of 200, x is 3200 and K is held to 895.
    if (K > kOne - mxX) K = kOne - mxX;
  }
  // Rounds K to the nearest multiple of 16, so 4072 and up counts as solid black and returns with
  // all four inks full. From here on K is at most 4071, which keeps the divisor below away from
  // zero.
  if (((K + 8) & ~15) >= 4080) {
    out[0] = out[1] = out[2] = out[3] = 255;
    return;
  }
  // Limits only the K used for scaling; the K written out stays as it is. The divisor is then at
  // least 1024, so dark pixels are magnified about four times at most.
  int Kr = (ctx->suppressNoise && K >= 3071) ? 3071 : K;
  if (Kr != kOne) {
    int div = kOne - Kr;
    // Undoes the factor (kOne - K) that CmykToRgb applies. For x = 1600 and K = 2048 this gives
    // 6553023 / 2047 = 3201.
    for (int i = 0; i < 3; i++) x[i] = (x[i] * kOne + div / 2) / div;
  }
  int t[3] = {kOne - x[0], kOne - x[1], kOne - x[2]};
  int y[3];
  if (ctx->nonIdealInks) {
    // Solves the linear part alone. When separationMethod is not 0 this is the answer, with the
    // overprint terms left out; otherwise it is the start of the iteration.
    Apply(ctx->inverseMatrix, t, y);
  } else {
    y[0] = t[0], y[1] = t[1], y[2] = t[2];
  }
  for (int &v : y) v = Clamp12(v);

  if (ctx->separationMethod == 0) {
    // Jacobian at the start value, inverted once.
    int c = y[0], m = y[1], yy = y[2];
    int cm = Mul12(c, m), cy = Mul12(c, yy), my = Mul12(m, yy);
    int J[3][3];
    for (int i = 0; i < 3; i++) {
      const int a_cm = ctx->coefficients[A_CM][i], a_cy = ctx->coefficients[A_CY][i];
      const int a_my = ctx->coefficients[A_MY][i], a_cmy = ctx->coefficients[A_CMY][i];
      // Partial derivatives of NonLinear by c, m and y. The linear matrix minus these is the slope
      // of the density at the start value.
      int d0 = (a_cm * m + a_cy * yy - a_cmy * my + 2048) >> 12;
      int d1 = (a_my * yy + a_cm * c - a_cmy * cy + 2048) >> 12;
      int d2 = (a_my * m + a_cy * c - a_cmy * cm + 2048) >> 12;
      J[i][0] = ctx->linearMatrix[i][0] - d0;
      J[i][1] = ctx->linearMatrix[i][1] - d1;
      J[i][2] = ctx->linearMatrix[i][2] - d2;
    }
    INT Jinv[3][3];
    cmyk::Invert(J, Jinv);
    // Every pass reuses Jinv from the start value, which saves an inversion per pass at the price
    // of slower convergence.
    for (int steps = 1;; steps++) {
      int L[3];
      if (ctx->nonIdealInks)
        Apply(ctx->linearMatrix, y, L);
      else
        L[0] = y[0], L[1] = y[1], L[2] = y[2];
      int r[3];
      for (int i = 0; i < 3; i++) r[i] = L[i] - NonLinear(ctx, i, y) - t[i];
      int dy[3];
      Apply(Jinv, r, dy);
      int change = 0;
      for (int i = 0; i < 3; i++) {
        int nv = Clamp12(y[i] - dy[i]);
        change += std::abs(nv - y[i]);
        y[i] = nv;
      }
      // Stops once the three inks together moved by 16 or less, one step of the 8-bit result, or
      // after five passes whether settled or not.
      if (change < 17 || steps >= 5) break;
    }
  }
  out[0] = (BYTE)(y[0] >> 4);
  out[1] = (BYTE)(y[1] >> 4);
  out[2] = (BYTE)(y[2] >> 4);
  out[3] = (BYTE)(K >> 4);
}

// CMYK (8-bit each) to RGB (8-bit each), the forward model.
void CmykToRgb(const CmykContext *ctx, int C, int M, int Y, int K, BYTE out[3]) {
  int v[3] = {16 * C, 16 * M, 16 * Y};
  int k = 16 * K;
  for (int i = 0; i < 3; i++) {
    int cm = Mul12(v[0], v[1]), cy = Mul12(v[0], v[2]), my = Mul12(v[1], v[2]), cmy = Mul12(v[0], my);
    const auto &a = ctx->coefficients;
    int dens = (a[A_C][i] * v[0] + a[A_M][i] * v[1] + a[A_Y][i] * v[2] - a[A_CM][i] * cm - a[A_CY][i] * cy -
                a[A_MY][i] * my + a[A_CMY][i] * cmy + 2048) >>
               12;
    // Bare paper gives (4095 * 4095 + 2048) >> 12 = 4094, still 255 after the shift. A density
    // above kOne makes the product negative, and the clamp brings it to 0.
    int ch = Clamp12(((kOne - k) * (kOne - dens) + 2048) >> 12);
    out[i] = (BYTE)(ch >> 4);
  }
}

inline BYTE Inv8(BYTE v, int invert) { return invert ? (BYTE)(255 - v) : v; }

}  // namespace

namespace cmyk {

// Fixed-point inverse of a 3 x 3 matrix of 12-bit numbers.
void Invert(const int m[3][3], INT out[3][3]) {
  int cof[3][3];
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) {
      int r0 = r == 0 ? 1 : 0, r1 = r == 2 ? 1 : 2;
      int c0 = c == 0 ? 1 : 0, c1 = c == 2 ? 1 : 2;
      int minor = m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0];
      cof[r][c] = ((r + c) & 1) ? -minor : minor;
    }
  }
  int det = 0;
  // Cofactors carry 24 fraction bits; rounding them to 12 first keeps the sum within 32 bits.
  for (int k = 0; k < 3; k++) det += ((cof[0][k] + 2048) >> 12) * m[0][k];
  if (det == 0) det = 4096;
  int d = (det + 2048) >> 12;
  if (d == 0) {
    // A nearly singular matrix: its rounded determinant gives no divisor. Take the
    // identity, as for ideal inks, rather than divide by zero.
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++) out[r][c] = r == c ? kOne : 0;
    return;
  }
  // Reads cof transposed, which gives the adjugate, and divides 24 fraction bits by 12. A diagonal
  // of 4095 has cofactor 16769025 and d = 4093, so the inverse holds 4097 there.
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) out[r][c] = (cof[c][r] + (d >> 1)) / d;
}

// Order matters: single inks are settled before the pairs that are checked against them, pairs
// before the three-ink overprint, and all inks before the black defaults and coefficients.
// Computed values replace the -1 marks, so a later call keeps them unless the marks are set again.
void Derive(CmykContext *ctx) {
  auto valid255 = [](const INT c[3]) {
    for (int i = 0; i < 3; i++)
      if (c[i] < 0 || c[i] > 255) return false;
    return true;
  };
  INT(*ink)[3] = ctx->inks;
  // Single inks: 0 in their own channel, 255 in the others.
  for (int n = 0; n < 3; n++) {
    if (ink[n][0] == -1 || !valid255(ink[n]))
      for (int i = 0; i < 3; i++) ink[n][i] = i == n ? 0 : 255;
  }
  // Two-ink overprints: C+M, C+Y, M+Y.
  static const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (int n = 0; n < 3; n++) {
    INT *xy = ink[3 + n];
    const INT *X = ink[pairs[n][0]], *Y = ink[pairs[n][1]];
    bool ok = xy[0] != -1 && valid255(xy);
    // An overprint may be no brighter than either ink, nor so dark that its coefficient turns
    // negative: at the limit, 4095 + 16 * -255 is 15. The product used instead meets both rules,
    // since (255 - X) * (255 - Y) is never negative.
    for (int i = 0; ok && i < 3; i++)
      if (xy[i] > X[i] || xy[i] > Y[i] || xy[i] - X[i] - Y[i] + 255 < 0) ok = false;
    if (!ok)
      for (int i = 0; i < 3; i++) xy[i] = X[i] * Y[i] / 255;
  }
  // Three-ink overprint.
  const INT *C = ink[0], *M = ink[1], *Y = ink[2], *CM = ink[3], *CY = ink[4], *MY = ink[5];
  INT *D = ink[6];
  auto darkOk = [&](const INT d[3]) {
    if (!valid255(d)) return false;
    for (int i = 0; i < 3; i++) {
      if (d[i] > C[i] || d[i] > M[i] || d[i] > Y[i] || d[i] > CM[i] || d[i] > CY[i] || d[i] > MY[i]) return false;
      if (CM[i] + CY[i] + MY[i] - C[i] - M[i] - Y[i] - d[i] + 255 < 0) return false;
    }
    return true;
  };
  if (D[0] == -1 || !darkOk(D)) {
    INT t[3];
    for (int i = 0; i < 3; i++) t[i] = (C[i] * M[i] / 255) * Y[i] / 255;
    // Falls back from the product of the three inks to one ink times the overprint of the other
    // two. The last candidate is taken untested; a negative coefficient is cut to 0 further down.
    if (!darkOk(t)) {
      for (int i = 0; i < 3; i++) t[i] = C[i] * MY[i] / 255;
      if (!darkOk(t)) {
        for (int i = 0; i < 3; i++) t[i] = M[i] * CY[i] / 255;
        if (!darkOk(t))
          for (int i = 0; i < 3; i++) t[i] = Y[i] * CM[i] / 255;
      }
    }
    for (int i = 0; i < 3; i++) D[i] = t[i];
  }

  // Black tables: computed defaults for unset entries.
  for (int i = 0; i < 256; i++)
    if (ctx->maxBlackTable[i] == -1) ctx->maxBlackTable[i] = 255 - ((255 - i) * i) / 1020 - i;
  // N is the brightest value left in a channel that an overprint should absorb. The computed min
  // table falls from 255 at 0 to 0 at N: with N = 51, entry 10 is 255 - 2550 / 51 = 205. The
  // default inks give N = 0, hence entries of 0 throughout.
  int N = 0;
  auto up = [&N](int v) {
    if (v > N) N = v;
  };
  up(MY[1]), up(MY[2]);  // red overprint (magenta+yellow): G and B
  up(CY[0]), up(CY[2]);  // green overprint (cyan+yellow): R and B
  up(CM[0]), up(CM[1]);  // blue overprint (cyan+magenta): R and G
  up(D[0]), up(D[1]), up(D[2]);
  for (int i = 0; i < 256; i++)
    if (ctx->minBlackTable[i] == -1) ctx->minBlackTable[i] = (N == 0 || i >= N) ? 0 : 255 - (255 * i) / N;
  // Entries read from a file outside 0..255 are held to that range in fixed point so the
  // conversion stays inside its arithmetic.
  auto to12 = [](int v) { return (v < 0 ? 0 : v > 255 ? 255 : v) * 16; };
  for (int i = 0; i < 256; i++) {
    ctx->maxBlack12[i] = to12(ctx->maxBlackTable[i]);
    ctx->minBlack12[i] = to12(ctx->minBlackTable[i]);
  }

  // Model coefficients per channel.
  for (int i = 0; i < 3; i++) {
    INT a[7];
    a[A_C] = 4095 - 16 * C[i];
    a[A_M] = 4095 - 16 * M[i];
    a[A_Y] = 4095 - 16 * Y[i];
    // Chosen so that full coverage reproduces the given overprint: a_c + a_m - a_cm comes to 4095
    // - 16 * CM. The triple term does the same for D.
    a[A_CM] = 4095 + 16 * (CM[i] - C[i] - M[i]);
    a[A_CY] = 4095 + 16 * (CY[i] - C[i] - Y[i]);
    a[A_MY] = 4095 + 16 * (MY[i] - M[i] - Y[i]);
    a[A_CMY] = 4095 + 16 * (CM[i] + CY[i] + MY[i] - C[i] - M[i] - Y[i] - D[i]);
    for (int k = 0; k < 7; k++) ctx->coefficients[k][i] = a[k] < 0 ? 0 : a[k];
  }
  bool ideal = true;
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) {
      ctx->linearMatrix[r][c] = ctx->coefficients[c][r];
      // True only for single inks of exactly 0 and 255: a 1 on the diagonal already lowers 4095 to
      // 4079, and 255 elsewhere leaves 15.
      if (r == c ? ctx->linearMatrix[r][c] < 4080 : ctx->linearMatrix[r][c] >= 16) ideal = false;
    }
  }
  if (ideal) {
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++) ctx->inverseMatrix[r][c] = r == c ? kOne : 0;
    ctx->nonIdealInks = 0;
  } else {
    int m[3][3];
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++) m[r][c] = ctx->linearMatrix[r][c];
    Invert(m, ctx->inverseMatrix);
    ctx->nonIdealInks = 1;
  }
}

}  // namespace cmyk

extern "C" {

BYTE *PixelRGB2CMYK(const BYTE *rgb, BYTE *cmyk, CmykContext *ctx) {
  if (ctx && rgb && cmyk) RgbToCmyk(ctx, rgb[0], rgb[1], rgb[2], cmyk);
  return cmyk;
}

BYTE *PixelCMYK2RGB(const BYTE *cmyk, BYTE *rgb, CmykContext *ctx) {
  if (ctx && rgb && cmyk) CmykToRgb(ctx, cmyk[0], cmyk[1], cmyk[2], cmyk[3], rgb);
  return rgb;
}

BYTE *PixelRGB2CMYK16bit(const WORD *rgb, BYTE *cmyk, CmykContext *ctx) {
  if (ctx && rgb && cmyk) RgbToCmyk(ctx, rgb[0] >> 8, rgb[1] >> 8, rgb[2] >> 8, cmyk);
  return cmyk;
}

BYTE *PixelCMYK2RGB16bit(const WORD *cmyk, BYTE *rgb, CmykContext *ctx) {
  if (ctx && rgb && cmyk) CmykToRgb(ctx, cmyk[0] >> 8, cmyk[1] >> 8, cmyk[2] >> 8, cmyk[3] >> 8, rgb);
  return rgb;
}

// Pixels are stored blue first, and each plane must have room for count bytes. Only ctx is checked
// for null.
void RowRGB2CMYK(const BYTE *bgr, BYTE *c, BYTE *m, BYTE *y, BYTE *k, int count, int invert, CmykContext *ctx) {
  if (!ctx) return;
  BYTE o[4];
  for (int i = 0; i < count; i++, bgr += 3) {
    RgbToCmyk(ctx, bgr[2], bgr[1], bgr[0], o);
    c[i] = Inv8(o[0], invert);
    m[i] = Inv8(o[1], invert);
    y[i] = Inv8(o[2], invert);
    k[i] = Inv8(o[3], invert);
  }
}

void RowCMYK2RGB(BYTE *bgr, const BYTE *c, const BYTE *m, const BYTE *y, const BYTE *k, int count, int invert,
                 CmykContext *ctx) {
  if (!ctx) return;
  BYTE o[3];
  for (int i = 0; i < count; i++, bgr += 3) {
    CmykToRgb(ctx, Inv8(c[i], invert), Inv8(m[i], invert), Inv8(y[i], invert), Inv8(k[i], invert), o);
    bgr[0] = o[2];
    bgr[1] = o[1];
    bgr[2] = o[0];
  }
}

// Converts each pixel in full and keeps one of C, M, Y, K, so fetching all four planes this way
// costs four conversions per pixel.
void RowRGB2CMYK_Ext(const BYTE *bgr, BYTE *plane, int channel, int count, int invert, CmykContext *ctx) {
  if (!ctx || channel < 0 || channel > 3) return;
  BYTE o[4];
  for (int i = 0; i < count; i++, bgr += 3) {
    RgbToCmyk(ctx, bgr[2], bgr[1], bgr[0], o);
    plane[i] = Inv8(o[channel], invert);
  }
}

void RowRGB2CMYK16bit(const WORD *bgr, WORD *c, WORD *m, WORD *y, WORD *k, int count, int invert,
                      CmykContext *ctx) {
  if (!ctx) return;
  BYTE o[4];
  // Only 8 bits are significant: 255 becomes 65280, or 255 when inverted. RowCMYK2RGB16bit
  // recovers the same byte in both cases.
  auto out16 = [invert](BYTE v) { return (WORD)(invert ? 65535 - (v << 8) : v << 8); };
  for (int i = 0; i < count; i++, bgr += 3) {
    RgbToCmyk(ctx, bgr[2] >> 8, bgr[1] >> 8, bgr[0] >> 8, o);
    c[i] = out16(o[0]);
    m[i] = out16(o[1]);
    y[i] = out16(o[2]);
    k[i] = out16(o[3]);
  }
}

void RowCMYK2RGB16bit(WORD *bgr, const WORD *c, const WORD *m, const WORD *y, const WORD *k, int count,
                      int invert, CmykContext *ctx) {
  if (!ctx) return;
  BYTE o[3];
  auto in8 = [invert](WORD v) { return invert ? 255 - (v >> 8) : v >> 8; };
  for (int i = 0; i < count; i++, bgr += 3) {
    CmykToRgb(ctx, in8(c[i]), in8(m[i]), in8(y[i]), in8(k[i]), o);
    bgr[0] = (WORD)(o[2] << 8);
    bgr[1] = (WORD)(o[1] << 8);
    bgr[2] = (WORD)(o[0] << 8);
  }
}

}  // extern "C"
