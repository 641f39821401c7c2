// Regions: y-x banded rectangle lists, their combination and the region calls.
#include "gdi_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lvgdi {

// Accepts the edges in either order: left 10 and right 2 become 2 to 10. A rectangle without width
// or height leaves the region empty, with no rectangle stored.
void Rgn::SetRect(int l, int t, int r, int b) {
  rects.clear();
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  if (l < r && t < b) rects.push_back({l, t, r, b});
  Finish();
}

// Recomputes the bounding box. It has to run after each change to rects, because Contains rejects
// points by the box first. An empty region gets an all-zero box.
void Rgn::Finish() {
  if (rects.empty()) {
    box = {0, 0, 0, 0};
    return;
  }
  box = rects[0];
  for (const RECT &r : rects) {
    box.left = std::min(box.left, r.left);
    box.top = std::min(box.top, r.top);
    box.right = std::max(box.right, r.right);
    box.bottom = std::max(box.bottom, r.bottom);
  }
}

// Right and bottom edges lie outside. The binary search needs the bottoms in ascending order,
// which the banded list gives; the loop then walks only the band that covers y.
bool Rgn::Contains(int x, int y) const {
  if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) return false;
  // binary search for the first rectangle whose bottom lies below y
  auto it = std::upper_bound(rects.begin(), rects.end(), y, [](int yy, const RECT &r) { return yy < r.bottom; });
  for (; it != rects.end() && it->top <= y; ++it)
    if (x >= it->left && x < it->right) return true;
  return false;
}

void Rgn::Offset(int dx, int dy) {
  // coordinates stay within 30 bits so that nothing overflows
  auto add = [](LONG &v, int d) {
    int64_t r = (int64_t)v + d;
    v = (LONG)std::clamp<int64_t>(r, -(1 << 30), 1 << 30);
  };
  for (RECT &r : rects) {
    add(r.left, dx);
    add(r.right, dx);
    add(r.top, dy);
    add(r.bottom, dy);
  }
  Finish();
}

namespace {
// A run of columns from a up to, but not including, b.
struct Iv { int a, b; };

// Intervals of the band of r covering row y; i advances through the bands.
void BandAt(const Rgn &r, size_t &i, int y, std::vector<Iv> &out) {
  out.clear();
  while (i < r.rects.size() && r.rects[i].bottom <= y) i++;
  for (size_t k = i; k < r.rects.size() && r.rects[k].top <= y; k++)
    if (r.rects[k].bottom > y) out.push_back({r.rects[k].left, r.rects[k].right});
}

bool Op(int mode, bool a, bool b) {
  switch (mode) {
    case RGN_AND: return a && b;
    case RGN_OR: return a || b;
    case RGN_XOR: return a != b;
    case RGN_DIFF: return a && !b;
    default: return a;
  }
}

// Cuts the row at each edge of either list. Between two neighbouring cuts membership cannot
// change, so one test settles the whole piece. For A = 0..10 and B = 5..15 the cuts are 0, 5, 10,
// 15: RGN_XOR gives 0..5 and 10..15, and RGN_OR joins its three pieces into 0..15. Both lists must
// be sorted and free of overlaps.
void CombineIv(const std::vector<Iv> &A, const std::vector<Iv> &B, int mode, std::vector<Iv> &out) {
  out.clear();
  std::vector<int> xs;
  for (auto &v : A) { xs.push_back(v.a); xs.push_back(v.b); }
  for (auto &v : B) { xs.push_back(v.a); xs.push_back(v.b); }
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  size_t ia = 0, ib = 0;
  for (size_t k = 0; k + 1 < xs.size(); k++) {
    int x = xs[k];
    while (ia < A.size() && A[ia].b <= x) ia++;
    while (ib < B.size() && B[ib].b <= x) ib++;
    bool ina = ia < A.size() && A[ia].a <= x;
    bool inb = ib < B.size() && B[ib].a <= x;
    if (Op(mode, ina, inb)) {
      if (!out.empty() && out.back().b == x) out.back().b = xs[k + 1];
      else out.push_back({x, xs[k + 1]});
    }
  }
}

// Appends one band, merging it into the band above when that one touches it with the same runs.
void AddBand(Rgn &r, size_t &lastStart, int y0, int y1, const std::vector<Iv> &iv) {
  if (iv.empty()) return;
  size_t n = r.rects.size() - lastStart;
  if (n == iv.size() && n > 0 && r.rects[lastStart].bottom == y0) {
    bool same = true;
    for (size_t k = 0; k < n && same; k++)
      same = r.rects[lastStart + k].left == iv[k].a && r.rects[lastStart + k].right == iv[k].b;
    if (same) {
      for (size_t k = 0; k < n; k++) r.rects[lastStart + k].bottom = y1;
      return;
    }
  }
  lastStart = r.rects.size();
  for (auto &v : iv) r.rects.push_back({v.a, y0, v.b, y1});
}
}  // namespace

