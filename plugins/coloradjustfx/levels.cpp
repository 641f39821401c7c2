// Levels: input black and white, a midtone exponent and output levels for each channel,
// reduced to look-up tables (256 entries for 8-bit data, 2048 for 16-bit data).
#include <psclamp.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "coloradjust.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

using plugsupport::Clamped;

double ClampExponent(double x) {
  if (!(x >= 0.1)) return 0.1;  // also NaN
  return x > 9.9 ? 9.9 : x;
}

void ResetLevelsChannel(LevelsChannel *c) {
  c->inBlack = 0;
  c->inWhite = 255;
  c->outBlack = 0;
  c->outWhite = 255;
  c->exponent = 1.0;
  for (int i = 0; i < 256; ++i) c->table[i] = WORD(i);
  for (int i = 256; i < 2048; ++i) c->table[i] = 0;
}

void LevelsDefaults(AdjustColorData *d) {
  for (LevelsChannel &c : d->levels.ch) ResetLevelsChannel(&c);
  d->levels.current = &d->levels.ch[0];
}

void BuildLevelsTable(int type, AdjustColorData *d, int channel) {
  if (IsGreyType(type)) channel = 0;
  if (channel < 0 || channel > 3) return;
  LevelsChannel &c = d->levels.ch[channel];
  // values from scripts and the settings are held to the pane's ranges
  int B = Clamped(c.inBlack, 0, 255), W = Clamped(c.inWhite, 0, 255);
  int b = Clamped(c.outBlack, 0, 255), w = Clamped(c.outWhite, 0, 255);
  int M = 255, N = 256;
  if (Is16Type(type)) {
    B = B == 255 ? 2047 : B * 8;
    W = W == 255 ? 2047 : W * 8;
    b = b == 255 ? 65535 : b * 256;
    w = w == 255 ? 65535 : w * 256;
    M = 65535;
    N = 2048;
  }
  for (int i = 0; i <= B; ++i) c.table[i] = WORD(b);
  for (int i = W; i < N; ++i) c.table[i] = WORD(w);
  const double g = ClampExponent(c.exponent);
  if (B == M) B = M - 1;
  if (W == 0) W = 1;
  if (W < B) W = B + 1;
  double n = double(W - B);
  if (n == 0) n = 1.0;
  const double scale = std::abs(double(w - b)) / std::pow(n, g);
  for (int i = B; i < W && i < N; ++i) {
    double v = b <= w ? b + std::trunc(std::pow(double(i - B), g) * scale + 0.5)
                      : w + std::trunc(std::pow(n - (i - B), g) * scale + 0.5);
    c.table[i] = WORD(Clamped(v, 0.0, double(M)));
  }
}

namespace {

inline int Interp2048(const WORD *lut, int v) {
  const int i = v >> 5, f = v & 31;
  const int i1 = v >= 0xFFE0 ? i : i + 1;
  return (lut[i] * (31 - f) + lut[i1] * f) / 31;
}

void LevelsGrey8(AdjustColorData *d, BYTE *row, int count) {
  const WORD *t0 = d->levels.ch[0].table;
  for (int x = 0; x < count; ++x) row[x] = BYTE(t0[row[x]]);
}

#if defined(__x86_64__)
// 64 samples looked up in a table of 256 bytes held in four registers: the low seven bits of
// a sample pick from the first or the second pair, its top bit which pair.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i LvLookup256(const __m512i t[4], __m512i v) {
  const __m512i lo = _mm512_permutex2var_epi8(t[0], v, t[1]);
  const __m512i hi = _mm512_permutex2var_epi8(t[2], v, t[3]);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), lo, hi);
}

// The first pixels of a row through the folded tables, 64 pixels (three registers) a step;
// the pixels done. A register's samples are blue, green and red in turn, its first sample
// the channel k of the step's k-th register (64 bytes are one sample more than 21 pixels).
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int LvLevels24Permute(const BYTE *fb, const BYTE *fg,
                                                                              const BYTE *fr, BYTE *row, int count) {
  __m512i tb[4], tg[4], tr[4];
  for (int k = 0; k < 4; ++k) {
    tb[k] = _mm512_loadu_si512(fb + 64 * k);
    tg[k] = _mm512_loadu_si512(fg + 64 * k);
    tr[k] = _mm512_loadu_si512(fr + 64 * k);
  }
  __mmask64 green[3], red[3];
  for (int k = 0; k < 3; ++k) {
    green[k] = red[k] = 0;
    for (int j = 0; j < 64; ++j) {
      if ((k + j) % 3 == 1) green[k] |= __mmask64(1) << j;
      if ((k + j) % 3 == 2) red[k] |= __mmask64(1) << j;
    }
  }
  int x = 0;
  for (; x + 64 <= count; x += 64, row += 192)
    for (int k = 0; k < 3; ++k) {
      const __m512i v = _mm512_loadu_si512(row + 64 * k);
      __m512i o = LvLookup256(tb, v);
      o = _mm512_mask_blend_epi8(green[k], o, LvLookup256(tg, v));
      o = _mm512_mask_blend_epi8(red[k], o, LvLookup256(tr, v));
      _mm512_storeu_si512(row + 64 * k, o);
    }
  return x;
}
#endif

