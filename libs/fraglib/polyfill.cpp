// Antialiased polygon filling into 8-bit mask rows: one sampling line per row at its
// vertical centre, even-odd spans between crossings, end pixels blended by the share of
// the pixel inside, in whole percent.
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "fraginternal.h"

namespace frg {
namespace {

struct Crossing {
  double x;  // tenths of a pixel
  bool flat;
  bool horizontal;  // from a horizontal edge lying on the sampling line
  int edge;         // index of the edge's first point
  long long x0, y0, x1, y1;
};

struct Row {
  BYTE *p;
  int width;
  int value;
  // Blends pixel c with an outside share q percent.
  void Blend(long long c, int q) const {
    if (c < 0 || c >= width) return;
    q = std::clamp(q, 0, 100);
    p[c] = (BYTE)(((100 - q) * value + q * p[c]) / 100);
  }
  void Fill(long long a, long long b) const {  // pixels a .. b
    a = std::max<long long>(a, 0);
    b = std::min<long long>(b, (long long)width - 1);
    for (long long c = a; c <= b; ++c) p[c] = (BYTE)value;
  }
};

int Percent(double v) { return (int)std::trunc(v); }

// One end of a span: blends the end pixels and answers the first (left end) or last
// (right end) pixel still to be filled. other is the pixel of the span's other end.
long long SpanEnd(const Row &row, const Crossing &c, int y, bool left, long long other) {
  const double xp = c.x / 10.0;
  const long long i = (long long)std::trunc(xp);
  if (!c.flat) {
    int f = Percent(100.0 * ((double)i + 1 - xp));
    row.Blend(i, left ? 100 - f : f);
    return left ? i + 1 : i - 1;
  }
  const double dx = (double)(c.x1 - c.x0), dy = (double)(c.y1 - c.y0);
  if (dx == 0) {  // cannot happen for a flat edge; treat as steep
    int f = Percent(100.0 * ((double)i + 1 - xp));
    row.Blend(i, left ? 100 - f : f);
    return left ? i + 1 : i - 1;
  }
  const double slope = dy / dx;
  // a horizontal edge would belong to every column: keep the walk on its own extent
  const long long lo = (long long)std::floor(std::min(c.x0, c.x1) / 10.0) - 1;
  const long long hi = (long long)std::floor(std::max(c.x0, c.x1) / 10.0) + 1;
  auto height = [&](long long col) { return ((double)col + 0.5 - c.x0 / 10.0) * slope + c.y0 / 10.0; };
  auto belongs = [&](long long col) {
    if (col < lo || col > hi) return false;
    double e = height(col);
    return y < e && e < y + 1;
  };
  // The columns that belong to the edge in this row form one run [a, b]: the edge's height
  // is linear in the column. Estimate its ends, then settle them column by column.
  long long a = lo, b = hi;
  if (slope != 0) {
    double c1 = (y - c.y0 / 10.0) / slope + c.x0 / 10.0 - 0.5, c2 = (y + 1 - c.y0 / 10.0) / slope + c.x0 / 10.0 - 0.5;
    double from = std::clamp(std::min(c1, c2), (double)lo - 2, (double)hi + 2);
    double to = std::clamp(std::max(c1, c2), (double)lo - 2, (double)hi + 2);
    a = (long long)std::floor(from) - 1;
    b = (long long)std::ceil(to) + 1;
    for (int k = 0; k < 4 && a <= b && !belongs(a); ++k) ++a;
    for (int k = 0; k < 4 && a <= b && !belongs(b); ++k) --b;
  } else if (!belongs(i)) {
    a = 1, b = 0;
  }
  auto outsideShare = [&](long long col) {
    int bl = Percent(100.0 * (y + 1 - height(col)));
    bool belowOutside = left ? slope > 0 : !(slope > 0);
    return belowOutside ? bl : 100 - bl;
  };
  auto blendRun = [&](long long from, long long to) {  // from <= to; only the row's columns
    for (long long col = std::max<long long>(from, 0); col <= std::min<long long>(to, (long long)row.width - 1); ++col)
      row.Blend(col, outsideShare(col));
  };
  const bool run = a <= b && belongs(a) && belongs(b);
  long long next = left ? i + 1 : i - 1;
  if (run && i >= a && i <= b) {
    // on the span's side, from the crossing's pixel towards the other end, never reaching it
    const long long far = left ? std::min(b, other - 1) : std::max(a, other + 1);
    if (left ? far >= i : far <= i) {
      if (left)
        blendRun(i, far);
      else
        blendRun(far, i);
      next = left ? far + 1 : far - 1;
    }
  }
  // on the outer side, from the neighbouring pixel away from the span
  const long long out = left ? i - 1 : i + 1;
  if (run && out >= a && out <= b) {
    if (left)
      blendRun(a, out);
    else
      blendRun(out, b);
  }
  return next;
}

void FillPair(const Row &row, const Crossing &a, const Crossing &b, int y) {
  const double xa = a.x / 10.0, xb = b.x / 10.0;
  const long long i0 = (long long)std::trunc(xa), i1 = (long long)std::trunc(xb);
  if (i0 == i1) {
    int p0 = Percent(100.0 * ((double)i0 + 1 - xa)), p1 = Percent(100.0 * ((double)i1 + 1 - xb));
    int p = (100 - p1) * p0 / 100;
    row.Blend(i0, 100 - p);
    return;
  }
  if (a.horizontal && b.horizontal && a.edge == b.edge) {
    int h0 = Percent(100.0 * ((double)i0 + 1 - xa));
    int h1 = 100 - Percent(100.0 * ((double)i1 + 1 - xb));
    row.Blend(i0, 100 - h0 / 2);
    row.Blend(i1, 100 - h1 / 2);
    for (long long c = std::max<long long>(i0 + 1, 0); c < std::min<long long>(i1, row.width); ++c) row.Blend(c, 50);
    return;
  }
  long long first = SpanEnd(row, a, y, true, i1);
  long long last = SpanEnd(row, b, y, false, i0);
  row.Fill(first, last);
}

}  // namespace

bool FillPolygonAA(WAPIX *target, int width, int height, const POINT *points, int n, int value, bool tenths) {
  if (!target || !points || n < 2) return false;
  std::vector<long long> X(n), Y(n);
  bool sameX = true, sameY = true;
  for (int k = 0; k < n; ++k) {
    X[k] = tenths ? points[k].x : 10LL * points[k].x;
    Y[k] = tenths ? points[k].y : 10LL * points[k].y;
    sameX = sameX && points[k].x == points[0].x;
    sameY = sameY && points[k].y == points[0].y;
  }
  if (sameX || sameY) return false;
  long long minY = LLONG_MAX, maxY = LLONG_MIN;
  for (int k = 0; k < n; ++k) {
    minY = std::min<long long>(minY, points[k].y);
    maxY = std::max<long long>(maxY, points[k].y);
  }
  long long first = tenths ? minY / 10 : minY, end = tenths ? (maxY + 5) / 10 : maxY;
  first = std::max<long long>(first, 0);
  end = std::min<long long>(end, height);
  // edges in the order their lower end is reached, and the vertices by height, so that a
  // row looks only at the edges and vertices that reach it
  std::vector<int> byTop(n), vertices(n);
  auto lowY = [&](int k) { return std::min(Y[k], Y[(k + 1) % n]); };
  auto highY = [&](int k) { return std::max(Y[k], Y[(k + 1) % n]); };
  for (int k = 0; k < n; ++k) byTop[k] = vertices[k] = k;
  std::sort(byTop.begin(), byTop.end(), [&](int a, int b) { return lowY(a) < lowY(b); });
  std::sort(vertices.begin(), vertices.end(), [&](int a, int b) { return Y[a] < Y[b]; });
  size_t nextEdge = 0, nextVertex = 0;
  std::vector<int> active;
  std::vector<Crossing> xs;
  for (long long y = first; y < end; ++y) {
    const long long s = 10 * y + 5;
    while (nextEdge < byTop.size() && lowY(byTop[nextEdge]) <= s) active.push_back(byTop[nextEdge++]);
    active.erase(std::remove_if(active.begin(), active.end(), [&](int k) { return highY(k) < s; }), active.end());
    xs.clear();
    for (int k : active) {
      const int k1 = (k + 1) % n;
      const long long x0 = X[k], y0 = Y[k], x1 = X[k1], y1 = Y[k1];
      if (y0 == y1) {  // horizontal edge on the line
        xs.push_back({(double)x0, true, true, k, x0, y0, x1, y1});
        xs.push_back({(double)x1, true, true, k, x0, y0, x1, y1});
      } else if (s != y0 && s != y1) {
        double x = (double)x0 + (double)(s - y0) * (double)(x1 - x0) / (double)(y1 - y0);
        xs.push_back({x, std::llabs(y1 - y0) < std::llabs(x1 - x0), false, k, x0, y0, x1, y1});
      }
    }
    // vertices on the sampling line, once each
    while (nextVertex < vertices.size() && Y[vertices[nextVertex]] < s) ++nextVertex;
    for (size_t i = nextVertex; i < vertices.size() && Y[vertices[i]] == s; ++i) {
      const int v = vertices[i];
      const int pv = (v + n - 1) % n, nv = (v + 1) % n;
      if (Y[pv] == s || Y[nv] == s) continue;  // a horizontal edge meets here
      const bool sameSide = (Y[pv] > s) == (Y[nv] > s);
      xs.push_back({(double)X[v], true, false, pv, X[pv], Y[pv], X[v], Y[v]});
      if (sameSide) xs.push_back({(double)X[v], true, false, v, X[v], Y[v], X[nv], Y[nv]});
    }
    if (xs.size() < 2) continue;
    std::stable_sort(xs.begin(), xs.end(), [](const Crossing &a, const Crossing &b) { return a.x < b.x; });
    BYTE *p = GetWAPIXRow((int)y, target);
    if (!p) continue;
    Row row{p, width, value};
    for (size_t k = 0; k + 1 < xs.size(); k += 2) FillPair(row, xs[k], xs[k + 1], (int)y);
  }
  return true;
}

}  // namespace frg