// The same idea as CombineIv, turned to rows: between two neighbouring top or bottom edges both
// regions stay the same, so one row stands for the whole band. The result is built apart from a
// and b, so the caller may assign it to either.
Rgn Combine(const Rgn &a, const Rgn &b, int mode) {
  Rgn out;
  if (mode == RGN_COPY) return a;
  std::vector<int> ys;
  for (auto &r : a.rects) { ys.push_back(r.top); ys.push_back(r.bottom); }
  for (auto &r : b.rects) { ys.push_back(r.top); ys.push_back(r.bottom); }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  size_t ia = 0, ib = 0, last = 0;
  std::vector<Iv> A, B, C;
  for (size_t k = 0; k + 1 < ys.size(); k++) {
    BandAt(a, ia, ys[k], A);
    BandAt(b, ib, ys[k], B);
    CombineIv(A, B, mode, C);
    AddBand(out, last, ys[k], ys[k + 1], C);
  }
  out.Finish();
  return out;
}

// Takes the spans in any order, overlapping or not, and builds a banded region from one-pixel
// rows. Sorting by row and then by start lets each span be compared with the last run only. Spans
// 0..4 and 4..9 in one row become 0..9, and empty spans are dropped.
Rgn FromSpans(std::vector<Span> spans) {
  std::sort(spans.begin(), spans.end(), [](const Span &p, const Span &q) { return p.y != q.y ? p.y < q.y : p.x0 < q.x0; });
  Rgn out;
  size_t last = 0;
  std::vector<Iv> row;
  size_t i = 0;
  while (i < spans.size()) {
    int y = spans[i].y;
    row.clear();
    for (; i < spans.size() && spans[i].y == y; i++) {
      if (spans[i].x0 >= spans[i].x1) continue;
      if (!row.empty() && spans[i].x0 <= row.back().b) row.back().b = std::max(row.back().b, spans[i].x1);
      else row.push_back({spans[i].x0, spans[i].x1});
    }
    AddBand(out, last, y, y + 1, row);
  }
  out.Finish();
  return out;
}

static int64_t CeilDiv(int64_t n, int64_t d) {  // d > 0
  // Integer division cuts towards zero, which already rounds a negative quotient up: -3 / 2 gives
  // -1. Positive values need the added d - 1: 3 / 2 gives 2.
  return n >= 0 ? (n + d - 1) / d : -((-n) / d);
}

