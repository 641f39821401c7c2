// Mapping onto a quadrilateral (each written pixel's source position mapped forward by the
// bilinear interpolation of the corners), the quadrilateral helpers and bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include <fraglib.h>

#include "imagexform.h"

using ZkWA2000::WA;

namespace {

// 16-bit grey, 60 x 40: one picture holding 1024 (x + 1), the other 1024 (y + 1), so the
// bilinear sample tells the column and 1/15 steps of the fraction it was taken from.
WA *QuadRamp(bool alongX) {
  WA *wa = NewWA(32, 60, 40, nullptr);
  WAPIX p(wa, 1);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) p.SetPixel(x, y, WORD(1024 * ((alongX ? x : y) + 1)), 0, 0);
  return wa;
}

unsigned QuadPx(WA *wa, int x, int y) {
  WAPIX p(wa, 0);
  unsigned short v[3] = {};
  p.GetPixel(x, y, &v[0], &v[1], &v[2]);
  return v[0];
}

WA *Mapped(WA *src, XFORMQUAD *q) {
  Transform t;
  t.SetSource(src, 0, 0, 0, 0, src->GetW(), src->GetH(), 0, 1);
  if (!t.MapQuad(q)) return nullptr;
  WA *r = t.Result();
  r->AddRef();
  return r;
}

// Inside the quadrilateral (convex, either winding) by at least the margin.
bool QuadInside(const XFORMQUAD &q, double x, double y, double margin) {
  const double px[4] = {double(q.x0), double(q.x1), double(q.x2), double(q.x3)};
  const double py[4] = {double(q.y0), double(q.y1), double(q.y2), double(q.y3)};
  int pos = 0, neg = 0;
  for (int i = 0; i < 4; ++i) {
    double ex = px[(i + 1) % 4] - px[i], ey = py[(i + 1) % 4] - py[i];
    double cross = (ex * (y - py[i]) - ey * (x - px[i])) / std::hypot(ex, ey);
    if (cross > margin) ++pos;
    if (cross < -margin) ++neg;
  }
  return pos == 4 || neg == 4;
}

}  // namespace

TEST(Quad, EveryWrittenPixelMapsBackToItsPlace) {
  WA *us = QuadRamp(true), *vs = QuadRamp(false);
  struct {
    const char *what;
    XFORMQUAD q;
  } cases[] = {
      {"moved", {5, 7, 65, 7, 65, 47, 5, 47}},
      {"skewed", {20, 0, 80, 0, 60, 40, 0, 40}},
      {"trapezoid, horizontal edges", {10, 0, 50, 0, 70, 40, 0, 40}},
      {"trapezoid, vertical edges", {0, 10, 60, 0, 60, 50, 0, 40}},
      {"perspective", {3, 2, 70, 9, 61, 55, 8, 41}},
      {"mirrored", {60, 0, 0, 0, 0, 40, 60, 40}},
  };
  for (auto &c : cases) {
    XFORMQUAD qu = c.q, qv = c.q;
    WA *mu = Mapped(us, &qu), *mv = Mapped(vs, &qv);
    ASSERT_TRUE(mu && mv) << c.what;
    // The record is rebased to P0.
    EXPECT_EQ(qu.x0, 0);
    EXPECT_EQ(qu.y0, 0);
    EXPECT_EQ(qu.x2, c.q.x2 - c.q.x0) << c.what;
    EXPECT_EQ(qu.y3, c.q.y3 - c.q.y0) << c.what;
    int minX = std::min({c.q.x0, c.q.x1, c.q.x2, c.q.x3}), minY = std::min({c.q.y0, c.q.y1, c.q.y2, c.q.y3});
    int maxX = std::max({c.q.x0, c.q.x1, c.q.x2, c.q.x3}), maxY = std::max({c.q.y0, c.q.y1, c.q.y2, c.q.y3});
    ASSERT_EQ(mu->GetW(), maxX - minX) << c.what;
    ASSERT_EQ(mu->GetH(), maxY - minY) << c.what;
    int written = 0;
    for (int y = 0; y < mu->GetH(); ++y)
      for (int x = 0; x < mu->GetW(); ++x) {
        unsigned a = QuadPx(mu, x, y), b = QuadPx(mv, x, y);
        double X = x + minX, Y = y + minY;
        if (a == 0 || b == 0) {
          EXPECT_FALSE(QuadInside(c.q, X, Y, 1.5)) << c.what << " skipped inside at " << x << "," << y;
          continue;
        }
        ++written;
        EXPECT_TRUE(QuadInside(c.q, X, Y, -1.5)) << c.what << " written outside at " << x << "," << y;
        // The source position from the samples, then forward by the corners' interpolation.
        double u = a / 1024.0 - 1, v = b / 1024.0 - 1;
        double s = u / 60, t = v / 40;
        double fx = (1 - s) * (1 - t) * c.q.x0 + s * (1 - t) * c.q.x1 + s * t * c.q.x2 + (1 - s) * t * c.q.x3;
        double fy = (1 - s) * (1 - t) * c.q.y0 + s * (1 - t) * c.q.y1 + s * t * c.q.y2 + (1 - s) * t * c.q.y3;
        // (the last column and row pair with themselves: their fraction is not seen; a root
        // just below 0 counts as column 0 with the fraction of its negative sixteenths)
        if (!QuadInside(c.q, X, Y, 1.0)) continue;
        double tol = (u >= 59 || v >= 39) ? 1.0 : 0.25;
        EXPECT_NEAR(fx, X, tol) << c.what << " at " << x << "," << y;
        EXPECT_NEAR(fy, Y, tol) << c.what << " at " << x << "," << y;
      }
    EXPECT_GT(written, 0) << c.what;
    mu->Release();
    mv->Release();
  }
  // Moved by (5, 7): the source itself.
  XFORMQUAD q{5, 7, 65, 7, 65, 47, 5, 47};
  WA *same = Mapped(us, &q);
  ASSERT_NE(same, nullptr);
  for (int y : {0, 17, 39})
    for (int x : {0, 31, 59}) EXPECT_EQ(QuadPx(same, x, y), QuadPx(us, x, y));
  EXPECT_EQ(q.x1, 60);
  EXPECT_EQ(q.y2, 40);
  same->Release();
  us->Release();
  vs->Release();
}

