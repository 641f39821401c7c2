// The blend functions: 64-bit products, division toward zero, results limited to 0..M.
#include "layerblend.h"

#include <windows.h>

#include "pixelhelp.h"

namespace {

// Computes the blended colour of one source pixel s over one destination pixel d, both packed as
// 16-bit words per channel with M as the largest value. The separable modes pass a small formula
// to PerChannel, while the hue, saturation, colour and luminosity modes go through HslMix, which
// needs all three channels at once. A caller picks the function by mode number through
// ChooseBlendCallback and can then call any mode with the same arguments; P matters to the
// dissolve, add and subtract modes.
typedef long long i64;

inline i64 Clamp(i64 v, i64 M) { return v < 0 ? 0 : (v > M ? M : v); }
inline i64 Abs(i64 v) { return v < 0 ? -v : v; }

// f gets the source value, then the destination value, then M, and may return a result out of
// range. The clamp must come before the shift, or a negative or too large result would spill into
// the words of the other channels.
template <class F>
inline uint64_t PerChannel(uint64_t s, uint64_t d, uint32_t M, F f) {
  uint64_t out = 0;
  for (int i = 0; i < 3; ++i)
    out |= uint64_t(Clamp(f(i64(PixelWord(s, i)), i64(PixelWord(d, i)), i64(M)), M)) << (16 * i);
  return out;
}

// Which pixel gives hue, saturation and lightness: bit set = source.
enum { FROM_H = 1, FROM_S = 2, FROM_L = 4 };

// Converts both pixels, takes each of the three components from the pixel named by `from`, and
// converts back. The two conversions must be of the same depth, so both are chosen by M above 255.
uint64_t HslMix(uint64_t s, uint64_t d, uint32_t M, int from) {
  int hs, ss, ls, hd, sd, ld, r, g, b;
  bool wide = M > 255;
  auto toHsl = wide ? RgbToHsl16 : RgbToHsl;
  toHsl(int(PixelWord(s, 0)), int(PixelWord(s, 1)), int(PixelWord(s, 2)), &hs, &ss, &ls);
  toHsl(int(PixelWord(d, 0)), int(PixelWord(d, 1)), int(PixelWord(d, 2)), &hd, &sd, &ld);
  int h = (from & FROM_H) ? hs : hd, sat = (from & FROM_S) ? ss : sd, l = (from & FROM_L) ? ls : ld;
  (wide ? HslToRgb16 : HslToRgbSat)(h, sat, l, &r, &g, &b);
  return PackPixel(uint32_t(Clamp(r, M)), uint32_t(Clamp(g, M)), uint32_t(Clamp(b, M)));
}

// The high half of P is a divisor in ten-thousandths, held to 1.0 to 2.0. A P of 0 therefore means
// no scaling, not a division by zero.
inline i64 ToneScale(uint32_t P) {
  i64 scale = i64(P >> 16);
  return scale < 10000 ? 10000 : (scale > 20000 ? 20000 : scale);
}
// The low half of P is signed: 0xFFFF is -1.
inline i64 ToneOffset(uint32_t P) { return i64(int16_t(P & 0xFFFF)); }

}  // namespace