void PolygonSpans(const POINT *pts, const INT *counts, int polys, int mode, std::vector<Span> &out, int ylo,
                  int yhi) {
  struct Edge { int64_t x0, y0, x1, y1; int dir; };
  std::vector<Edge> edges;
  int64_t miny = INT64_MAX, maxy = INT64_MIN;
  const POINT *p = pts;
  for (int k = 0; k < polys; k++) {
    int n = counts[k];
    for (int i = 0; i < n; i++) {
      // The last point joins back to the first, so each polygon closes itself.
      POINT a = p[i], b = p[(i + 1) % n];
      miny = std::min<int64_t>(miny, a.y);
      maxy = std::max<int64_t>(maxy, a.y);
      // Horizontal edges cross no row centre. The others are stored from top to bottom, with dir
      // keeping the original direction for the winding count.
      if (a.y == b.y) continue;
      if (a.y < b.y) edges.push_back({a.x, a.y, b.x, b.y, 1});
      else edges.push_back({b.x, b.y, a.x, a.y, -1});
    }
    p += n;
  }
  if (edges.empty()) return;
  struct Cross { int64_t x; int dir; };
  std::vector<Cross> xs;
  miny = std::max<int64_t>(miny, ylo);
  maxy = std::min<int64_t>(maxy, yhi);
  for (int64_t y = miny; y < maxy; y++) {
    xs.clear();
    for (const Edge &e : edges) {
      // The top end counts and the bottom end does not, so a vertex shared by two edges is not
      // counted twice where the outline passes through it.
      if (!(e.y0 <= y && y < e.y1)) continue;
      int64_t dy = e.y1 - e.y0;
      // first pixel whose centre lies at or right of the crossing at the row's centre
      int64_t num = 2 * e.x0 * dy + (2 * y + 1 - 2 * e.y0) * (e.x1 - e.x0) - dy;
      xs.push_back({CeilDiv(num, 2 * dy), e.dir});
    }
    std::sort(xs.begin(), xs.end(), [](const Cross &a, const Cross &b) { return a.x < b.x; });
    if (mode == WINDING) {
      int w = 0;
      for (size_t i = 0; i + 1 < xs.size(); i++) {
        // The running sum is the winding number to the right of this crossing; the piece up to the
        // next one is filled while it is not zero.
        w += xs[i].dir;
        if (w != 0 && xs[i].x < xs[i + 1].x) out.push_back({(int)y, (int)xs[i].x, (int)xs[i + 1].x});
      }
    } else {
      // Alternate filling takes the crossings in pairs: inside from the first to the second,
      // outside up to the third.
      for (size_t i = 0; i + 1 < xs.size(); i += 2)
        if (xs[i].x < xs[i + 1].x) out.push_back({(int)y, (int)xs[i].x, (int)xs[i + 1].x});
    }
  }
}

// Works in doubled coordinates, so pixel centres are whole numbers. For a 4 by 4 ellipse at the
// origin, row 0 has dy = -3 and lim = 112, so dx * dx may be at most 7. That gives m = 2, then 1
// by parity, and the span 1..3. Row 1 gives m = 3 and the span 0..4.
void EllipseSpans(int l, int t, int r, int b, std::vector<Span> &out, int ylo, int yhi) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  int64_t w = r - l, h = b - t;
  if (w <= 0 || h <= 0) return;
  // pixel (px, py) is inside when its centre lies in the ellipse:
  // (2(px - l) - w + 1)^2 h^2 + (2(py - t) - h + 1)^2 w^2 <= w^2 h^2
  // (128-bit products: the sides may take the whole coordinate space)
  typedef __int128 Big;
  for (int64_t py = std::max<int64_t>(t, ylo); py < std::min<int64_t>(b, yhi); py++) {
    int64_t dy = 2 * (py - t) - h + 1;
    Big lim = (Big)w * w * ((Big)h * h - (Big)dy * dy);
    if (lim < 0) continue;
    Big h2 = (Big)h * h;
    auto ok = [&](int64_t dx) { return (Big)dx * dx * h2 <= lim; };
    // The floating-point root is only a first guess. The two loops after it move m to the exact
    // largest value that passes the whole-number test.
    int64_t m = (int64_t)std::sqrt((double)lim / (double)h2);
    while (m > 0 && !ok(m)) m--;
    while (ok(m + 1)) m++;
    // dx has the parity of w + 1
    if (((m ^ (w + 1)) & 1) != 0) m--;
    // With an even width no pixel centre lies on the middle line, so a row that allows only dx = 0
    // has no pixels.
    if (m < 0) continue;
    // dx = 2(px - l) - w + 1  ->  px = (dx + w - 1) / 2 + l
    int64_t x0 = (-m + w - 1) / 2 + l, x1 = (m + w - 1) / 2 + l + 1;
    if (x0 < x1) out.push_back({(int)py, (int)x0, (int)x1});
  }
}

}  // namespace lvgdi