TEST(Quad, RefusedWithoutTouchingTheRecord) {
  WA *bits = NewWA(1, 9, 5, nullptr);
  WA *grey = NewWA(8, 9, 5, nullptr);
  struct {
    WA *src;
    XFORMQUAD q;
  } cases[] = {
      {bits, {1, 1, 10, 1, 10, 6, 1, 6}},                 // 1-bit
      {grey, {0, 0, 40000, 0, 40000, 10, 0, 10}},         // box wider than the limit
      {grey, {0, -2000000000, 10, 0, 10, 2000000000, 0, 10}},  // and no overflow on the way
  };
  for (auto &c : cases) {
    XFORMQUAD q = c.q;
    Transform t;
    t.SetSource(c.src, 0, 0, 0, 0, 9, 5, 0, 1);
    EXPECT_EQ(t.MapQuad(&q), 0);
    EXPECT_EQ(std::memcmp(&q, &c.q, sizeof q), 0);
    EXPECT_EQ(t.Result(), nullptr);
  }
  bits->Release();
  grey->Release();
}

TEST(Quad, Helpers) {
  // The new rectangle under the old rectangle's map.
  struct {
    XFORMQUAD q;
    RECT oldR, newR;
    int relative, ok;
    XFORMQUAD want;
  } maps[] = {
      {{0, 0, 10, 0, 10, 20, 0, 20}, {0, 0, 10, 20}, {5, 0, 10, 20}, 0, 1, {5, 0, 10, 0, 10, 20, 5, 20}},
      {{100, 50, 110, 50, 110, 70, 100, 70}, {100, 50, 110, 70}, {105, 50, 110, 70}, 0, 1, {105, 50, 110, 50, 110, 70, 105, 70}},
      {{100, 50, 110, 50, 110, 70, 100, 70}, {100, 50, 110, 70}, {105, 50, 110, 70}, 1, 1, {5, 0, 10, 0, 10, 20, 5, 20}},
      // twice as wide: the right half of the old rectangle spans the right half of the quad
      {{0, 0, 20, 0, 20, 20, 0, 20}, {0, 0, 10, 20}, {5, 0, 10, 10}, 0, 1, {10, 0, 20, 0, 20, 10, 10, 10}},
      // equal rectangles: the quadrilateral as it is, also relative
      {{3, 4, 5, 6, 7, 8, 9, 1}, {0, 0, 5, 5}, {0, 0, 5, 5}, 1, 1, {3, 4, 5, 6, 7, 8, 9, 1}},
      {{0, 0, 10, 0, 10, 20, 0, 20}, {0, 0, 0, 20}, {0, 0, 5, 5}, 0, 0, {}},
  };
  for (auto &m : maps) {
    XFORMQUAD out{};
    EXPECT_EQ(MapRectThroughQuad(&m.q, &m.oldR, &m.newR, &out, m.relative), m.ok);
    if (m.ok) {
      EXPECT_EQ(std::memcmp(&out, &m.want, sizeof out), 0) << out.x0 << "," << out.y0 << " " << out.x2 << "," << out.y2;
    }
  }
  RECT h = GetHandleRect(POINT{10, 10}, 3);
  EXPECT_EQ(h.left, 7);
  EXPECT_EQ(h.top, 7);
  EXPECT_EQ(h.right, 14);
  EXPECT_EQ(h.bottom, 14);
  // Skews: half the shift of a sheared edge, about the centre.
  struct {
    double h, v;
    int A, B;
    XFORMQUAD want;
  } skews[] = {
      {45, 0, 100, 100, {50, 0, 150, 0, 50, 100, -50, 100}},
      {0, 30, 100, 60, {0, 29, 100, -29, 100, 31, 0, 89}},
      {-45, 0, 100, 100, {-49, 0, 51, 0, 149, 100, 49, 100}},  // the half added, then cut toward zero
  };
  XFORMQUAD wild{};
  ComputeSkewCorners(90, std::nan(""), 100, 100, &wild);  // no undefined conversions
  EXPECT_EQ(wild.y0, 0);
  EXPECT_EQ(XformToInt(1e300), 1073741823);
  EXPECT_EQ(XformToInt(-2.9), -2);
  for (auto &s : skews) {
    XFORMQUAD out{};
    ComputeSkewCorners(s.h, s.v, s.A, s.B, &out);
    EXPECT_EQ(std::memcmp(&out, &s.want, sizeof out), 0) << s.h << " " << s.v << ": " << out.x0 << "," << out.y0;
  }
  // The script switch: a capital S after a slash, anywhere.
  struct {
    const char *line;
    int at;
  } switches[] = {{"pic.lvx /S a", 8}, {"x/Sy", 1}, {"pic.lvx /s a", -1}, {"pic.lvx /", -1}, {"", -1}};
  for (auto &s : switches) {
    const char *p = FindCmdLineScriptSwitch(s.line);
    EXPECT_EQ(p ? int(p - s.line) : -1, s.at) << s.line;
  }
  EXPECT_STREQ(FindCmdLineScriptSwitch("pic.lvx /S a") + 2, " a");
}

