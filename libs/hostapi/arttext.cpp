// Art text envelopes: the mask of a text fragment bent into one of 35 shapes (arcs, bands
// of two curves, tapers, rotations, turns). Every envelope maps each pixel of its output
// rectangle back to a source point of the text mask (image coordinates, rows upward).
#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <vector>

#include "hostint.h"
#include <hostsel.h>

using ZkWA2000::WA;

namespace {

constexpr double kPi = 3.14159;
// kept in 64 bits: a narrow, tall text makes the band coefficients large
inline long long F(double x) { return (long long)(x * 2048 + 0.5); }
// Rounds a value with 11 fractional bits to a whole number, halves upward: 3 * F(0.5) is 3072,
// which gives 2. Applied to the product of two such values, it removes one of the two scales.
inline int R(long long v) { return int((v + 1024) >> 11); }
// As a packed value this reads as column 0xFFFF, which Render treats as no source pixel, so usable
// columns must stay below 65535.
constexpr DWORD kOutside = 0xFFFF;
inline DWORD Pack(int col, int row) { return DWORD(col & 0xFFFF) | DWORD(row & 0xFFFF) << 16; }

// Bends the text into a ring section around the origin. S and E are the angles, in tenths of a
// degree, where the text starts and ends, p is the inner radius and t the ring's thickness.
struct ArcEnvelope : TextEnvelope {
  int kind, p = 0, S = 0, E = 0, t = 1, minx = 0, maxx = 0, miny = 0, maxy = 0;
  explicit ArcEnvelope(int k) : kind(k) {}
  void ArcParameters(int w, int h) {
    int D;
    // Kinds 2, 8 and 14 get a ring half as thick again, which stretches the letters radially. The
    // minimum of 1 keeps the division by t in Map valid.
    int thick = (kind == 2 || kind == 8 || kind == 14) ? std::max(h * 3 / 2, 1) : std::max(h, 1);
    if (kind == 1 || kind == 2) S = 1800, E = 0, D = 1800;
    else if (kind == 7 || kind == 8) S = 0, E = -1800, D = S + 1800;
    else S = 1800, E = -1800, D = S + 1800;
    // The radius makes the text's width fill the arc D, but is at least twice the height. For kind
    // 1 with w 100 and h 40, the width alone gives 31, so p becomes 80.
    p = std::max(2 * h, int(w * 1800.0 / (D * kPi)));
    t = thick;
    // Angle the width really takes up at radius p. With w 100 and p 80 it is 717, so E rises from
    // 0 to 1083 and short text covers only part of the arc.
    int span = int(w * 3600LL / std::max(1, int(2 * p * kPi)));
    if (kind == 7 || kind == 8) S = std::min(S, span + E);
    else E = std::max(E, S - span);
  }
  int Prepare(const LVRECT &src) override {
    TextEnvelope::Prepare(src);
    ArcParameters(w, h);
    double s = S * kPi / 1800, e = E * kPi / 1800;
    minx = miny = INT_MAX, maxx = maxy = INT_MIN;
    // The box is built from the end points on both radii. An arc can bulge past its end points
    // where it crosses an axis, so the crossings at 900, 0 and -900 are added. The one at 1800
    // needs no test, because S or E always lies there.
    for (int r : {p + t, p}) {
      minx = std::min({minx, int(r * std::cos(s)), int(r * std::cos(e))});
      maxx = std::max({maxx, int(r * std::cos(s)), int(r * std::cos(e))});
      miny = std::min({miny, int(r * std::sin(s)), int(r * std::sin(e))});
      maxy = std::max({maxy, int(r * std::sin(s)), int(r * std::sin(e))});
      if (!(E > 900 || S < 900)) maxy = std::max(maxy, r);
      if (!(E > 0 || S < 0)) maxx = std::max(maxx, r);
      if (!(E >= -899 || S < -900)) miny = std::min(miny, -r);
    }
    // Three spare pixels absorb the truncation above. Map adds minx and miny back, so this must
    // happen before either is used.
    minx -= 3, miny -= 3, maxx += 3, maxy += 3;
    return 0;
  }
  LVRECT OutputRect(const LVRECT &src) override { return {src.x, src.y, maxx - minx, maxy - miny}; }
  DWORD Map(int row, int col) override {
    int x = col + minx, y = row + miny;
    if (!x && !y) return kOutside;
    int a = int(std::atan2(double(y), double(x)) * 1800 / kPi);
    if (S == E) return kOutside;
    // The angle gives the column and the distance beyond p gives the row. With w 100, S 1800 and E
    // 1083, an angle of 1441 lands on column 50.
    int sc = int((long long)w * (S - a) / (S - E));
    int sr = int((long long)h * (int(std::sqrt(double(x) * x + double(y) * y)) - p) / t);
    if (sc < 0 || sc >= w || sr < 0 || sr >= h) return kOutside;
    // These kinds use the lower half circle, where angle and radius both run against the text.
    // Flipping both makes it read left to right with its feet on the outer rim.
    if (kind == 7 || kind == 8) sr = h - 1 - sr, sc = w - 1 - sc;
    return Pack(sc, sr);
  }
};

// Keeps two curves with one row per column and stretches the source column between them. top
// belongs to source row 0 and bottom to row h, so with rows counted upward top is normally the
// smaller number.
struct BandEnvelope : TextEnvelope {
  int kind;
  std::vector<int> top, bottom;
  explicit BandEnvelope(int k) : kind(k) {}
  int Prepare(const LVRECT &src) override {
    TextEnvelope::Prepare(src);
    try {
      top.assign(size_t(std::max(w, 0)), 0);
      bottom.assign(size_t(std::max(w, 0)), 0);
    } catch (...) {
      return LVE_MEMORY;
    }
    // One full sine wave of amplitude h / 6 shifts a band two thirds of h high; kind 33 starts in
    // the opposite direction.
    if (kind == 27 || kind == 33) {
      double dir = kind == 27 ? 1 : -1;
      for (int i = 0; i < w; i++) {
        double sn = std::sin(i * 6.2832 / w) * (h * dir) / 6;
        top[size_t(i)] = int(sn + h / 6.0 + 0.5);
        bottom[size_t(i)] = int(sn + 5.0 * h / 6 + 0.5);
      }
      return 0;
    }
    const int n = std::max(w, 1);
    // Q is the curvature of a parabola that is zero at both ends and h / 3 deep in the middle,
    // held with 22 fractional bits. For h 60 and n 100 it is 33546.
    const long long Q = F(double(F((4 * h + 1) / 3) / n)) / n, Q2 = F(double(F(h / 2) / n)) / n;
    long long K1 = 0, K2 = 0, K3 = 0, K4 = 0, K5 = 0, K6 = 0;
    // The curves are K1 * i * i + K2 * i + K3 for top, and K4 to K6 likewise for bottom. K1 and K4
    // carry 22 fractional bits, K2 and K5 carry 11, and K3 and K6 are whole rows. Coefficients a
    // case leaves out stay 0, which gives a flat edge.
    switch (kind) {
      // The factor 0.33 puts the bottom curve's turning point a third of the way along; kind 9
      // uses 0.67 for two thirds.
      case 3: K1 = Q, K2 = -R(Q * n), K3 = h / 3, K4 = F(double(Q2)) / (F(0) - 2 * F(0.33)), K5 = -R(R(K4 * n) * F(0.33) * 2LL), K6 = h / 2; break;
      // A bulge: the band runs from h / 3 to about 2h / 3 at the ends and from 0 to h in the
      // middle.
      case 4: K1 = Q, K2 = -R(Q * n), K3 = h / 3, K4 = -Q, K5 = R(Q * n), K6 = h - h / 3; break;
      case 9: K1 = Q, K2 = -R(Q * n), K3 = h / 3, K4 = -(F(double(Q2)) / (F(0) - 2 * F(0.67))), K5 = -R(R(K4 * n) * F(0.67) * 2LL), K6 = h; break;
      case 10: K1 = -Q, K2 = -R(-Q * (long long)n), K3 = 0, K4 = Q, K5 = R(-Q * (long long)n), K6 = h; break;
      case 16: K1 = Q, K2 = -R(Q * n), K3 = h / 3, K6 = h; break;
      case 22: K1 = -Q, K2 = -R(-Q * (long long)n), K6 = h; break;
      case 28: K4 = -Q, K5 = -R(-Q * (long long)n), K6 = h - h / 3; break;
      case 34: K4 = Q, K5 = -R(Q * n), K6 = h; break;
    }
    for (int i = 0; i < w; i++) {
      // Each R drops 11 bits, so the order of the steps is tied to the scales. With h 60, n 100
      // and kind 4, column 50 gives 819 - 1638 = -819, then -20, and K3 of 20 brings it to row 0.
      top[size_t(i)] = int(R(i * (R(i * K1) + K2)) + K3);
      bottom[size_t(i)] = int(R(i * (R(i * K4) + K5)) + K6);
    }
    return 0;
  }
  LVRECT OutputRect(const LVRECT &src) override { return src; }
  DWORD Map(int row, int col) override {
    if (col < 0 || col >= w) return kOutside;
    int T = top[size_t(col)], B = bottom[size_t(col)];
    if (T == B) return kOutside;
    // With top 10, bottom 50 and h 60, output row 30 reads source row 30, while row 10 reads
    // source row 0.
    int sr = int((long long)(T - row) * h / (T - B));
    if (sr < 0 || sr >= h) return kOutside;
    return Pack(col, sr);
  }
};

// Turns the text about the corner (x0, y0 + h). The angle is in tenths of a degree, and S and C
// are its sine and cosine with 11 fractional bits.
struct RotateEnvelope : TextEnvelope {
  int S, C, x0 = 0, y0 = 0, minx = 0, miny = 0, maxx = 0, maxy = 0;
  explicit RotateEnvelope(int angle) : S(F(std::sin(angle * kPi / 1800))), C(F(std::cos(angle * kPi / 1800))) {}
  int Prepare(const LVRECT &src) override {
    TextEnvelope::Prepare(src);
    x0 = src.x, y0 = src.y;
    int px = x0, py = y0 + h;
    int ax = R((long long)w * C), ay = R((long long)w * S), bx = R((long long)h * S), by = -R((long long)h * C);
    // The turned corners of the source rectangle; their extremes give the output box, which
    // OutputRect and Map must both widen by the same 3 pixels.
    int xs[4] = {px, px + ax, px + bx, px + ax + bx}, ys[4] = {py, py + ay, py + by, py + ay + by};
    minx = *std::min_element(xs, xs + 4), maxx = *std::max_element(xs, xs + 4);
    miny = *std::min_element(ys, ys + 4), maxy = *std::max_element(ys, ys + 4);
    return 0;
  }
  LVRECT OutputRect(const LVRECT &) override { return {minx - 3, miny - 3, maxx - minx + 6, maxy - miny + 6}; }
  DWORD Map(int row, int col) override {
    // output rows and columns count from the widened box's corner
    long long X = col + (minx - 3) - x0, Y = row + (miny - 3) - (y0 + h);
    // The inverse rotation, from output back to source. At 300, S is 1024 and C is 1774, so an
    // offset of (87, 40) from the pivot reads column 95, row h - 9.
    int sc = R(X * C + Y * S), sr = R(-X * S + Y * C) + h;
    if (sc < 0 || sc >= w || sr < 0 || sr >= h) return kOutside;
    return Pack(sc, sr);
  }
};

// Scales the text across its middle line, from factor A at the start to Bf at the far end, while
// Cf shifts the far end sideways by that share of the size. vertical selects whether the factor
// changes with the row or with the column.
struct TaperEnvelope : TextEnvelope {
  bool vertical;
  double A, Bf, Cf;
  int first = 0, last = 0, offset = 0, hc = 0, dBA = 0, wa = 0, x0 = 0, y0 = 0;
  TaperEnvelope(bool v, double a, double b, double c) : vertical(v), A(a), Bf(b), Cf(c) {}
  int Prepare(const LVRECT &src) override {
    TextEnvelope::Prepare(src);
    x0 = src.x, y0 = src.y;
    int size = vertical ? w : h, other = vertical ? h : w;
    long long d = size / 2;
    // e is half the size at the start; f and g are the far end's reach to either side of the
    // middle line, including the shift.
    int e = R(d * F(A)), f = R(d * F(Bf) - (long long)size * F(Cf)), g = R(d * F(Bf) + (long long)size * F(Cf));
    if (vertical) {
      int l = x0 + int(d);
      first = std::min(l - e, l - f) - 3;
      last = std::max(l + e, l + g) + 3;
      offset = l - first;
    } else {
      int l = y0 + int(d);
      // Unlike the vertical case, which stays centred on the source, this puts the middle line at
      // y0 + e, so the start's lower edge remains at y0 apart from rounding.
      first = int(d) + e + std::min(l - e, l - f) - h - 3;
      last = int(d) + e + std::max(l + e, l + g) - h + 3;
      offset = y0 + e - first;
    }
    hc = R((long long)size * F(Cf));
    dBA = F(Bf) - F(A);
    wa = R((long long)other * F(A));
    return 0;
  }
  LVRECT OutputRect(const LVRECT &) override {
    return vertical ? LVRECT{first, y0, last - first, h} : LVRECT{x0, first, w, last - first};
  }
  DWORD Map(int row, int col) override {
    if (!vertical) {
      // q is w times the scale at this column. For factors 1 to 0.5 and w 200, column 100 gives
      // 150, so the text there is three quarters of its height.
      int q = R((long long)col * dBA) + wa;
      if (!q) return kOutside;
      // Removes the sideways shift for this column, undoes the scale and counts from the middle
      // row. q must not be 0 here, hence the test above.
      int sr = int(((long long)w * (row - offset) - (long long)col * hc) / q + h / 2);
      if (sr < 0 || sr >= h || col < 0 || col >= w) return kOutside;
      return Pack(col, sr);
    }
    int q = R((long long)row * dBA) + wa;
    if (!q) return kOutside;
    int sc = int(((long long)h * (col - offset) - (long long)row * hc) / q + w / 2);
    if (sc < 0 || sc >= w || row < 0 || row >= h) return kOutside;
    return Pack(sc, row);
  }
};

struct TurnEnvelope : TextEnvelope {
  int kind, x0 = 0, y0 = 0;
  explicit TurnEnvelope(int k) : kind(k) {}
  int Prepare(const LVRECT &src) override {
    TextEnvelope::Prepare(src);
    x0 = src.x, y0 = src.y;
    return 0;
  }
  LVRECT OutputRect(const LVRECT &) override {
    // Kind 25 makes a square of side w whose upper edge stays at y0 + h; the quarter turns below
    // swap width and height.
    if (kind == 25) return {x0, y0 + h - w, w, w};
    if (kind == 30) return {x0, y0 + h, h, w};
    return {x0 - h, y0 + h - w, h, w};
  }
  DWORD Map(int row, int col) override {
    int sc, sr;
    if (kind == 25) {
      if (w <= 0) return kOutside;
      int q = w / 4, m = (3 * w + 3) / 4;
      if (col >= q && col < m) {
        sc = col, sr = row * h / w;
      } else {
        // Outside the middle half the corners are cut off to form an octagon. With w 100, column
        // 10 gives b 10 and f 15, so its text fills rows 15 to 85, and den is that height of 70.
        int b = col < q ? col : w - col;
        int f = q - b;
        if (row < f || row > m + b) return kOutside;
        int den = w / 2 + 2 * b;
        if (!den) return kOutside;
        sc = col, sr = (row - f) * h / den;
      }
    } else if (kind == 30) {
      // Reads upward: output row 0 holds the text's first column. The other quarter turn reads
      // downward.
      sc = row, sr = h - 1 - col;
    } else {
      sc = w - 1 - row, sr = col;
    }
    if (sc < 0 || sc >= w || sr < 0 || sr >= h) return kOutside;
    return Pack(sc, sr);
  }
};

}  // namespace