using namespace lvgdi;

static Region *R(HRGN h) { return LookupAs<Region>(h, OBJ_REGION); }

// Takes over the rectangles and gives them a handle; DeleteObject frees the region later.
static HRGN NewRgn(Rgn &&r) {
  auto *o = new Region;
  o->rgn = std::move(r);
  return (HRGN)Register(o);
}

extern "C" {

HRGN CreateRectRgn(int l, int t, int r, int b) {
  Rgn g;
  g.SetRect(l, t, r, b);
  return NewRgn(std::move(g));
}

HRGN CreateRectRgnIndirect(const RECT *rc) { return rc ? CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom) : nullptr; }

// Regions made of rows are limited to this many rows above and below the origin.
static const int kRgnRows = 1 << 20;
// Within 2^27 either way, the difference of two coordinates fits an int and the products in
// PolygonSpans stay below 2^63.
static int ClampCoord(int v) { return std::clamp(v, -(1 << 27), 1 << 27); }

// An ellipse without area gives a valid handle to an empty region, not null.
HRGN CreateEllipticRgn(int l, int t, int r, int b) {
  std::vector<Span> s;
  EllipseSpans(ClampCoord(l), ClampCoord(t), ClampCoord(r), ClampCoord(b), s, -kRgnRows, kRgnRows);
  return NewRgn(FromSpans(std::move(s)));
}

HRGN CreateEllipticRgnIndirect(const RECT *rc) {
  return rc ? CreateEllipticRgn(rc->left, rc->top, rc->right, rc->bottom) : nullptr;
}

HRGN CreatePolyPolygonRgn(const POINT *pts, const INT *counts, int polys, int mode) {
  if (!pts || !counts || polys <= 0 || (mode != ALTERNATE && mode != WINDING)) return nullptr;
  // Checked before the counts are added up, since a negative one would turn into a huge size_t.
  for (int i = 0; i < polys; i++)
    if (counts[i] < 2) return nullptr;
  size_t total = 0;
  for (int i = 0; i < polys; i++) total += (size_t)counts[i];
  // A copy, because the points are clamped and the caller's array is const.
  std::vector<POINT> p(pts, pts + total);
  for (POINT &q : p) q = {ClampCoord(q.x), ClampCoord(q.y)};
  std::vector<Span> s;
  PolygonSpans(p.data(), counts, polys, mode, s, -kRgnRows, kRgnRows);
  return NewRgn(FromSpans(std::move(s)));
}

HRGN CreatePolygonRgn(const POINT *pts, int count, int mode) {
  if (count < 2) return nullptr;
  INT c = count;
  return CreatePolyPolygonRgn(pts, &c, 1, mode);
}

HRGN ExtCreateRegion(const void *, DWORD size, const RGNDATA *data) {
  if (!data || size < sizeof(RGNDATAHEADER) || data->rdh.iType != RDH_RECTANGLES) return nullptr;
  DWORD n = data->rdh.nCount;
  // Dividing avoids the overflow that multiplying a large count by the rectangle size could cause.
  // The test after it repeats the check with the header size given in the data, which may be
  // larger than RGNDATAHEADER.
  if (n > (size - sizeof(RGNDATAHEADER)) / sizeof(RECT)) return nullptr;
  const RECT *rc = (const RECT *)((const BYTE *)data + data->rdh.dwSize);
  if (data->rdh.dwSize < sizeof(RGNDATAHEADER) || (size_t)data->rdh.dwSize + n * sizeof(RECT) > size) return nullptr;
  Rgn acc;
  for (DWORD i = 0; i < n; i++) {
    Rgn one;
    one.SetRect(rc[i].left, rc[i].top, rc[i].right, rc[i].bottom);
    // Adding the rectangles one at a time lets them come in any order and overlap, and the result
    // is still properly banded.
    acc = Combine(acc, one, RGN_OR);
  }
  return NewRgn(std::move(acc));
}

