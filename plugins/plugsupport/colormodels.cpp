// The colour models of the split and combine tools.
#include "pscolormodels.h"

#include "pshsv.h"

namespace plugsupport::colormodels {

namespace {

// truncated toward zero, negative to 0, the top value or more to the top
template <class T>
T Store(double v, unsigned top) {
  // The limits are tested on the wide integer, before narrowing to T could wrap: with a top of
  // 255, 300.2 becomes 255.
  const long long t = static_cast<long long>(v);
  if (t < 0) return 0;
  if (t >= static_cast<long long>(top)) return T(top);
  return T(t);
}

// a centred chroma value rounded away from zero by a half
double Round(unsigned c, double k) {
  // k is the neutral chroma level. The result keeps its fraction: with k 128, 130 gives 2.5 and
  // 126 gives -2.5, while 128 gives exactly 0, so a grey gets no tint from the half step.
  const double v = double(c) - k;
  return v > 0 ? v + 0.5 : v < 0 ? v - 0.5 : 0.0;
}

// K lifts the signed chroma into the unsigned range, so greys sit at K. Pure red in 8 bits gives Y
// 76.2, Cb 128 - 43.0 = 84.98 and Cr 127.5 + 128 = 255.5, stored as 76, 84 and 255.
template <class T>
void ToYCbCr(unsigned R, unsigned G, unsigned B, double K, unsigned top, T *y, T *cb, T *cr) {
  const double r = R, g = G, b = B;
  *y = Store<T>((0.1145 * b + 0.2989 * r) + 0.5866 * g, top);
  *cb = Store<T>((0.5 * b - (0.3312 * g + 0.1687 * r)) + K, top);
  *cr = Store<T>(((0.5 * r - 0.4183 * g) - 0.0816 * b) + K, top);
}
template <class T>
void ToYIQ(unsigned R, unsigned G, unsigned B, double K, unsigned top, T *y, T *i, T *q) {
  const double r = R, g = G, b = B;
  *y = Store<T>((0.587 * g + 0.299 * r) + 0.114 * b, top);
  *i = Store<T>(((0.596 * r - 0.274 * g) - 0.322 * b) + K, top);
  *q = Store<T>(((0.211 * r - 0.522 * g) + 0.311 * b) + K, top);
}
// V spans more than the range can hold: pure red in 8 bits gives 156.8 + 128 = 284.8, held at 255.
// FromYUV then returns 221 for its red, so strong colours may not survive the round trip.
template <class T>
void ToYUV(unsigned R, unsigned G, unsigned B, double K, unsigned top, T *y, T *u, T *v) {
  const double r = R, g = G, b = B;
  *y = Store<T>((0.587 * g + 0.299 * r) + 0.114 * b, top);
  *u = Store<T>((0.436 * b - (0.289 * g + 0.147 * r)) + K, top);
  *v = Store<T>(((0.615 * r - 0.515 * g) - 0.1 * b) + K, top);
}
// The half added to Y and by Round makes up for the truncation in ToYCbCr. Its pure red (76, 84,
// 255) becomes y 76.5, cb -44.5 and cr 127.5, which gives 255.3, 0.8 and -2.3 and is stored as
// 255, 0, 0.
template <class T>
void FromYCbCr(unsigned Y, unsigned Cb, unsigned Cr, double K, unsigned top, T *r, T *g, T *b) {
  const double y = Y + 0.5, cb = Round(Cb, K), cr = Round(Cr, K);
  *r = Store<T>(1.4022 * cr + y, top);
  *g = Store<T>((y - 0.3456 * cb) - 0.7145 * cr, top);
  *b = Store<T>(1.771 * cb + y, top);
}
template <class T>
void FromYIQ(unsigned Y, unsigned I, unsigned Q, double K, unsigned top, T *r, T *g, T *b) {
  const double y = Y + 0.5, i = Round(I, K), q = Round(Q, K);
  *r = Store<T>((0.956 * i + 0.623 * q) + y, top);
  *g = Store<T>((y - 0.272 * i) - 0.648 * q, top);
  *b = Store<T>((y - 1.105 * i) + 1.705 * q, top);
}
template <class T>
void FromYUV(unsigned Y, unsigned U, unsigned V, double K, unsigned top, T *r, T *g, T *b) {
  const double y = Y + 0.5, u = Round(U, K), v = Round(V, K);
  *r = Store<T>(1.14 * v + y, top);
  *g = Store<T>((y - 0.396 * u) - 0.581 * v, top);
  *b = Store<T>(2.029 * u + y, top);
}

// HLS to the model: one (8-bit) or 65536 (16-bit) as `unit`
template <class T>
void ToHLS(unsigned R, unsigned G, unsigned B, unsigned unit, T *H, T *L, T *S) {
  const unsigned mx = R > G ? (R > B ? R : B) : (G > B ? G : B);
  const unsigned mn = R < G ? (R < B ? R : B) : (G < B ? G : B);
  const unsigned l = (mx + mn + 1) >> 1;
  *L = T(l);
  // Greys leave early, as d would be 0 and is a divisor below.
  if (mx == mn) {
    *H = 0, *S = 0;
    return;
  }
  const unsigned long long d = mx - mn;
  // div is the widest spread this lightness allows. It is above 0 because mx > mn and both are
  // below unit.
  const unsigned long long div = l > unit / 2 ? 2ull * unit - mx - mn : mx + mn;
  unsigned long long s = (unit * d) / div;
  // Full saturation comes out as unit itself, one more than T can hold. For (255, 128, 0) s is 256
  // x 255 / 255 = 256, stored as 255.
  if (s > unit - 1) s = unit - 1;
  *S = T(s);
  const long long rc = (unit * (unsigned long long)(mx - R)) / d;
  const long long gc = (unit * (unsigned long long)(mx - G)) / d;
  const long long bc = (unit * (unsigned long long)(mx - B)) / d;
  long long h;
  // h counts unit steps to a sixth of a turn, with red at 0, green at 2 units and blue at 4. For
  // (255, 128, 0) bc is 256 and gc 127, so h is 129 and the stored hue 129 / 6 = 21.
  if (R == mx) h = bc - gc;
  else if (G == mx) h = rc - bc + 2ll * unit;
  else h = gc - rc + 4ll * unit;
  // Only the red branch can go negative, for reds leaning to blue, and by no more than unit, so
  // one added turn is enough.
  const long long turn = 6ll * unit;
  while (h < 0) h += turn;
  *H = T(h / 6);
}

long long HueComponent(long long h, long long m1, long long m2, long long unit) {
  const long long turn = 6 * unit;
  // The quotient is rounded up, so a negative hue gets just enough whole turns: with unit 256,
  // -386 becomes 1150 and -1536 becomes 0.
  if (h < 0) h += turn * ((turn - 1 - h) / turn);
  else if (h >= turn) h %= turn;
  // The curve over one turn rises from m1 to m2 in the first sixth, stays at m2 for two sixths,
  // falls in the fourth and stays at m1 for the rest.
  if (h < unit) return m1 + ((m2 - m1) * h) / unit;
  if (h < 3 * unit) return m2;
  if (h < 4 * unit) return m1 + ((m2 - m1) * (4 * unit - h)) / unit;
  return m1;
}

template <class T>
void FromHLS(unsigned H, unsigned L, unsigned S, long long unit, T *r, T *g, T *b) {
  const long long l = L, s = S;
  // m1 and m2 are the lowest and highest channel values, placed evenly about L. In 8 bits hue 21,
  // L 128 and S 255 give m2 255 and m1 1, and the result (255, 126, 1) for an original of (255,
  // 128, 0).
  const long long m2 = l <= unit / 2 ? ((s + unit) * l) / unit : l - (l * s) / unit + s;
  const long long m1 = 2 * l - m2;
  if (S == 0) {
    const T v = T(l > unit - 1 ? unit - 1 : l);
    *r = *g = *b = v;
    return;
  }
  const long long h = 6ll * H;
  // m2 can reach unit: L and S of 255 give 255 - 254 + 255 = 256, which would wrap to 0 in a byte.
  auto cap = [&](long long v) { return T((unsigned long long)v >= (unsigned long long)unit ? unit - 1 : v); };
  *r = cap(HueComponent(h + 2 * unit, m1, m2, unit));
  *g = cap(HueComponent(h, m1, m2, unit));
  *b = cap(HueComponent(h - 2 * unit, m1, m2, unit));
}

}  // namespace

void RGBToHLS8(unsigned r, unsigned g, unsigned b, uint8_t *h, uint8_t *l, uint8_t *s) { ToHLS(r, g, b, 256, h, l, s); }
void RGBToHLS16(unsigned r, unsigned g, unsigned b, uint16_t *h, uint16_t *l, uint16_t *s) {
  ToHLS(r, g, b, 65536, h, l, s);
}
void RGBToYCbCr8(unsigned r, unsigned g, unsigned b, uint8_t *y, uint8_t *cb, uint8_t *cr) {
  ToYCbCr(r, g, b, 128, 255, y, cb, cr);
}
void RGBToYCbCr16(unsigned r, unsigned g, unsigned b, uint16_t *y, uint16_t *cb, uint16_t *cr) {
  ToYCbCr(r, g, b, 32768, 65535, y, cb, cr);
}
void RGBToYIQ8(unsigned r, unsigned g, unsigned b, uint8_t *y, uint8_t *i, uint8_t *q) { ToYIQ(r, g, b, 128, 255, y, i, q); }
void RGBToYIQ16(unsigned r, unsigned g, unsigned b, uint16_t *y, uint16_t *i, uint16_t *q) {
  ToYIQ(r, g, b, 32768, 65535, y, i, q);
}
void RGBToYUV8(unsigned r, unsigned g, unsigned b, uint8_t *y, uint8_t *u, uint8_t *v) { ToYUV(r, g, b, 128, 255, y, u, v); }
void RGBToYUV16(unsigned r, unsigned g, unsigned b, uint16_t *y, uint16_t *u, uint16_t *v) {
  ToYUV(r, g, b, 32768, 65535, y, u, v);
}
void RGBToHSV8(unsigned r, unsigned g, unsigned b, uint8_t *h, uint8_t *s, uint8_t *v) {
  int H, S, V;
  RgbToHsv240(int(r), int(g), int(b), &H, &S, &V);
  *h = uint8_t(H), *s = uint8_t(S), *v = uint8_t(V);
}
void RGBToHSV16(unsigned r, unsigned g, unsigned b, uint16_t *h, uint16_t *s, uint16_t *v) {
  int H, S, V;
  RgbToHsv61440(int(r), int(g), int(b), &H, &S, &V);
  *h = uint16_t(H), *s = uint16_t(S), *v = uint16_t(V);
}
void HSV8ToRGB(unsigned h, unsigned s, unsigned v, uint8_t *r, uint8_t *g, uint8_t *b) {
  int R, G, B;
  Hsv240ToRgb(int(h), int(s), int(v), &R, &G, &B);
  *r = uint8_t(R), *g = uint8_t(G), *b = uint8_t(B);
}
void HSV16ToRGB(unsigned H, unsigned S, unsigned V, uint16_t *r, uint16_t *g, uint16_t *b) {
  if (S == 0) {
    *r = *g = *b = uint16_t(V);
    return;
  }
  // A turn is 61440 steps, so one subtraction covers every 16-bit hue.
  if (H >= 61440) H -= 61440;
  // sec is the sixth of the turn and f the place inside it. V loses two bits here and the * 4
  // below restores the scale, so p, q and t are multiples of 4. H 5120 with S and V at 65535 gives
  // sec 0, p 0 and t 32768.
  const uint32_t sec = H / 10240, f = H % 10240, u = V >> 2;
  const uint16_t p = uint16_t((((65535u - S) * u) >> 16) * 4);
  const uint16_t q = uint16_t((((65535u - (S * f) / 10240) * u) >> 16) * 4);
  const uint16_t t = uint16_t((((65535u - ((10239u - f) * S) / 10240) * u) >> 16) * 4);
  const uint16_t v = uint16_t(V);
  // v is the highest channel and p the lowest; within a sector t rises with f and q falls.
  switch (sec) {
    case 0: *r = v, *g = t, *b = p; break;
    case 1: *r = q, *g = v, *b = p; break;
    case 2: *r = p, *g = v, *b = t; break;
    case 3: *r = p, *g = q, *b = v; break;
    case 4: *r = t, *g = p, *b = v; break;
    default: *r = v, *g = p, *b = q; break;
  }
}
void HLS8ToRGB(unsigned h, unsigned l, unsigned s, uint8_t *r, uint8_t *g, uint8_t *b) { FromHLS(h, l, s, 256, r, g, b); }
void HLS16ToRGB(unsigned h, unsigned l, unsigned s, uint16_t *r, uint16_t *g, uint16_t *b) {
  FromHLS(h, l, s, 65536, r, g, b);
}
void YCbCr8ToRGB(unsigned y, unsigned cb, unsigned cr, uint8_t *r, uint8_t *g, uint8_t *b) {
  FromYCbCr(y, cb, cr, 128, 255, r, g, b);
}
void YCbCr16ToRGB(unsigned y, unsigned cb, unsigned cr, uint16_t *r, uint16_t *g, uint16_t *b) {
  FromYCbCr(y, cb, cr, 32768, 65535, r, g, b);
}
void YIQ8ToRGB(unsigned y, unsigned i, unsigned q, uint8_t *r, uint8_t *g, uint8_t *b) { FromYIQ(y, i, q, 128, 255, r, g, b); }
void YIQ16ToRGB(unsigned y, unsigned i, unsigned q, uint16_t *r, uint16_t *g, uint16_t *b) {
  FromYIQ(y, i, q, 32768, 65535, r, g, b);
}
void YUV8ToRGB(unsigned y, unsigned u, unsigned v, uint8_t *r, uint8_t *g, uint8_t *b) { FromYUV(y, u, v, 128, 255, r, g, b); }
void YUV16ToRGB(unsigned y, unsigned u, unsigned v, uint16_t *r, uint16_t *g, uint16_t *b) {
  FromYUV(y, u, v, 32768, 65535, r, g, b);
}
// The hue here runs 1536 steps to a turn, six times finer than the byte hue of RGBToHLS8.
int HueToRGBComponent(int h, int m1, int m2) { return int(HueComponent(h, m1, m2, 256)); }
int HueToRGBComponent16(int h, int m1, int m2) { return int(HueComponent(h, m1, m2, 65536)); }

// An unknown model returns false and leaves o untouched. The channels are stored in the order the
// model's name lists them, and FromModel8 takes them back as a, b, c in that order.
bool ToModel8(int model, unsigned r, unsigned g, unsigned b, uint8_t o[3]) {
  switch (model) {
    case kModelRGB: o[0] = uint8_t(r), o[1] = uint8_t(g), o[2] = uint8_t(b); return true;
    case kModelHSV: RGBToHSV8(r, g, b, &o[0], &o[1], &o[2]); return true;
    case kModelCMY: o[0] = uint8_t(255 - r), o[1] = uint8_t(255 - g), o[2] = uint8_t(255 - b); return true;
    case kModelYCbCr: RGBToYCbCr8(r, g, b, &o[0], &o[1], &o[2]); return true;
    case kModelYIQ: RGBToYIQ8(r, g, b, &o[0], &o[1], &o[2]); return true;
    case kModelYUV: RGBToYUV8(r, g, b, &o[0], &o[1], &o[2]); return true;
    case kModelHLS: RGBToHLS8(r, g, b, &o[0], &o[1], &o[2]); return true;
  }
  return false;
}
bool ToModel16(int model, unsigned r, unsigned g, unsigned b, uint16_t o[3]) {
  switch (model) {
    case kModelRGB: o[0] = uint16_t(r), o[1] = uint16_t(g), o[2] = uint16_t(b); return true;
    case kModelHSV: RGBToHSV16(r, g, b, &o[0], &o[1], &o[2]); return true;
    case kModelCMY: o[0] = uint16_t(65535 - r), o[1] = uint16_t(65535 - g), o[2] = uint16_t(65535 - b); return true;
    case kModelYCbCr: RGBToYCbCr16(r, g, b, &o[0], &o[1], &o[2]); return true;
    case kModelYIQ: RGBToYIQ16(r, g, b, &o[0], &o[1], &o[2]); return true;
    case kModelYUV: RGBToYUV16(r, g, b, &o[0], &o[1], &o[2]); return true;
    case kModelHLS: RGBToHLS16(r, g, b, &o[0], &o[1], &o[2]); return true;
  }
  return false;
}
bool FromModel8(int model, unsigned a, unsigned b, unsigned c, uint8_t o[3]) {
  switch (model) {
    case kModelRGB: o[0] = uint8_t(a), o[1] = uint8_t(b), o[2] = uint8_t(c); return true;
    case kModelHSV: HSV8ToRGB(a, b, c, &o[0], &o[1], &o[2]); return true;
    case kModelCMY: o[0] = uint8_t(255 - a), o[1] = uint8_t(255 - b), o[2] = uint8_t(255 - c); return true;
    case kModelYCbCr: YCbCr8ToRGB(a, b, c, &o[0], &o[1], &o[2]); return true;
    case kModelYIQ: YIQ8ToRGB(a, b, c, &o[0], &o[1], &o[2]); return true;
    case kModelYUV: YUV8ToRGB(a, b, c, &o[0], &o[1], &o[2]); return true;
    case kModelHLS: HLS8ToRGB(a, b, c, &o[0], &o[1], &o[2]); return true;
  }
  return false;
}
bool FromModel16(int model, unsigned a, unsigned b, unsigned c, uint16_t o[3]) {
  switch (model) {
    case kModelRGB: o[0] = uint16_t(a), o[1] = uint16_t(b), o[2] = uint16_t(c); return true;
    case kModelHSV: HSV16ToRGB(a, b, c, &o[0], &o[1], &o[2]); return true;
    case kModelCMY: o[0] = uint16_t(65535 - a), o[1] = uint16_t(65535 - b), o[2] = uint16_t(65535 - c); return true;
    case kModelYCbCr: YCbCr16ToRGB(a, b, c, &o[0], &o[1], &o[2]); return true;
    case kModelYIQ: YIQ16ToRGB(a, b, c, &o[0], &o[1], &o[2]); return true;
    case kModelYUV: YUV16ToRGB(a, b, c, &o[0], &o[1], &o[2]); return true;
    case kModelHLS: HLS16ToRGB(a, b, c, &o[0], &o[1], &o[2]); return true;
  }
  return false;
}

}  // namespace plugsupport::colormodels