TEST(Quad, BadSizesAndAnglesAreRefused) {
  WA *g = NewWA(8, 8, 8, nullptr);
  const double inf = std::numeric_limits<double>::infinity();
  for (double a : {std::nan(""), inf, -inf}) {
    Transform t;
    t.SetSource(g, 0, 0, 0, 0, 8, 8, 0, 1);
    EXPECT_EQ(t.Rotate(a, 0, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(t.Rotate(a, 1, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(t.Result(), nullptr);
  }
  struct {
    int w, h;
  } sizes[] = {{30001, 8}, {8, -30001}, {0, 8}, {-2147483647 - 1, 8}};
  for (auto &s : sizes) {
    Transform t;
    t.SetSource(g, 0, 0, 0, 0, 8, 8, 0, 1);
    EXPECT_EQ(t.Scale(s.w, s.h, nullptr, 0, nullptr, nullptr), 0) << s.w << "x" << s.h;
    if (s.w > 0 && s.h > 0) {
      EXPECT_EQ(ResizeWA(g, s.w, s.h, RESAMPLE_BILINEAR, 0, nullptr, 0, nullptr), nullptr);
    }
  }
  EXPECT_EQ(ResizeWA(g, 30001, 8, RESAMPLE_NEAREST, 0, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(ResizeWA(g, 8, 30001, RESAMPLE_AUGURAL, 0, nullptr, 0, nullptr), nullptr);
  g->Release();
}