uint64_t BlendNormal(uint64_t s, uint64_t, uint32_t, uint32_t M) {
  return PerChannel(s, 0, M, [](i64 a, i64, i64) { return a; });
}
uint64_t BlendDarken(uint64_t s, uint64_t d, uint32_t, uint32_t M) {
  return PerChannel(s, d, M, [](i64 a, i64 b, i64) { return a < b ? a : b; });
}
uint64_t BlendLighten(uint64_t s, uint64_t d, uint32_t, uint32_t M) {
  return PerChannel(s, d, M, [](i64 a, i64 b, i64) { return a > b ? a : b; });
}
uint64_t BlendHue(uint64_t s, uint64_t d, uint32_t, uint32_t M) { return HslMix(s, d, M, FROM_H); }
uint64_t BlendSaturation(uint64_t s, uint64_t d, uint32_t, uint32_t M) { return HslMix(s, d, M, FROM_S); }
uint64_t BlendColor(uint64_t s, uint64_t d, uint32_t, uint32_t M) { return HslMix(s, d, M, FROM_H | FROM_S); }
uint64_t BlendLuminosity(uint64_t s, uint64_t d, uint32_t, uint32_t M) { return HslMix(s, d, M, FROM_L); }
uint64_t BlendMultiply(uint64_t s, uint64_t d, uint32_t, uint32_t M) {
  return PerChannel(s, d, M, [](i64 a, i64 b, i64 m) { return a * b / m; });
}
// Multiplies the inverted values: 128 on 128 with M 255 gives 255 - 127 * 127 / 255 = 192.
uint64_t BlendScreen(uint64_t s, uint64_t d, uint32_t, uint32_t M) {
  return PerChannel(s, d, M, [](i64 a, i64 b, i64 m) { return m - (m - a) * (m - b) / m; });
}
uint64_t BlendDissolve(uint64_t s, uint64_t, uint32_t P, uint32_t M) {
  uint64_t out = BlendNormal(s, 0, 0, M);
  // The draw comes from the shared rand() state, so the outcome depends on the order of calls,
  // unlike DissolveDraw. A pixel that does not show keeps its colour and gets the marker added.
  if (!DissolveShows(uint32_t(rand()), P)) out |= BLEND_KEEP_MARKER;
  return out;
}
uint64_t BlendOverlay(uint64_t s, uint64_t d, uint32_t, uint32_t M) {
  return PerChannel(s, d, M, [](i64 a, i64 b, i64 m) {
    // L is the destination's weight: 0 at the middle, where the source shows alone, and about m at
    // the ends. With m 255 and b 255 it is 256, one above m, which the clamp absorbs.
    i64 h = m / 2, L = 2 * Abs(b - h);
    return (a * (m - L) + b * L) / m;
  });
}
uint64_t BlendHardLight(uint64_t s, uint64_t d, uint32_t, uint32_t M) {
  return PerChannel(s, d, M, [](i64 a, i64 b, i64 m) {
    i64 h = m / 2;
    // A source of h leaves the destination as it is; a source of 0 takes it to 0.
    return a > h ? b + (a - h) * (m - b) / h : b + (a - h) * b / h;
  });
}
uint64_t BlendSoftLight(uint64_t s, uint64_t d, uint32_t, uint32_t M) {
  return PerChannel(s, d, M, [](i64 a, i64 b, i64 m) {
    // For m 255 these are h 127, K 128, Q 63 and G 64. A source equal to K leaves the destination
    // unchanged, as the shift is multiplied by a - K.
    i64 h = m / 2, K = h + 1, Q = h / 2, G = Q + 1, T;
    if (a <= K)
      T = G - (h - b) * (h - b) * G / (K * K);
    else if (b < G)
      T = G + (b - Q) * (b - Q) * (b - Q) / (G * G);
    else
      T = G - b * b * G / ((G + K) * (G + K));
    return b + (a - K) * T / K;
  });
}
uint64_t BlendDifference(uint64_t s, uint64_t d, uint32_t, uint32_t M) {
  return PerChannel(s, d, M, [](i64 a, i64 b, i64) { return Abs(a - b); });
}
uint64_t BlendExclusion(uint64_t s, uint64_t d, uint32_t, uint32_t M) {
  return PerChannel(s, d, M, [](i64 a, i64 b, i64 m) {
    i64 h = m / 2;
    // A source of 0 keeps b. With m 255 and a 255, b 0 becomes 255, and b 255 becomes -2, which is
    // clamped to 0.
    return b + a * (h - b) / h;
  });
}
uint64_t BlendColorDodge(uint64_t s, uint64_t d, uint32_t, uint32_t M) {
  return PerChannel(s, d, M, [](i64 a, i64 b, i64 m) { return b + a * b / (m / 2); });
}
uint64_t BlendColorBurn(uint64_t s, uint64_t d, uint32_t, uint32_t M) {
  return PerChannel(s, d, M, [](i64 a, i64 b, i64 m) { return b - (m - a) * b / m; });
}
uint64_t BlendAdd(uint64_t s, uint64_t d, uint32_t P, uint32_t M) {
  i64 scale = ToneScale(P), off = ToneOffset(P);
  // With scale 20000 and no offset this is the average: 200 and 100 give 150. The offset is in
  // 8-bit units, so off * m / 255 stretches it to the depth: 10 becomes 2570 for M 65535.
  return PerChannel(s, d, M, [=](i64 a, i64 b, i64 m) { return (a + b) * 10000 / scale - off * m / 255; });
}
uint64_t BlendSubtract(uint64_t s, uint64_t d, uint32_t P, uint32_t M) {
  i64 scale = ToneScale(P), off = ToneOffset(P);
  return PerChannel(s, d, M, [=](i64 a, i64 b, i64 m) { return (b - a) * 10000 / scale - off * m / 255; });
}

BlendFunction ChooseBlendCallback(int mode) {
  // The position in the table is the mode number, so the order must follow the BLEND_ constants.
  // Numbers outside the table fall back to BlendNormal.
  static const BlendFunction table[BLEND_MODE_COUNT] = {
      BlendNormal,   BlendDarken,     BlendLighten,   BlendHue,        BlendSaturation,
      BlendColor,    BlendLuminosity, BlendMultiply,  BlendScreen,     BlendDissolve,
      BlendOverlay,  BlendHardLight,  BlendSoftLight, BlendDifference, BlendExclusion,
      BlendColorDodge, BlendColorBurn, BlendAdd,      BlendSubtract};
  return mode >= 0 && mode < BLEND_MODE_COUNT ? table[mode] : BlendNormal;
}

// The same position and layer id give the same draw, 0 to 32767, whatever the order or number of
// calls.
uint32_t DissolveDraw(int x, int y, uint64_t layerId) {
  // Mix position and id into a 32-bit state, then one step of the C runtime's generator.
  uint64_t k = (uint64_t(uint32_t(x)) << 32 | uint32_t(y)) ^ (layerId * 0x9E3779B97F4A7C15ull);
  // x sits in the upper 32 bits, which the cut to 32 bits below throws away; the shifts and the
  // product bring it down, so that pixels along a row differ.
  k ^= k >> 33;
  k *= 0xFF51AFD7ED558CCDull;
  k ^= k >> 33;
  uint32_t state = uint32_t(k) * 214013u + 2531011u;
  return (state >> 16) & 0x7FFF;
}
