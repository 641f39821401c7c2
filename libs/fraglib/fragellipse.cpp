// Ellipse fragments: drawing into masks (a table of squares for small circles, the
// platform's 2-D drawing, or two antialiasing rasterisers), the point test with the
// touching-point flags, and the analytic soft edge and edge distances of small circles.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "fraginternal.h"

using namespace ZkWA2000;

namespace frg {
namespace {

// Draws, hit-tests and softens ellipses given by a bounding rectangle. Outside the antialiasing
// rasterisers the arithmetic uses doubled coordinates, 2 * (pixel - origin) - size + 1, which
// measure from the centre without halves. EllDraw picks a rasteriser from the antialias flag, the
// shape and the size, and writes straight into the mask's rows. Smoothing is separate:
// EllBeginSmooth makes a state for a small circle, EllSmoothRow and EllDistanceRow answer single
// rows from it, and ShapeEndSmooth releases it. The operation table near the end hands these
// functions to the generic code.
FRGELLIPSEREC *AsEll(FRAGMENT *f) { return reinterpret_cast<FRGELLIPSEREC *>(f); }

// Square covers only -127 .. 127, so an index is tested here before the lookup; this is also why
// the table path stops below 128 pixels.
bool InTable(long long i) { return i >= -127 && i <= 127; }

int EllBound(FRAGMENT *f, LVRECT *out) {
  *out = AsEll(f)->bound;
  return 1;
}

int EllSetOrigin(FRAGMENT *f, const POINT *p) {
  AsEll(f)->bound.x = p->x;
  AsEll(f)->bound.y = p->y;
  return 1;
}

int EllAntialias(FRAGMENT *f, int on) {
  int old = AsEll(f)->antialias;
  AsEll(f)->antialias = on;
  return old;
}

// Circles below 128 pixels: a pixel is inside when its centre lies inside the circle.
int DrawCircleTable(FRGMASKREC *m, const LVRECT &b, BYTE value) {
  // The diameter may be negative: with d = -5 the rows b.y - 5 .. b.y - 1 give dy = -4 .. 4, so
  // the circle lies above and to the left of its origin.
  const long long d = b.width;
  if (!InTable(d)) return 1;
  WAINFO info;
  if (!FillWAInfo(m->wa, &info)) return 0;
  WAPIX *px = NewWAPIX(m->wa, 1);
  if (!px) return 0;
  int result = 1;
  for (int r = 0; r < info.height; ++r) {
    // For d = 5 the rows have dy = -4, -2, 0, 2, 4. The top row leaves t = 25 - 16 = 9, so dx =
    // -2, 0, 2 pass and three pixels are set; the next row has t = 21 and takes all five.
    const long long dy = 2 * ((long long)m->y + r - b.y) - d + 1;
    if (dy < -127) continue;
    if (dy > 127) break;
    BYTE *row = GetWAPIXRow(r, px);
    if (!row) {
      result = 0;
      break;
    }
    const long long t = Square((int)d) - Square((int)dy);
    // columns whose dx = 2(ox + c - x) - d + 1 lies in -127 .. 127
    const long long base = 2 * ((long long)m->x - b.x) - d + 1;
    // Division truncates towards zero, so both ends get one column of slack, and the InTable test
    // in the loop drops the surplus.
    long long c0 = std::max<long long>(0, (-127 - base + 1) / 2 - 1), c1 = std::min<long long>(info.width - 1, (127 - base) / 2 + 1);
    for (long long c = c0; c <= c1; ++c) {
      const long long dx = base + 2 * c;
      if (InTable(dx) && Square((int)dx) <= t) row[c] = value;
    }
  }
  delete px;
  return result;
}

// Intervals of j (inclusive) worth visiting, merged and cut to [lo, hi].
struct Ranges {
  std::vector<std::pair<long long, long long>> v;
  void Add(long long a, long long b) { v.push_back({a, b}); }
  // Visits each j at most once and in ascending order, even where intervals overlap, because next
  // moves past every interval done. A false answer from f ends the whole walk, not just the
  // current interval.
  template <class F>
  void ForEach(long long lo, long long hi, F f) {
    std::sort(v.begin(), v.end());
    long long next = lo;
    for (auto [a, b] : v) {
      a = std::max(a, next);
      b = std::min(b, hi);
      for (long long j = a; j <= b; ++j)
        if (!f(j)) return;
      next = std::max(next, b + 1);
    }
  }
};

// Clipped writing into one mask; px is borrowed, and the caller deletes it.
struct Plotter {
  WAPIX *px;
  int W, H, value;
  // Coverage c is a percentage: 50 over a 0 pixel with value 255 gives 12750 / 100 = 127. Blending
  // only moves a pixel towards value, so a later partial plot cannot weaken one already filled.
  void Plot(long long x, long long y, int c) const {
    if (c == 0 || x < 0 || y < 0 || x >= W || y >= H) return;
    BYTE *row = GetWAPIXRow((int)y, px);
    if (!row) return;
    row[x] = c == 100 ? (BYTE)value : (BYTE)(((100 - c) * row[x] + value * c) / 100);
  }
  void Set(long long x, long long y) const { Plot(x, y, 100); }
  // Sets the pixels (x0 + k) for k in [k0, k1) of row y, or of column x for vertical runs.
  void HRun(long long x0, int dir, long long k0, long long k1, long long y) const {
    if (y < 0 || y >= H || k0 >= k1) return;
    BYTE *row = GetWAPIXRow((int)y, px);
    if (!row) return;
    // columns x0 + dir * k within [0, W)
    long long a, b;
    // The clip is solved for k before the loop, so a huge shape costs no more than the mask's
    // width.
    if (dir > 0) {
      a = std::max(k0, -x0);
      b = std::min(k1, (long long)W - x0);
    } else {
      a = std::max(k0, x0 - W + 1);
      b = std::min(k1, x0 + 1);
    }
    for (long long k = a; k < b; ++k) row[x0 + dir * k] = (BYTE)value;
  }
  void VRun(long long x, long long y0, int dir, long long k0, long long k1) const {
    if (x < 0 || x >= W || k0 >= k1) return;
    long long a, b;
    if (dir > 0) {
      a = std::max(k0, -y0);
      b = std::min(k1, (long long)H - y0);
    } else {
      a = std::max(k0, y0 - H + 1);
      b = std::min(k1, y0 + 1);
    }
    for (long long k = a; k < b; ++k) Set(x, y0 + dir * k);
  }
};

// The extent and coverage of the step rule for an exact extent s (0.005 already added).
void Step(double s, long long *n, int *c) {
  // The negated test also catches NaN, and the upper limit keeps the conversion to long long
  // defined.
  if (!(s >= 0) || s > 4e18) s = 0;
  long long t = (long long)std::trunc(s);
  // The hundredths become the coverage of one more pixel: s = 4.5876 gives t = 4 and h = 58, hence
  // extent 5 with coverage 58. Without hundredths the last whole pixel is fully covered.
  int h = (int)((long long)std::trunc(100 * s) - 100 * t);
  if (h <= 0) {
    *n = t;
    *c = 100;
  } else {
    *n = t + 1;
    *c = h;
  }
}

// Works on one quadrant and mirrors it. An even side has two middle pixels, which ex and ey
// account for: with w = 6, a = 3 and cx = left + 3, so the extremes are cx - 3 = left and cx + 3 -
// 1 = left + 5.
void EllipseRaster(const Plotter &p, long long left, long long top, long long w, long long h) {
  if (w <= 0 || h <= 0) return;
  const long long a = w / 2, b = h / 2, cx = left + a, cy = top + b, ex = w % 2 == 0, ey = h % 2 == 0;
  const double A = (double)a, B = (double)b;
  auto rowExtent = [&](long long j, long long *xa, int *c) {
    if (j == 0 || b == 0) {
      *xa = a;
      *c = 100;
    } else {
      Step(A * std::sqrt(std::max(0.0, B * B - (double)j * j)) / B + 0.005, xa, c);
    }
  };
  Ranges rows;
  // Row j appears in the mask as cy + j - ey or as cy - j; the two intervals are these expressions
  // solved for rows 0 .. H - 1, so rows outside the mask are not walked.
  rows.Add(ey - cy, p.H - 1 + ey - cy);
  rows.Add(cy - p.H + 1, cy);
  rows.ForEach(0, b, [&](long long j) {
    long long xa;
    int c;
    rowExtent(j, &xa, &c);
    const long long Y1 = cy + j - ey, Y2 = cy - j;
    p.Plot(cx + xa - ex, Y1, c);
    p.Plot(cx - xa, Y1, c);
    p.Plot(cx + xa - ex, Y2, c);
    p.Plot(cx - xa, Y2, c);
    p.HRun(cx - ex, 1, 0, xa, Y1);
    p.HRun(cx, -1, 0, xa, Y1);
    p.HRun(cx - ex, 1, 0, xa, Y2);
    p.HRun(cx, -1, 0, xa, Y2);
    return true;
  });
  Ranges cols;
  cols.Add(ex - cx, p.W - 1 + ex - cx);
  cols.Add(cx - p.W + 1, cx);
  // The row pass has filled the body and softened the steep sides; this pass adds only the end
  // pixels of each column, which softens the flat top and bottom.
  cols.ForEach(0, a, [&](long long i) {
    long long yb;
    int c;
    if (i == 0 || a == 0) {
      yb = b;
      c = 100;
    } else {
      Step(B * std::sqrt(std::max(0.0, A * A - (double)i * i)) / A + 0.005, &yb, &c);
    }
    p.Plot(cx + i - ex, cy + yb - ey, c);
    p.Plot(cx - i, cy + yb - ey, c);
    p.Plot(cx + i - ex, cy - yb, c);
    p.Plot(cx - i, cy - yb, c);
    return true;
  });
}

// Walks one octant and reflects each point eight ways. Row j is filled from column offset j
// outwards and column j from row offset j outwards, so the runs together cover the disc without a
// separate fill of the middle.
void CircleRaster(const Plotter &p, long long left, long long top, long long w) {
  if (w <= 0) return;
  const long long r = w / 2, cx = left + r, cy = top + r, ex = w % 2 == 0, ey = ex;
  const double R = (double)r;
  Ranges js;  // a row or a column of the eight points inside the mask
  js.Add(ey - cy, p.H - 1 + ey - cy);
  js.Add(cy - p.H + 1, cy);
  js.Add(ex - cx, p.W - 1 + ex - cx);
  js.Add(cx - p.W + 1, cx);
  js.ForEach(0, r, [&](long long j) {
    long long x;
    int c;
    if (j == 0) {
      x = r;
      c = 100;
    } else {
      if (R * R - (double)j * j < 0) return false;
      Step(std::sqrt(R * R - (double)j * j) + 0.005, &x, &c);
    }
    // x shrinks as j grows, so past the diagonal no later j can contribute and the walk may stop.
    if (x < j) return false;
    p.Plot(cx + x - ex, cy + j - ey, c);
    p.Plot(cx - x, cy + j - ey, c);
    p.Plot(cx + x - ex, cy - j, c);
    p.Plot(cx - x, cy - j, c);
    p.Plot(cx + j - ex, cy + x - ey, c);
    p.Plot(cx - j, cy + x - ey, c);
    p.Plot(cx + j - ex, cy - x, c);
    p.Plot(cx - j, cy - x, c);
    p.HRun(cx - ex, 1, j, x, cy + j - ey);
    p.HRun(cx, -1, j, x, cy + j - ey);
    p.HRun(cx - ex, 1, j, x, cy - j);
    p.HRun(cx, -1, j, x, cy - j);
    p.VRun(cx + j - ex, cy - ey, 1, j, x);
    p.VRun(cx - j, cy - ey, 1, j, x);
    p.VRun(cx + j - ex, cy, -1, j, x);
    p.VRun(cx - j, cy, -1, j, x);
    return true;
  });
}

// What the platform's Ellipse paints with a one-pixel pen and a brush of one colour: the
// pixels whose centres lie in the ellipse inscribed in the bound,
// (2(px - left) - w + 1)^2 h^2 + (2(py - top) - h + 1)^2 w^2 <= w^2 h^2. The rule reads
// the same on the bottom-up bitmap and on the mask's rows, so the rows are filled straight
// into the mask (128-bit products: the sides may take the whole coordinate range).
int DrawEllipseSpans(FRGMASKREC *m, const LVRECT &b, BYTE value) {
  WAINFO info;
  if (!FillWAInfo(m->wa, &info)) return 0;
  const long long x0 = (long long)b.x - m->x, y0 = (long long)b.y - m->y;
  // Negative sides are turned into a left and top edge with positive lengths, so the rest needs no
  // sign cases.
  const long long L = std::min(x0, x0 + b.width), T = std::min(y0, y0 + b.height);
  const long long w = std::llabs((long long)b.width), h = std::llabs((long long)b.height);
  if (w <= 0 || h <= 0) return 1;
  const long long r0 = std::max<long long>(T, 0), r1 = std::min<long long>(T + h, info.height);
  if (r0 >= r1) return 1;
  WAPIX *px = NewWAPIX(m->wa, 1);
  if (!px) return 0;
  typedef __int128 Big;
  const Big h2 = (Big)h * h;
  int result = 1;
  for (long long r = r0; r < r1; ++r) {
    const long long dy = 2 * (r - T) - h + 1;
    // For w = 6, h = 4 the top row has dy = -3 and lim = 36 * (16 - 9) = 252; dx * dx * 16 <= 252
    // gives half = 3, which is columns 1 .. 4 of the six.
    const Big lim = (Big)w * w * (h2 - (Big)dy * dy);
    if (lim < 0) continue;
    auto ok = [&](long long dx) { return (Big)dx * dx * h2 <= lim; };
    // The double root is only a first guess; the two loops below correct it with exact integers.
    long long half = (long long)std::sqrt((double)lim / (double)h2);
    while (half > 0 && !ok(half)) --half;
    while (ok(half + 1)) ++half;
    // A half of the wrong parity matches no pixel centre. With an even w it can drop from 0 to -1,
    // which means an empty row.
    if (((half ^ (w + 1)) & 1) != 0) --half;  // dx has the parity of w + 1
    if (half < 0) continue;
    const long long a = std::max<long long>((-half + w - 1) / 2 + L, 0);
    const long long e = std::min<long long>((half + w - 1) / 2 + L + 1, info.width);
    if (a >= e) continue;
    BYTE *row = GetWAPIXRow((int)r, px);
    if (!row) {
      result = 0;
      break;
    }
    std::memset(row + a, value, (size_t)(e - a));
  }
  delete px;
  return result;
}

// Only table 14, which writes 255, and table 2, which writes 0, are handled; any other answers 0
// with the mask untouched.
int EllDraw(FRAGMENT *mask, FRAGMENT *f, int t) {
  if (t != 14 && t != 2) return 0;
  const BYTE value = t == 14 ? 255 : 0;
  FRGMASKREC *m = AsMask(mask);
  const LVRECT b = AsEll(f)->bound;
  const bool circle = b.width == b.height;
  if (AsEll(f)->antialias) {
    if (circle && b.width < 5) return DrawCircleTable(m, b, value);
    WAINFO info;
    if (!FillWAInfo(m->wa, &info)) return 0;
    WAPIX *px = NewWAPIX(m->wa, 1);
    if (!px) return 0;
    Plotter p{px, info.width, info.height, value};
    const long long left = (long long)b.x - m->x, top = (long long)b.y - m->y;
    try {
      if (circle)
        CircleRaster(p, left, top, b.width);
      else
        EllipseRaster(p, left, top, b.width, b.height);
    } catch (...) {
      delete px;
      return 0;
    }
    delete px;
    return 1;
  }
  if (circle && b.width < 128) return DrawCircleTable(m, b, value);
  return DrawEllipseSpans(m, b, value);
}

// Squares as 32-bit integers (wrapped).
double Sq32(long long v) { return (double)(int)(unsigned)((unsigned long long)v * (unsigned long long)v); }

// Answers 1 inside or 2 outside, swapped by inversion, plus flags for the middle of the left (16),
// right (32), top (64) and bottom (128) edges. In a 120 by 60 bound at the origin, point (0, 30)
// is inside and in the left zone, so the answer is 17.
int EllPointTest(FRAGMENT *f, const POINT *pt) {
  const LVRECT &b = AsEll(f)->bound;
  const long long px = pt->x, py = pt->y;
  bool inside;
  if (b.width == b.height && b.width < 128) {
    const long long d = b.width, dx = 2 * (px - b.x) - d + 1, dy = 2 * (py - b.y) - d + 1;
    inside = InTable(d) && InTable(dx) && InTable(dy) && Square((int)dx) + Square((int)dy) <= Square((int)d);
  } else {
    const int dx = Add(Sub(2 * (unsigned)Sub(pt->x, b.x), b.width), 1);
    const int dy = Add(Sub(2 * (unsigned)Sub(pt->y, b.y), b.height), 1);
    const double w2 = Sq32(b.width), h2 = Sq32(b.height);
    inside = w2 * h2 >= Sq32(dx) * h2 + Sq32(dy) * w2;
  }
  int in = inside ? 1 : 2;
  if (f->inverted) in = 3 - in;
  const long long left = b.x, top = b.y, right = left + b.width, bottom = top + b.height;
  // Each touching zone is two pixels deep across the edge and reaches a twelfth of the side, at
  // least 3 pixels, both ways from the middle. Inversion does not affect these flags.
  const long long hw = std::max(3, b.width / 12), hh = std::max(3, b.height / 12);
  const long long cx = (left + right) / 2, cy = (top + bottom) / 2;
  const bool midRows = py >= cy - hh && py < cy + hh, midCols = px >= cx - hw && px < cx + hw;
  if (px >= left - 1 && px < left + 1 && midRows) in |= 16;
  if (px >= right - 1 && px < right + 1 && midRows) in |= 32;
  if (midCols && py >= top - 1 && py < top + 1) in |= 64;
  if (midCols && py >= bottom - 1 && py < bottom + 1) in |= 128;
  return in;
}

// Gives a state only for circles of 0 .. 127 pixels. The bound is copied, so moving the fragment
// later does not move the state, whereas the inversion is read through the shared fragment for
// each row.
FrgEdgeState *EllBeginSmooth(FRAGMENT *f, int) {
  const LVRECT &b = AsEll(f)->bound;
  if (b.width != b.height || b.width >= 128 || b.width < 0) return nullptr;
  auto *s = static_cast<ShapeEdgeState *>(AllocFixed(sizeof(ShapeEdgeState)));
  if (!s) return nullptr;
  s->type = FRGT_ELLIPSE;
  ShareFragment(f);
  s->f = f;
  s->bound = b;
  s->chordDiameter = 32767;
  return reinterpret_cast<FrgEdgeState *>(s);
}

// Writes 255 outside and 0 deep inside, reversed when inverted, with a ramp between.
int EllSmoothRow(BYTE *out, int y, int x, int count, int e, FrgEdgeState *es) {
  auto *s = reinterpret_cast<ShapeEdgeState *>(es);
  if (count < 1 || e < 0) return 0;
  const bool inv = s->f->inverted != 0;
  const BYTE O = inv ? 0 : 255;
  std::memset(out, O, (size_t)count);
  const int d = s->bound.width;
  const long long top = s->bound.y, left = s->bound.x;
  if (y < top || y >= top + d) return 1;
  long long W2 = 2LL * e;
  // Widens the ramp by a square root: d = 100 and e = 8 give W2 = 16, which scales to 41, then 102
  // from RootCurve, then W2 = 40. The d > W2 test keeps the RootCurve argument within 0 .. 255.
  if (W2 > 0 && d > W2) W2 = MulDiv(RootCurve(MulDiv((int)W2, 255, d)), d, 255);
  // When the ramp is wider than the circle, -1 lets no pixel count as fully inside, since q is
  // never negative.
  const long long inner = d >= W2 ? (d - W2) * d : -1;
  const long long dy = 2 * (y - top) - d + 1;
  const long long a = std::max<long long>(x, left), b = std::min<long long>((long long)x + count, left + d);
  // The added 1 keeps the divisor above zero when e is 0.
  const int rampDiv = (int)std::min<long long>(W2 + 1, INT_MAX);
  for (long long px = a; px < b; ++px) {
    const long long q = Square((int)(2 * (px - left) - d + 1)) + Square((int)dy);
    BYTE &o = out[px - x];
    if (q <= inner) {
      o = inv ? 255 : 0;
    } else if (q <= (long long)d * d) {
      // With d = 100 and W2 = 40, q = 8000 gives 100 - 80 = 20, then 20 * 255 / 41 = 124, so a
      // circle that is not inverted stores 131.
      const int r = Ramp(std::clamp(MulDiv((int)(d - q / d), 255, rampDiv), 0, 255));
      o = (BYTE)(inv ? r : 255 - r);
    }
  }
  return 1;
}

// Keeps the table until the diameter changes. A failed allocation leaves the marker at 32767, so
// the next call tries again. For d = 5 the entries are 3, 4, 5, 4, 3.
bool MakeChords(ShapeEdgeState *s, int d) {
  if (s->chordDiameter == d && (s->chord || d <= 0)) return true;
  FreeFixed(s->chord);
  s->chord = nullptr;
  s->chordDiameter = 32767;
  if (d > 0) {
    s->chord = static_cast<int *>(AllocFixed(sizeof(int) * (size_t)d));
    if (!s->chord) return false;
    for (int k = 0; k < d; ++k) {
      const long long i = 2LL * k + 1 - d;
      s->chord[k] = (int)std::floor(std::sqrt((double)((long long)d * d - i * i)));
    }
  }
  s->chordDiameter = d;
  return true;
}

// Counts the pixels of the circle on each side of a pixel. Outside the circle only left is set, to
// -1, and the other three arrays keep their old contents. Inverted circles are refused with 0.
int EllDistanceRow(EdgeDistances *out, int y, int x, int count, FrgEdgeState *es) {
  auto *s = reinterpret_cast<ShapeEdgeState *>(es);
  if (count < 1 || s->f->inverted) return 0;
  const int d = s->bound.width;
  if (!MakeChords(s, d)) return 0;
  const long long top = s->bound.y, left = s->bound.x;
  auto C = [&](long long i) { return s->chord[(i + d - 1) / 2]; };
  for (int k = 0; k < count; ++k) {
    const long long px = (long long)x + k;
    if (y < top || y >= top + d || px < left || px >= left + d) {
      out->left[k] = -1;
      continue;
    }
    const long long dy = 2 * (y - top) - d + 1, hx = C(dy), dx = 2 * (px - left) - d + 1;
    if (dx < -hx || dx > hx) {
      out->left[k] = -1;
      continue;
    }
    const long long vy = C(dx);
    // In the top row of d = 5, hx = 3; the pixel at dx = -2 gets left 0 and right 2, and its
    // column, with vy = 4, gives up 0 and down 4.
    out->left[k] = (int)((dx + hx) >> 1);
    out->right[k] = (int)((hx - dx) >> 1);
    out->up[k] = (int)((vy + dy) >> 1);
    out->down[k] = (int)((vy - dy) >> 1);
  }
  return 1;
}

}  // namespace

// Entries are positional and must keep the order of TypeOps.
extern const TypeOps kEllipseOps = {
    OpInitNothing, OpNothing,    EllBound,     EllDraw,        nullptr,        EllSetOrigin,
    OpSwapNothing, EllAntialias, EllPointTest, OpIsInverted,   OpSetInversion, EllBeginSmooth,
    EllSmoothRow,  EllDistanceRow, ShapeEndSmooth, nullptr,
};

}  // namespace frg

// The bound is stored unchecked, negative sides included, and antialiasing starts off because the
// record is zero-filled.
extern "C" FRAGMENT *CreateEllipticFrg(const LVRECT *bound, int inverted) {
  if (!bound) return nullptr;
  FRGELLIPSEREC rec{};
  rec.h.type = FRGT_ELLIPSE;
  rec.h.inverted = inverted ? 1 : 0;
  rec.bound = *bound;
  return CreateFragmentIndirect(&rec.h);
}
