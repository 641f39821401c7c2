// Antialiased polygon filling: the worked cases, and coverage against the exact area of
// polygon and pixel square computed independently by shapely.
#include <cmath>
#include <random>
#include <sstream>

#include "fraginternal.h"
#include "fragtesting.h"

using namespace fragtest;

namespace {

struct Target {
  Frag mask;
  WAPIX *px;
  int w, h;
  Target(int w_, int h_, unsigned char fill = 0) : mask(Mask(0, 0, w_, h_)), w(w_), h(h_) {
    if (fill) Fill(mask.get(), fill);
    ZkWA2000::WA *wa = GetMaskWA(mask.get());
    px = NewWAPIX(wa, 1);
    wa->Release();
  }
  ~Target() { delete px; }
  bool Draw(std::vector<POINT> p, int value, bool tenths) {
    bool ok = frg::FillPolygonAA(px, w, h, p.data(), (int)p.size(), value, tenths);
    delete px;  // write the rows back before reading
    ZkWA2000::WA *wa = GetMaskWA(mask.get());
    px = NewWAPIX(wa, 1);
    wa->Release();
    return ok;
  }
  Pixels Get() { return Read(mask.get()); }
};

TEST(FragFill, WorkedCases) {
  {
    Target t(8, 8);
    EXPECT_FALSE(t.Draw({{0, 3}, {5, 3}, {7, 3}}, 255, false));  // one row only
    EXPECT_FALSE(t.Draw({{2, 0}, {2, 5}}, 255, false));
    EXPECT_FALSE(frg::FillPolygonAA(t.px, 8, 8, nullptr, 3, 255, false));
    EXPECT_FALSE(frg::FillPolygonAA(nullptr, 8, 8, nullptr, 3, 255, false));
    EXPECT_EQ(t.Get().Count(0), 64);
  }
  {
    Target t(8, 8);
    ASSERT_TRUE(t.Draw({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, 255, false));
    Pixels p = t.Get();
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) EXPECT_EQ(p.At(x, y), x < 4 && y < 4 ? 255 : 0) << x << "," << y;
  }
  {
    Target t(12, 6);
    ASSERT_TRUE(t.Draw({{25, 0}, {80, 0}, {80, 40}, {25, 40}}, 255, true));
    Pixels p = t.Get();
    EXPECT_EQ(p.At(2, 1), 127);
    EXPECT_EQ(p.At(3, 1), 255);
    EXPECT_EQ(p.At(7, 1), 255);
    EXPECT_EQ(p.At(8, 1), 0);
  }
  {
    Target t(12, 6, 255);  // value 0 clears, blending the end pixel towards 0
    ASSERT_TRUE(t.Draw({{25, 0}, {80, 0}, {80, 40}, {25, 40}}, 0, true));
    Pixels p = t.Get();
    EXPECT_EQ(p.At(2, 1), 127);
    EXPECT_EQ(p.At(4, 1), 0);
    EXPECT_EQ(p.At(9, 1), 255);
  }
  {
    // beyond the right border and below the last row: only the rows' own bytes change
    Target t(10, 12);
    ASSERT_TRUE(t.Draw({{3, 2}, {1000, 2}, {1000, 5}, {3, 5}}, 255, false));
    ASSERT_TRUE(t.Draw({{-50, -70}, {-5, -70}, {-5, 30}, {-50, 30}}, 255, false));
    Pixels p = t.Get();
    EXPECT_EQ(p.Count(255), 3 * 7);
    EXPECT_EQ(p.At(9, 4), 255);
    EXPECT_EQ(p.At(9, 5), 0);
  }
  {
    // nearly flat edges billions of pixels long: only the mask's columns are walked
    Target t(10, 12);
    ASSERT_TRUE(t.Draw({{-2000000000, 2}, {2000000000, 3}, {0, 9}}, 255, false));
    ASSERT_TRUE(t.Draw({{-2000000000, 2}, {2000000000, 3}, {0, 9}}, 0, true));
    EXPECT_GT(t.Get().Count(255), 0);
  }
}

// The exact coverage of every pixel, in 1/1000, for each polygon of the input.
const char *kCoverageScript = R"(
import sys
from shapely.geometry import Polygon, box
lines = sys.stdin.read().split('\n')
w, h = map(int, lines[0].split())
for line in lines[1:]:
    if not line.strip():
        continue
    v = list(map(int, line.split()))
    poly = Polygon(list(zip(v[0::2], v[1::2])))
    out = []
    for y in range(h):
        for x in range(w):
            out.append(str(int(round(1000 * poly.intersection(box(x, y, x + 1, y + 1)).area))))
    print(' '.join(out))
)";

TEST(FragFill, CoverageAgreesWithExactAreas) {
  if (!HasPythonModule("shapely")) GTEST_SKIP() << "python3-shapely is not installed";
  const int W = 48, H = 48;
  std::mt19937 rng(7);
  std::vector<std::vector<POINT>> polys;
  // convex polygons: points on a circle at random angles
  for (int k = 0; k < 10; ++k) {
    std::uniform_real_distribution<double> ang(0, 2 * M_PI);
    std::vector<double> a;
    for (int i = 0; i < 6; ++i) a.push_back(ang(rng));
    std::sort(a.begin(), a.end());
    std::vector<POINT> p;
    for (double t : a) p.push_back(POINT{(LONG)std::lround(24 + 20 * std::cos(t)), (LONG)std::lround(24 + 20 * std::sin(t))});
    polys.push_back(p);
  }
  std::ostringstream in;
  in << W << " " << H << "\n";
  for (auto &p : polys) {
    for (POINT q : p) in << q.x << " " << q.y << " ";
    in << "\n";
  }
  std::istringstream out(RunPython(kCoverageScript, in.str()));
  for (size_t k = 0; k < polys.size(); ++k) {
    SCOPED_TRACE(k);
    std::vector<int> exact(W * H);
    for (int &e : exact) ASSERT_TRUE(out >> e) << "no answer from shapely";
    Target t(W, H);
    if (!t.Draw(polys[k], 255, false)) continue;  // a degenerate draw
    Pixels p = t.Get();
    for (int y = 0; y < H; ++y) {
      // every row is crossed by straight edges only (the vertices lie on row borders), so
      // the centre line gives the row's area but for the partly crossed end columns of
      // flat edges
      double ours = 0, want = 0;
      int partial = 0;
      for (int x = 0; x < W; ++x) {
        const int e = exact[y * W + x], v = p.At(x, y);
        ours += v / 255.0;
        want += e / 1000.0;
        partial += e > 0 && e < 1000;
        if (e == 1000) {
          EXPECT_EQ(v, 255) << x << "," << y;
        }
        if (e == 0) {
          // nothing outside, except where a flat edge's walk reaches a neighbour
          bool nearEdge = false;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              int xx = x + dx, yy = y + dy;
              if (xx >= 0 && yy >= 0 && xx < W && yy < H && exact[yy * W + xx] > 0) nearEdge = true;
            }
          if (!nearEdge) {
            EXPECT_EQ(v, 0) << x << "," << y;
          }
        }
      }
      EXPECT_NEAR(ours, want, 0.25 + 0.02 * partial) << "row " << y;
    }
  }
}

}  // namespace