void LevelsColour24(AdjustColorData *d, BYTE *row, int count) {
  // each channel's table and the composite one folded into one table of bytes, so that a
  // sample takes one look-up instead of two in a row
  const WORD *t0 = d->levels.ch[0].table;
  const WORD *tb = d->levels.ch[3].table, *tg = d->levels.ch[2].table, *tr = d->levels.ch[1].table;
  BYTE fb[256], fg[256], fr[256];
  for (int i = 0; i < 256; ++i) {
    fb[i] = BYTE(t0[tb[i] & 255]);
    fg[i] = BYTE(t0[tg[i] & 255]);
    fr[i] = BYTE(t0[tr[i] & 255]);
  }
  int x = 0;
#if defined(__x86_64__)
  // with byte permutations over 64 bytes where the processor has them
  static const bool permute = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
  if (permute && count >= 64) {
    x = LvLevels24Permute(fb, fg, fr, row, count);
    row += 3 * size_t(x);
  }
#endif
  // four pixels at a time through a copy: the stores then cannot reach a later load, which
  // keeps the look-ups of the twelve samples apart
  for (; x + 4 <= count; x += 4, row += 12) {
    BYTE v[12];
    std::memcpy(v, row, 12);
    for (int k = 0; k < 12; k += 3) v[k] = fb[v[k]], v[k + 1] = fg[v[k + 1]], v[k + 2] = fr[v[k + 2]];
    std::memcpy(row, v, 12);
  }
  for (; x < count; ++x, row += 3) {
    row[0] = fb[row[0]];
    row[1] = fg[row[1]];
    row[2] = fr[row[2]];
  }
}

void LevelsGrey16(AdjustColorData *d, BYTE *row, int count) {
  const WORD *t0 = d->levels.ch[0].table;
  WORD *p = reinterpret_cast<WORD *>(row);
  for (int x = 0; x < count; ++x) p[x] = WORD(Interp2048(t0, p[x]));
}

inline WORD Colour16(const WORD *tc, const WORD *t0, int v) {
  const int i = v >> 5, f = v & 31;
  const int i1 = v >= 0xFFE0 ? i : i + 1;
  const int s = tc[i] * (31 - f) + tc[i1] * f;
  const int j = s / 992, h = (s / 31) & 31;
  const int j1 = j == 2047 ? j : j + 1;
  return WORD((t0[j] * (31 - h) + t0[j1] * h) / 31);
}

void LevelsColour48(AdjustColorData *d, BYTE *row, int count) {
  const WORD *t0 = d->levels.ch[0].table;
  const WORD *tb = d->levels.ch[3].table, *tg = d->levels.ch[2].table, *tr = d->levels.ch[1].table;
  WORD *p = reinterpret_cast<WORD *>(row);
  for (int x = 0; x < count; ++x, p += 3) {
    p[0] = Colour16(tb, t0, p[0]);
    p[1] = Colour16(tg, t0, p[1]);
    p[2] = Colour16(tr, t0, p[2]);
  }
}

}  // namespace

AdjustRowProc LevelsRowProc(int type) {
  switch (type) {
    case 8: return LevelsGrey8;
    case 16: return LevelsColour24;
    case 32: return LevelsGrey16;
    case 64: return LevelsColour48;
    default: return nullptr;
  }
}

void GammaText(double exponent, char *out, size_t size) {
  double v = Clamped(1.0 / ClampExponent(exponent), 0.1, 9.9) + 0.0055;
  int h = int(v * 100);
  std::snprintf(out, size, "%1d.%02d", h / 100, h % 100);
}

int GammaToTrackPos(double exponent) {
  const double x = ClampExponent(exponent);
  return 255 - int(255.0 / std::pow(2.0, 1.0 / x) + 0.55);
}

double TrackPosToExponent(int pos, int inBlack, int inWhite) {
  pos = Clamped(pos, 0, 255);
  double R = std::max(2, inWhite - inBlack);
  double dd = R * (255 - pos) / 255.0;
  if (dd < 0.1) dd = 0.1;
  if (dd == R) dd = R - 1;
  return ClampExponent(1.0 / std::log2(R / dd));
}
