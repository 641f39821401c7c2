// Rectangle and polygon fragments.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "fraginternal.h"

using namespace ZkWA2000;

namespace frg {
namespace {

// 32-bit sums as the original arithmetic makes them: wrapped, never undefined.

// ---- rectangle -----------------------------------------------------------------------------

FRGRECTREC *AsRect(FRAGMENT *f) { return reinterpret_cast<FRGRECTREC *>(f); }

int RectBound(FRAGMENT *f, LVRECT *out) {
  *out = AsRect(f)->rect;
  return 1;
}

// Sets the mask pixels inside r (image coordinates, either corner order) to value.
int FillRectInMask(FRAGMENT *mask, long long l, long long t, long long r, long long b, BYTE value) {
  // A rectangle with negative size arrives with its edges reversed: x = 10 and width = -4 give l =
  // 10 and r = 6, swapped here to 6 and 10.
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  FRGMASKREC *m = AsMask(mask);
  WAINFO info;
  if (!FillWAInfo(m->wa, &info)) return 0;
  l = std::max<long long>(l - m->x, 0);
  r = std::min<long long>(r - m->x, info.width);
  t = std::max<long long>(t - m->y, 0);
  b = std::min<long long>(b - m->y, info.height);
  // A rectangle that misses the mask counts as success, with nothing written.
  if (l >= r || t >= b) return 1;
  Ptr<ReadWA::Access> acc = m->wa->GetAccess();
  for (long long y = t; y < b; ++y) std::memset(acc->GetWriteRow((int)y) + l, value, (size_t)(r - l));
  return 1;
}

// Table 14 sets the covered pixels to 255 and table 2 sets them to 0; any other value returns 0
// with the mask untouched. The inverted flag is not looked at here.
int RectDraw(FRAGMENT *mask, FRAGMENT *f, int t) {
  if (t != 14 && t != 2) return 0;
  const LVRECT &r = AsRect(f)->rect;
  return FillRectInMask(mask, r.x, r.y, (long long)r.x + r.width, (long long)r.y + r.height, t == 14 ? 255 : 0);
}

int RectSetOrigin(FRAGMENT *f, const POINT *p) {
  AsRect(f)->rect.x = p->x;
  AsRect(f)->rect.y = p->y;
  return 1;
}

int NoAntialias(FRAGMENT *, int) { return 0; }

// The low bits are 1 for inside and 2 for outside; 16, 32, 64 and 128 are added near the left,
// right, top and bottom edge. In a rectangle at (10, 10) sized 5 x 5, the point (10, 10) gives 1 +
// 16 + 64 = 81.
int RectPointTest(FRAGMENT *f, const POINT *p) {
  const LVRECT &r = AsRect(f)->rect;
  const long long x = p->x, y = p->y, left = r.x, top = r.y, right = left + r.width, bottom = top + r.height;
  int in = (x >= left && x < right && y >= top && y < bottom) ? 1 : 2;
  // Swaps 1 and 2; the edge bits added below do not depend on inversion.
  if (f->inverted) in = 3 - in;
  const bool rows = top - 1 <= y && y <= bottom, cols = left - 1 <= x && x <= right;
  // Each edge is two pixels thick, one on either side of the border: with left = 10 and width 5, x
  // = 9 or 10 hits the left edge and x = 14 or 15 the right one.
  if (left - 1 <= x && x <= left && rows) in |= 16;
  if (right - 1 <= x && x <= right && rows) in |= 32;
  if (top - 1 <= y && y <= top && cols) in |= 64;
  if (bottom - 1 <= y && y <= bottom && cols) in |= 128;
  return in;
}


// Prepares the state that RectSmoothRow and RectDistanceRow read and ShapeEndSmooth frees. The
// bound is taken once here, so the rows keep using it even if the rectangle is moved meanwhile.
FrgEdgeState *RectBeginSmooth(FRAGMENT *f, int) {
  LVRECT b;
  if (!GetFragmentBoundRect(f, &b)) return nullptr;
  auto *s = static_cast<ShapeEdgeState *>(AllocFixed(sizeof(ShapeEdgeState)));
  if (!s) return nullptr;
  s->type = FRGT_RECT;
  // The state holds a share of the fragment until ShapeEndSmooth gives it back through
  // DeleteFragment.
  ShareFragment(f);
  s->f = f;
  s->bound = b;
  return reinterpret_cast<FrgEdgeState *>(s);
}

// Turns a distance from the edge, 1 for the outermost pixel, into a weight up to 255. For width 3,
// d = 1 puts 255 / 4, rounded to 64, into Ramp, and d = 4 gives 255 at once.
int EdgeWeight(long long d, int width) {
  if (d > width) return 255;
  // The test above keeps d within int range for the cast. Width INT_MAX is used as it is, because
  // adding 1 would overflow.
  return Ramp(std::clamp(MulDiv((int)d, 255, width == INT_MAX ? INT_MAX : width + 1), 0, 255));
}

// Writes one row of smoothed values: 255 outside and 0 deep inside, or the reverse when inverted.
// The weight of a pixel is the product of its vertical and horizontal edge weights.
int RectSmoothRow(BYTE *out, int y, int x, int count, int width, FrgEdgeState *es) {
  auto *s = reinterpret_cast<ShapeEdgeState *>(es);
  if (count < 1 || width < 0) return 0;
  const bool inv = s->f->inverted != 0;
  const BYTE U = inv ? 0 : 255;
  const LVRECT &r = s->bound;
  const long long top = r.y, bottom = top + r.height, left = r.x, right = left + r.width;
  // The whole row starts with the outside value, so the early returns and skipped pixels below
  // need no writes.
  std::memset(out, U, (size_t)count);
  if (y < top || y >= bottom) return 1;
  // The distance to the nearer of the top and bottom edge, counted from 1: with top = 10 and
  // bottom = 20, both y = 10 and y = 19 give 1.
  const int wy = width == 0 ? 255 : EdgeWeight(std::min<long long>(y - top, bottom - 1 - y) + 1, width);
  if (wy == 0) return 1;
  const long long a = std::max<long long>(x, left), b = std::min<long long>((long long)x + count, right);
  for (long long px = a; px < b; ++px) {
    BYTE &o = out[px - x];
    if (width == 0) {
      o = inv ? 255 : 0;
      continue;
    }
    const int wx = EdgeWeight(std::min<long long>(px - left, right - 1 - px) + 1, width);
    if (wx == 0) continue;  // U
    int w;
    if (wx == 255)
      w = wy;
    else if (wy == 255)
      w = wx;
    else
      w = MulDiv(wx, wy, 255);
    o = (BYTE)(inv ? w : 255 - w);
  }
  return 1;
}

// Gives each pixel's distances to the four edges, 0 on the outermost pixel. With left = 10 and
// width 5, px = 12 gives 2 to the left and 2 to the right. Inverted rectangles are refused.
int RectDistanceRow(EdgeDistances *out, int y, int x, int count, FrgEdgeState *es) {
  auto *s = reinterpret_cast<ShapeEdgeState *>(es);
  if (count < 1 || s->f->inverted) return 0;
  const LVRECT &r = s->bound;
  const long long top = r.y, bottom = top + r.height, left = r.x, right = left + r.width;
  for (int i = 0; i < count; ++i) {
    const long long px = (long long)x + i;
    if (y < top || y >= bottom || px < left || px >= right) {
      // Outside pixels are marked in left alone; right, up and down keep whatever they held, so a
      // reader must check left first.
      out->left[i] = -1;
      continue;
    }
    out->left[i] = (int)(px - left);
    out->right[i] = (int)(right - 1 - px);
    out->up[i] = (int)(y - top);
    out->down[i] = (int)(bottom - 1 - y);
  }
  return 1;
}

// ---- polygon -------------------------------------------------------------------------------

FRGPOLYGONREC *AsPoly(FRAGMENT *f) { return reinterpret_cast<FRGPOLYGONREC *>(f); }

// Rounds up to a multiple of 16 with 16 as the least: 0 and 16 give 16, 17 gives 32.
long long CapacityFor(long long count) { return std::max<long long>(16, (count + 15) / 16 * 16); }

int PolyInitCopy(FRAGMENT *copy, const FRAGMENT *) {
  FRGPOLYGONREC *p = AsPoly(copy);
  const POINT *src = p->points;
  // The pointer that came with the copied record belongs to the source. Clearing it first means a
  // failure below cannot lead PolyFree to free the source's array.
  p->points = nullptr;
  if (p->count < 0 || (p->count > 0 && !src)) return 0;
  long long cap = CapacityFor(p->count);
  auto *pts = static_cast<POINT *>(AllocLocked(sizeof(POINT) * (size_t)cap));
  if (!pts) return 0;
  if (p->count) std::memcpy(pts, src, sizeof(POINT) * (size_t)p->count);
  p->points = pts;
  p->capacity = (int)cap;
  return 1;
}

int PolyFree(FRAGMENT *f) {
  FreeLocked(AsPoly(f)->points);
  AsPoly(f)->points = nullptr;
  return 1;
}

// The bound reaches one pixel beyond the outermost vertices. An empty polygon sets just width and
// height, so x and y must not be relied on then.
int PolyBound(FRAGMENT *f, LVRECT *out) {
  FRGPOLYGONREC *p = AsPoly(f);
  if (p->count <= 0 || !p->points) {
    out->width = out->height = 0;
    return 1;
  }
  if (p->count == 1) {
    *out = LVRECT{Sub(p->points[0].x, 1), Sub(p->points[0].y, 1), 3, 3};
    return 1;
  }
  int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
  for (int i = 0; i < p->count; ++i) {
    minX = std::min<int>(minX, p->points[i].x);
    maxX = std::max<int>(maxX, p->points[i].x);
    minY = std::min<int>(minY, p->points[i].y);
    maxY = std::max<int>(maxY, p->points[i].y);
  }
  *out = LVRECT{Sub(minX, 1), Sub(minY, 1), Add(Sub(maxX, minX), 3), Add(Sub(maxY, minY), 3)};
  return 1;
}

// Draws with 255 for table 14 and 0 for table 2. The antialiased case hands vertices relative to
// the mask's origin to FillPolygonAA; the plain case below fills rows itself from a list of edges
// sorted by their start.
int PolyDraw(FRAGMENT *mask, FRAGMENT *f, int t) {
  if (t != 14 && t != 2) return 0;
  FRGPOLYGONREC *p = AsPoly(f);
  FRGMASKREC *m = AsMask(mask);
  const int n = p->count;
  if (n <= 0 || !p->points) return 1;  // nothing to draw
  const BYTE value = t == 14 ? 255 : 0;
  WAINFO info;
  if (!FillWAInfo(m->wa, &info)) return 0;
  std::vector<POINT> pts(n);
  if (p->antialias) {
    for (int i = 0; i < n; ++i) pts[i] = POINT{Sub(p->points[i].x, m->x), Sub(p->points[i].y, m->y)};
    WAPIX *px = NewWAPIX(m->wa, 1);
    if (!px) return 0;
    try {
      FillPolygonAA(px, info.width, info.height, pts.data(), n, value, false);
    } catch (...) {
      delete px;
      return 0;
    }
    delete px;
    return 1;
  }
  // The platform's polygon fill without a pen, worked out row by row straight into the
  // mask: in the bottom-up bitmap of the mask (device row Y = H - 1 - mask row), each row
  // gets the pixels whose centres lie between crossings of the row's centre line, paired
  // by the fill mode. The vertices are pixel corners, mapped as the rectangle's edges are
  // (y to H - y), so that the plain fill covers the rows of the antialiased one.
  const int W = info.width, H = info.height;
  struct Edge {
    long long x0, y0, x1, y1;
    int dir;
  };
  std::vector<Edge> edges;
  for (int i = 0; i < n; ++i) {
    const POINT &a = p->points[i], &b = p->points[(i + 1) % n];
    long long ax = (long long)a.x - m->x, ay = (long long)H - ((long long)a.y - m->y);
    long long bx = (long long)b.x - m->x, by = (long long)H - ((long long)b.y - m->y);
    // A horizontal edge crosses no centre line, and leaving it out keeps dy from being 0 in the
    // division below.
    if (ay == by) continue;
    // Edges are stored with y0 < y1, and dir remembers which way they originally ran for the
    // winding count.
    if (ay < by)
      edges.push_back({ax, ay, bx, by, 1});
    else
      edges.push_back({bx, by, ax, ay, -1});
  }
  if (n < 2 || edges.empty()) return 1;
  std::sort(edges.begin(), edges.end(), [](const Edge &a, const Edge &b) { return a.y0 < b.y0; });
  long long top = edges.front().y0, bottom = LLONG_MIN;
  for (const Edge &e : edges) bottom = std::max(bottom, e.y1);
  // Clipping limits the loop to rows the mask has. Edges that start below row 0 are still picked
  // up on the first pass, and those already finished are removed again.
  top = std::max<long long>(top, 0);
  bottom = std::min<long long>(bottom, H);
  WAPIX *px = NewWAPIX(m->wa, 1);
  if (!px) return 0;
  // Any stored mode other than WINDING is filled as ALTERNATE.
  const int mode = p->fillMode == WINDING ? WINDING : ALTERNATE;
  struct Cross {
    __int128 x;
    int dir;
  };
  std::vector<Cross> xs;
  std::vector<const Edge *> active;
  size_t next = 0;
  int result = 1;
  for (long long Y = top; Y < bottom; ++Y) {
    while (next < edges.size() && edges[next].y0 <= Y) active.push_back(&edges[next++]);
    // An edge counts for y0 <= Y < y1, so a vertex where one edge ends and the next begins is not
    // counted twice on a row.
    active.erase(std::remove_if(active.begin(), active.end(), [&](const Edge *e) { return e->y1 <= Y; }), active.end());
    xs.clear();
    for (const Edge *e : active) {
      const __int128 dy = e->y1 - e->y0;
      // num / den is the crossing with the line Y + 1/2, less half a pixel; rounded up, it is the
      // first pixel whose centre is at or right of the crossing. For the edge (0,0)-(4,4) and Y =
      // 1, num = 12 - 4 = 8 and den = 8 give pixel 1, whose centre 1.5 lies on the edge. The
      // products can exceed 64 bits.
      const __int128 num = 2 * (__int128)e->x0 * dy + (2 * (__int128)Y + 1 - 2 * (__int128)e->y0) * (e->x1 - e->x0) - dy;
      const __int128 den = 2 * dy;
      __int128 q = num / den;
      // Integer division drops the fraction toward zero, which already rounds negative values up;
      // positive ones need the extra step, as 5 / 4 gives 1 and must become 2.
      if (num % den != 0 && num > 0) ++q;
      xs.push_back({q, e->dir});
    }
    if (xs.size() < 2) continue;
    std::sort(xs.begin(), xs.end(), [](const Cross &a, const Cross &b) { return a.x < b.x; });
    // Turns the bottom-up row back into a mask row: Y = 0 is row H - 1.
    BYTE *row = GetWAPIXRow((int)(H - 1 - Y), px);
    if (!row) {
      result = 0;
      // Leaves the loop instead of returning, so that px is still deleted.
      break;
    }
    auto span = [&](__int128 a, __int128 b) {
      // Clipping to the row comes before the narrowing casts, since crossings may lie far outside
      // the mask.
      a = std::max<__int128>(a, 0);
      b = std::min<__int128>(b, W);
      if (a < b) std::memset(row + (size_t)a, value, (size_t)(b - a));
    };
    if (mode == WINDING) {
      int w = 0;
      for (size_t i = 0; i + 1 < xs.size(); ++i) {
        w += xs[i].dir;
        // Fills while the running sum of directions is not 0. Directions 1, 1, -1, -1 give sums 1,
        // 2, 1 and fill all three gaps, where the alternate pairing below would leave the middle
        // one empty.
        if (w != 0) span(xs[i].x, xs[i + 1].x);
      }
    } else {
      for (size_t i = 0; i + 1 < xs.size(); i += 2) span(xs[i].x, xs[i + 1].x);
    }
  }
  delete px;
  return result;
}

// Shifts the vertices so that the bound of PolyBound, border included, starts at pt. With the
// leftmost vertex at 10 and pt->x = 0, dx is -9 and that vertex lands on 1.
int PolySetOrigin(FRAGMENT *f, const POINT *pt) {
  LVRECT b;
  if (!PolyBound(f, &b)) return 0;
  FRGPOLYGONREC *p = AsPoly(f);
  // PolyBound succeeds for an empty polygon without setting x and y, so this return must come
  // before they are used.
  if (p->count <= 0 || !p->points) return 1;
  const int dx = Sub(pt->x, b.x), dy = Sub(pt->y, b.y);
  for (int i = 0; i < p->count; ++i) {
    p->points[i].x = Add(p->points[i].x, dx);
    p->points[i].y = Add(p->points[i].y, dy);
  }
  return 1;
}

// Returns the previous setting, not a success code.
int PolyAntialias(FRAGMENT *f, int on) {
  int old = AsPoly(f)->antialias;
  AsPoly(f)->antialias = on;
  return old;
}

// Whether the pixel lies in the platform's region of the polygon: on each pixel row the
// region holds the pixels whose centres lie between the crossings of the row's centre
// line with the edges, paired by the fill mode. Worked out for the one row, so that a
// polygon of any size is tested without building its region.
bool InPolygonRegion(const POINT *p, int n, int mode, long long px, long long py) {
  struct Cross {
    __int128 x;
    int dir;
  };
  std::vector<Cross> xs;
  for (int i = 0; i < n; ++i) {
    // These are copies, because the swap below must not disturb the polygon's own points.
    POINT a = p[i], b = p[(i + 1) % n];
    if (a.y == b.y) continue;
    int dir = 1;
    if (a.y > b.y) {
      std::swap(a, b);
      dir = -1;
    }
    // The same half-open rule as in PolyDraw: the lower end of the range counts and the upper does
    // not, so a vertex shared by two edges running on in the same direction yields one crossing.
    if (!(a.y <= py && py < b.y)) continue;
    const __int128 dy = (__int128)b.y - a.y;
    // the first pixel whose centre lies at or right of the crossing
    const __int128 num = 2 * (__int128)a.x * dy + (2 * (__int128)py + 1 - 2 * (__int128)a.y) * ((__int128)b.x - a.x) - dy;
    const __int128 den = 2 * dy;
    __int128 q = num / den;
    if (num % den != 0 && num > 0) ++q;
    xs.push_back({q, dir});
  }
  std::sort(xs.begin(), xs.end(), [](const Cross &a, const Cross &b) { return a.x < b.x; });
  if (mode == WINDING) {
    int w = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
      w += xs[i].dir;
      if (w != 0 && xs[i].x <= px && px < xs[i + 1].x) return true;
    }
    return false;
  }
  for (size_t i = 0; i + 1 < xs.size(); i += 2)
    if (xs[i].x <= px && px < xs[i + 1].x) return true;
  return false;
}

// Combines 1 for inside or 2 for outside with 16 near a vertex or 32 near an edge, and puts the
// index of that vertex or edge in the bits from 16 up. Vertex 3 hit from inside gives (3 << 16) +
// 17 = 196625.
int PolyPointTest(FRAGMENT *f, const POINT *pt) {
  FRGPOLYGONREC *p = AsPoly(f);
  const int n = p->points ? p->count : 0;
  const bool inside = n >= 2 && InPolygonRegion(p->points, n, p->fillMode == WINDING ? WINDING : ALTERNATE, pt->x, pt->y);
  int in = inside ? 1 : 2;
  if (f->inverted) in = 3 - in;
  // Vertices are tried before edges, since a point near a vertex is usually near its edges too. Of
  // several close vertices the lowest index wins.
  for (int i = 0; i < n; ++i) {
    long long dx = (long long)pt->x - p->points[i].x, dy = (long long)pt->y - p->points[i].y;
    if (dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2) return (i << 16) | 16 | in;
  }
  for (int i = 0; i < n; ++i) {
    const POINT &a = p->points[i], &b = p->points[(i + 1) % n];
    const __int128 dx = (long long)pt->x - a.x, dy = (long long)pt->y - a.y;
    const __int128 ex = (long long)b.x - a.x, ey = (long long)b.y - a.y;
    const __int128 ee = ex * ex + ey * ey;
    // Two equal neighbouring points make an edge of length 0, which would divide by zero below.
    if (ee == 0) continue;
    const __int128 de = dx * ex + dy * ey;
    // de places the foot of the perpendicular along the edge; outside 0 to ee it falls beyond an
    // end, and the edge is not hit.
    if (de < 0 || de > ee) continue;
    const __int128 cross = dx * ey - dy * ex;
    // beyond 2^40 the square exceeds 25 times any edge length squared
    const __int128 limit = (__int128)1 << 40;
    // cross * cross / ee is the squared distance to the edge, so a hit lies closer than 5 pixels.
    // For the edge (0,0)-(10,0), the point (5,4) gives 1600 / 100 = 16 and hits, while (5,5) gives
    // 25 and does not. The limit is tested first so that the square fits in 128 bits.
    if (cross < limit && cross > -limit && cross * cross / ee < 25) return (i << 16) | 32 | in;
  }
  return in;
}

}  // namespace