int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  Region *d = R(dst), *ra = R(a), *rb = R(b);
  if (!d || !ra || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  // A copy needs only the first source, so b is checked after this.
  if (mode == RGN_COPY) {
    d->rgn = ra->rgn;
    return d->rgn.Complexity();
  }
  if (!rb) return ERROR;
  // The target may be one of the sources: the new region is complete before it is assigned.
  d->rgn = Combine(ra->rgn, rb->rgn, mode);
  return d->rgn.Complexity();
}

int OffsetRgn(HRGN h, int dx, int dy) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  Region *r = R(h);
  if (!r) return ERROR;
  r->rgn.Offset(dx, dy);
  return r->rgn.Complexity();
}

BOOL PtInRegion(HRGN h, int x, int y) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  Region *r = R(h);
  return r && r->rgn.Contains(x, y);
}

BOOL RectInRegion(HRGN h, const RECT *rc) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  Region *r = R(h);
  if (!r || !rc) return FALSE;
  Rgn t;
  t.SetRect(rc->left, rc->top, rc->right, rc->bottom);
  // Rectangles that only touch do not count: a region ending at column 10 and a rectangle starting
  // there give FALSE.
  return Combine(r->rgn, t, RGN_AND).rects.empty() ? FALSE : TRUE;
}

BOOL EqualRgn(HRGN a, HRGN b) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  Region *ra = R(a), *rb = R(b);
  if (!ra || !rb) return FALSE;
  if (ra->rgn.rects.size() != rb->rgn.rects.size()) return FALSE;
  // Settles two empty regions without comparing memory, as an empty vector's data may be null.
  if (ra->rgn.rects.empty()) return TRUE;
  // Compares the rectangle lists themselves. This works because AddBand and CombineIv merge
  // whatever can be merged, so equal areas end up as equal lists.
  return std::memcmp(ra->rgn.rects.data(), rb->rgn.rects.data(), sizeof(RECT) * ra->rgn.rects.size()) == 0;
}

int GetRgnBox(HRGN h, LPRECT rc) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  Region *r = R(h);
  if (!r || !rc) return ERROR;
  *rc = r->rgn.box;
  return r->rgn.Complexity();
}

BOOL SetRectRgn(HRGN h, int l, int t, int r, int b) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  Region *o = R(h);
  if (!o) return FALSE;
  // Replaces the contents and keeps the handle.
  o->rgn.SetRect(l, t, r, b);
  return TRUE;
}

DWORD GetRegionData(HRGN h, DWORD size, LPRGNDATA data) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  Region *r = R(h);
  if (!r) return 0;
  DWORD need = (DWORD)(sizeof(RGNDATAHEADER) + sizeof(RECT) * r->rgn.rects.size());
  // The usual use is two calls, one with null to learn the size and one to fetch. A buffer that is
  // too small gets nothing and the call returns 0. ExtCreateRegion accepts the layout written
  // here.
  if (!data) return need;
  if (size < need) return 0;
  data->rdh.dwSize = sizeof(RGNDATAHEADER);
  data->rdh.iType = RDH_RECTANGLES;
  data->rdh.nCount = (DWORD)r->rgn.rects.size();
  data->rdh.nRgnSize = (DWORD)(sizeof(RECT) * r->rgn.rects.size());
  data->rdh.rcBound = r->rgn.box;
  if (!r->rgn.rects.empty())
    std::memcpy((BYTE *)data + sizeof(RGNDATAHEADER), r->rgn.rects.data(), sizeof(RECT) * r->rgn.rects.size());
  return need;
}

}  // extern "C"
