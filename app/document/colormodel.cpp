// Integer colour-model conversions. Every division truncates; terms are divided one by one.
#include "pixelhelp.h"

namespace {

// S is the width of one sector, so hues lie in 0 .. 6S - 1. The channels must differ, since d
// divides. With S = 256, 255, 128, 0 gives gc = 127 and bc = 256, hence hue 129.
long long HueOf(long long r, long long g, long long b, long long mx, long long mn, long long S) {
  long long d = mx - mn;
  long long rc = (mx - r) * S / d, gc = (mx - g) * S / d, bc = (mx - b) * S / d;
  long long h;
  if (r == mx)
    h = bc - gc;
  else if (g == mx)
    h = rc - bc + 2 * S;
  else
    h = gc - rc + 4 * S;
  while (h < 0) h += 6 * S;
  return h;
}

int Max3(int a, int b, int c) { return a > b ? (a > c ? a : c) : (b > c ? b : c); }
int Min3(int a, int b, int c) { return a < b ? (a < c ? a : c) : (b < c ? b : c); }

long long Cap(long long v, long long top) { return v < 0 ? 0 : (v > top ? top : v); }

// One channel of the HSL inverse from its hue x (already in 0 .. 6S).
long long HslChannel(long long x, long long m1, long long m2, long long S) {
  // Over the six sectors a channel climbs from m1 to m2 in one, holds m2 for two, falls back in
  // one and rests at m1 for two.
  if (x < S) return m1 + (m2 - m1) * x / S;
  if (x < 3 * S) return m2;
  if (x < 4 * S) return m1 + (m2 - m1) * (4 * S - x) / S;
  return m1;
}

// The C++ remainder keeps the sign of x, hence the shift: with S = 256, -383 becomes 1153.
long long Wrap(long long x, long long S) {
  long long full = 6 * S;
  x %= full;
  if (x < 0) x += full;
  return x;
}

}  // namespace

// For 8-bit input a difference of 1 still gives s = 256 / 255 = 1, so testing s also keeps HueOf
// from dividing by zero.
void RgbToHsv(int r, int g, int b, int *h, int *s, int *v) {
  int mx = Max3(r, g, b), mn = Min3(r, g, b);
  *v = mx;
  *s = mx ? (mx - mn) * 256 / mx : 0;
  *h = *s ? static_cast<int>(HueOf(r, g, b, mx, mn, 256)) : 0;
}

void HsvToRgb(int h, int s, int v, int *r, int *g, int *b) {
  if (s == 0) {
    *r = *g = *b = v;
    return;
  }
  // 1536 is the same hue as 0; other hues outside the range leave the outputs unwritten.
  if (h == 1536) h = 0;
  if (h < 0 || h > 1536) return;
  int sector = h / 256, f = h % 256;
  int p = (256 - s) * v / 256;
  int q = (256 - f * s / 256) * v / 256;
  int t = (256 - (255 - f) * s / 256) * v / 256;
  switch (sector) {
    case 0: *r = v; *g = t; *b = p; break;
    case 1: *r = q; *g = v; *b = p; break;
    case 2: *r = p; *g = v; *b = t; break;
    case 3: *r = p; *g = q; *b = v; break;
    case 4: *r = t; *g = p; *b = v; break;
    default: *r = v; *g = p; *b = q; break;
  }
}

void RgbToHsl(int r, int g, int b, int *h, int *s, int *l) {
  int mx = Max3(r, g, b), mn = Min3(r, g, b);
  *l = (mx + mn + 1) / 2;
  if (mx == mn) {
    *s = 0;
    *h = 0;
    return;
  }
  // Past l = 128 the sum mx + mn is 257 to 510, so the second divisor stays positive.
  int d = mx - mn;
  *s = *l <= 128 ? d * 256 / (mx + mn) : d * 256 / (512 - mx - mn);
  *h = static_cast<int>(HueOf(r, g, b, mx, mn, 256));
}

void HslToRgbSat(int h, int s, int l, int *r, int *g, int *b) {
  long long L = l, Sv = s;
  long long m2 = L <= 128 ? L * (Sv + 256) / 256 : Sv + L - Sv * L / 256;
  if (s == 0) {
    *r = *g = *b = static_cast<int>(Cap(L, 255));
    return;
  }
  // For h = 129, s = 256, l = 128, m2 is 256 and m1 is 0: red reaches 256 and Cap makes it 255,
  // green is 129, blue 0.
  long long m1 = 2 * L - m2;
  *r = static_cast<int>(Cap(HslChannel(Wrap(h + 512LL, 256), m1, m2, 256), 255));
  *g = static_cast<int>(Cap(HslChannel(Wrap(h, 256), m1, m2, 256), 255));
  *b = static_cast<int>(Cap(HslChannel(Wrap(h - 512LL, 256), m1, m2, 256), 255));
}

// 65535, 0, 0 gives l = 32768 and takes the second formula: s = 65535 * 65536 / 65537 = 65534. The
// product needs 64 bits.
void RgbToHsl16(int r, int g, int b, int *h, int *s, int *l) {
  long long mx = Max3(r, g, b), mn = Min3(r, g, b);
  *l = static_cast<int>((mx + mn + 1) / 2);
  if (mx == mn) {
    *s = 0;
    *h = 0;
    return;
  }
  long long d = mx - mn;
  *s = static_cast<int>(*l < 32768 ? d * 65536 / (mx + mn) : d * 65536 / (131072 - mx - mn));
  *h = static_cast<int>(HueOf(r, g, b, mx, mn, 65536));
}

void HslToRgb16(int h, int s, int l, int *r, int *g, int *b) {
  long long L = l, Sv = s;
  long long m2 = L <= 32767 ? L * (Sv + 65536) / 65536 : Sv + L - Sv * L / 65536;
  if (s == 0) {
    *r = *g = *b = static_cast<int>(Cap(L, 65535));
    return;
  }
  long long m1 = 2 * L - m2;
  *r = static_cast<int>(Cap(HslChannel(Wrap(h + 131072LL, 65536), m1, m2, 65536), 65535));
  *g = static_cast<int>(Cap(HslChannel(Wrap(h, 65536), m1, m2, 65536), 65535));
  *b = static_cast<int>(Cap(HslChannel(Wrap(h - 131072LL, 65536), m1, m2, 65536), 65535));
}