// Undoes RectBeginSmooth: the fragment's share is given back before the state that holds the
// pointer to it is freed.
int ShapeEndSmooth(FrgEdgeState *es) {
  auto *s = reinterpret_cast<ShapeEdgeState *>(es);
  FreeFixed(s->chord);
  DeleteFragment(s->f);
  FreeFixed(s);
  return 1;
}

// Entries match the fields of TypeOps by position. A null entry, such as the fifth for making a
// mask, means the rectangle supplies no function for that operation.
extern const TypeOps kRectOps = {
    OpInitNothing, OpNothing,      RectBound,       RectDraw,       nullptr,         RectSetOrigin,
    OpSwapNothing, NoAntialias,    RectPointTest,   OpIsInverted,   OpSetInversion,  RectBeginSmooth,
    RectSmoothRow, RectDistanceRow, ShapeEndSmooth, nullptr,
};

// The polygon has no smoothing functions of its own, so those four entries are null, as are the
// ones for making a mask and for changed data.
extern const TypeOps kPolygonOps = {
    PolyInitCopy,  PolyFree,      PolyBound,     PolyDraw,     nullptr,        PolySetOrigin,
    OpSwapNothing, PolyAntialias, PolyPointTest, OpIsInverted, OpSetInversion, nullptr,
    nullptr,       nullptr,       nullptr,       nullptr,
};

}  // namespace frg