// Sets the source size that Map and Render check against, so overriding versions call it first.
int TextEnvelope::Prepare(const LVRECT &src) {
  w = src.width, h = src.height;
  return 0;
}

int TextEnvelope::Render(WA *src, WA *out, int width, int height) {
  WAPIX *in = NewWAPIX(src, 0), *o = NewWAPIX(out, 1);
  int result = 0;
  if (!in || !o) result = LVE_MEMORY;
  for (int row = height - 1; row >= 0 && !result; row--) {
    BYTE *d = GetWAPIXRow(row, o);
    if (!d) {
      result = LVE_MEMORY;
      break;
    }
    for (int col = 0; col < width; col++) {
      DWORD pt = Map(row, col);
      int sc = int(pt & 0xFFFF), sr = int(pt >> 16);
      BYTE v = 0;
      // Pixels without a source stay 0. The size checks protect the row read whatever an
      // envelope's Map returns.
      if (sc != 0xFFFF && sc < w && sr < h) {
        const BYTE *s = GetWAPIXRow(sr, in);
        if (!s) {
          result = LVE_MEMORY;
          break;
        }
        v = s[sc];
        d = GetWAPIXRow(row, o);  // the source read may have moved the accessor
        if (!d) {
          result = LVE_MEMORY;
          break;
        }
      }
      d[col] = v;
    }
  }
  delete in;
  delete o;
  return result;
}