using namespace frg;

extern "C" {

FRAGMENT *CreateRectFrg(const LVRECT *rect, int inverted) {
  if (!rect) return nullptr;
  FRGRECTREC rec{};
  rec.h.type = FRGT_RECT;
  rec.h.inverted = inverted ? 1 : 0;
  rec.rect = *rect;
  return CreateFragmentIndirect(&rec.h);
}

// Copies the points, so the caller keeps its own array. A count of 0 is accepted and gives an
// empty polygon with room for 16 points.
FRAGMENT *CreatePolygonFrg(const POINT *points, int count, int fillMode, int inverted) {
  if (count < 0 || (count > 0 && !points)) return nullptr;
  FRAGMENT *f = AllocRecord(FRGT_POLYGON, true);
  if (!f) return nullptr;
  FRGPOLYGONREC *p = AsPoly(f);
  const long long cap = CapacityFor(count);
  p->points = static_cast<POINT *>(AllocLocked(sizeof(POINT) * (size_t)cap));
  if (!p->points) {
    FreeRecord(f);
    return nullptr;
  }
  if (count) std::memcpy(p->points, points, sizeof(POINT) * (size_t)count);
  p->count = count;
  p->capacity = (int)cap;
  p->fillMode = fillMode;
  f->inverted = inverted ? 1 : 0;
  return f;
}

int GetPolygonFrgSize(FRAGMENT *f) { return IsType(f, FRGT_POLYGON) ? AsPoly(f)->count : -1; }
// Hands out the fragment's own array, not a copy. AddPointToPolygonFrg may move it, so the pointer
// should be fetched again after adding points.
POINT *GetPolygonFrgArray(FRAGMENT *f) { return IsType(f, FRGT_POLYGON) ? AsPoly(f)->points : nullptr; }
int GetPolygonFrgFillMode(FRAGMENT *f) { return IsType(f, FRGT_POLYGON) ? AsPoly(f)->fillMode : -1; }

// Appends a point and returns the new count, or -1 on failure. A full array grows by 16 places,
// and the record's pointer and capacity are changed just after the reallocation has succeeded.
int AddPointToPolygonFrg(FRAGMENT *f, int x, int y) {
  if (!IsType(f, FRGT_POLYGON)) return -1;
  FRGPOLYGONREC *p = AsPoly(f);
  if (p->count < 0 || p->count == INT_MAX || (p->count > 0 && !p->points)) return -1;
  if (p->count >= p->capacity || !p->points) {
    const long long cap = std::max<long long>(p->capacity, p->count) + 16;
    if (cap > INT_MAX) return -1;
    void *n = ReAllocLocked(p->points, sizeof(POINT) * (size_t)cap);
    if (!n) return -1;
    p->points = static_cast<POINT *>(n);
    p->capacity = (int)cap;
  }
  p->points[p->count] = POINT{x, y};
  return ++p->count;
}

// Lowers the count and keeps the memory, so the next added point reuses the place. A result of 0
// means the polygon is now empty; -1 means there was nothing to remove or the type is wrong.
int DeletePolygonFrgLastPoint(FRAGMENT *f) {
  if (!IsType(f, FRGT_POLYGON) || AsPoly(f)->count <= 0) return -1;
  return --AsPoly(f)->count;
}

// Stores the mode unchecked, and GetPolygonFrgFillMode returns it as given, though drawing and
// point tests treat anything but WINDING as ALTERNATE.
int SetPolygonFrgFillMode(FRAGMENT *f, int mode) {
  if (!IsType(f, FRGT_POLYGON)) return 0;
  AsPoly(f)->fillMode = mode;
  return 1;
}

}  // extern "C"