int TextEnvelope::MakeMask(FRAGMENT **out, FRAGMENT *text) {
  if (out) *out = nullptr;
  if (!text || !out) return 256;
  if (m_plain) {
    *out = CreateMaskIndirect(text, nullptr);
    return *out ? 0 : LVE_MEMORY;
  }
  // A fragment that is already a mask is shared instead of converted, so the DeleteFragment below
  // is right in both cases.
  FRAGMENT *mask = GetFragmentType(text) == FRGT_MASK ? (ShareFragment(text), text) : CreateMaskIndirect(text, nullptr);
  if (!mask) return LVE_MEMORY;
  LVRECT mr{}, br{};
  GetMaskRect(mask, &mr);
  GetFragmentBoundRect(text, &br);
  LVRECT src{mr.x, br.y, mr.width, br.height};
  // Cutting to src makes column 0, row 0 of the pixels match the source origin that the envelopes
  // count from.
  FRAGMENT *cut = CreateMaskIndirect(mask, &src);
  DeleteFragment(mask);
  WA *swa = cut ? GetMaskWA(cut) : nullptr;
  if (!swa) {
    if (cut) DeleteFragment(cut);
    return LVE_MEMORY;
  }
  int result = Prepare(src);
  WA *owa = nullptr;
  LVRECT orect{};
  if (!result) {
    orect = OutputRect(src);
    // An envelope that leaves no area gets no output buffer and ends with the same error as a
    // failed allocation.
    owa = orect.width > 0 && orect.height > 0 ? NewWA(8, orect.width, orect.height, nullptr) : nullptr;
    if (!owa) result = LVE_MEMORY;
  }
  if (!result) result = Render(swa, owa, orect.width, orect.height);
  if (!result) {
    *out = CreateMaskUsingWA(owa, orect.x, orect.y);
    if (!*out) result = LVE_MEMORY;
  }
  if (owa) owa->Release();
  swa->Release();
  DeleteFragment(cut);
  return result;
}

// Returns an object the caller deletes, or null when memory runs out. Entry 0 of the table only
// keeps kinds and indexes equal.
TextEnvelope *CreateTextEnvelope(int kind) {
  static const struct {
    char family;  // a arc, b band, r rotation, h/v taper, t turn
    // Rotations use a as the angle in tenths of a degree. Tapers use a and b as the scale at the
    // start and far end and c as the shift; the other families ignore all three.
    double a, b, c;
  } table[36] = {
      {0, 0, 0, 0},      {'a', 0, 0, 0},    {'a', 0, 0, 0},      {'b', 0, 0, 0},     {'b', 0, 0, 0},
      {'h', 1, .5, 0},   {'r', 300, 0, 0},  {'a', 0, 0, 0},      {'a', 0, 0, 0},     {'b', 0, 0, 0},
      {'b', 0, 0, 0},    {'h', .5, 1, 0},   {'r', 450, 0, 0},    {'a', 0, 0, 0},     {'a', 0, 0, 0},
      {'h', 1, .6, .6},  {'b', 0, 0, 0},    {'v', 1, .5, 0},     {'r', -300, 0, 0},  {'h', .2, 1, 0},
      {'h', 1, .2, 0},   {'h', .6, 1, -.6}, {'b', 0, 0, 0},      {'v', .5, 1, 0},    {'r', -450, 0, 0},
      {'t', 0, 0, 0},    {'v', 1, .2, 0},   {'b', 0, 0, 0},      {'b', 0, 0, 0},     {'h', 1, 1, 1.2},
      {'t', 0, 0, 0},    {'t', 0, 0, 0},    {'v', .2, 1, 0},     {'b', 0, 0, 0},     {'b', 0, 0, 0},
      {'h', 1, 1, -1.2},
  };
  if (kind < 1 || kind > 35) {
    // With m_plain set, MakeMask returns the unbent mask before Map is reached, so the kind passed
    // here has no effect.
    auto *e = new (std::nothrow) TurnEnvelope(30);
    if (e) e->m_plain = true;
    return e;
  }
  const auto &k = table[kind];
  switch (k.family) {
    case 'a': return new (std::nothrow) ArcEnvelope(kind);
    case 'b': return new (std::nothrow) BandEnvelope(kind);
    case 'r': return new (std::nothrow) RotateEnvelope(int(k.a));
    case 'h': return new (std::nothrow) TaperEnvelope(false, k.a, k.b, k.c);
    case 'v': return new (std::nothrow) TaperEnvelope(true, k.a, k.b, k.c);
    default: return new (std::nothrow) TurnEnvelope(kind);
  }
}
