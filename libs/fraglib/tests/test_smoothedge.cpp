// Smoothed edges: the worker's results in edge, density and random modes, notification per
// fragment, restarts and deletes during a run, and the row access with its distances.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "fragtesting.h"
#include "gaussblur.h"
#include "smoothedge.h"

using namespace fragtest;

namespace {

// A window that receives the completions, and a way to wait for one.
struct Listener {
  HWND w = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ~Listener() { DestroyWindow(w); }
  // The lParam of the next WM_SMOOTHEDGE_DONE posted to this window, or 0 after a long wait.
  LPARAM Next() {
    MSG m;
    for (int i = 0; i < 3000; ++i) {
      if (PeekMessageA(&m, w, WM_SMOOTHEDGE_DONE, WM_SMOOTHEDGE_DONE, PM_REMOVE)) return m.lParam;
      Sleep(10);
    }
    return 0;
  }
  bool Pending() {
    MSG m;
    return PeekMessageA(&m, w, WM_SMOOTHEDGE_DONE, WM_SMOOTHEDGE_DONE, PM_NOREMOVE);
  }
};

Frag Rect(int x, int y, int w, int h, int inverted = 0) {
  LVRECT r{x, y, w, h};
  return Frag(CreateRectFrg(&r, inverted));
}

Pixels Smoothed(FRAGMENT *f) {
  Frag m(GetSmoothMask(f));
  EXPECT_TRUE(m);
  return m ? Read(m.get()) : Pixels{};
}

// The C runtime's generator (as rand is), seeded 1.
struct Lcg {
  unsigned s = 1;
  int Next() {
    s = s * 214013u + 2531011u;
    return (s >> 16) & 0x7FFF;
  }
};

}  // namespace

TEST(SmoothEdge, FeathersATenPixelSquare) {
  Listener l;
  Frag f = Rect(30, 40, 10, 10);
  EXPECT_EQ(SetSmoothEdge(f.get(), 50, 0, l.w), 1);
  EXPECT_EQ(l.Next(), reinterpret_cast<LPARAM>(f.get()));
  EXPECT_EQ(GetSmoothEdgeVal(f.get()), 50);
  Pixels p = Smoothed(f.get());
  EXPECT_EQ(p.x, 25);
  EXPECT_EQ(p.y, 35);
  EXPECT_EQ(p.w, 20);
  EXPECT_EQ(p.h, 20);
  for (auto [x, y] : {std::pair{34, 44}, {35, 44}, {34, 45}, {35, 45}}) EXPECT_EQ(p.At(x, y), 251);
  // Its former edge, in the middle of each side.
  for (auto [x, y] : {std::pair{30, 44}, {39, 45}, {34, 40}, {35, 49}}) EXPECT_EQ(p.At(x, y), 155) << x << "," << y;
  for (auto [x, y] : {std::pair{25, 35}, {44, 35}, {25, 54}, {44, 54}}) EXPECT_EQ(p.At(x, y), 0);

  // The same as blurring the widened coverage by hand.
  std::vector<unsigned char> buf(20 * 20, 0);
  for (int y = 5; y < 15; ++y)
    for (int x = 5; x < 15; ++x) buf[y * 20 + x] = 255;
  const char go = 0;
  ASSERT_TRUE(RecursiveGaussBlur(0, 0, 20, 20, buf.data(), &go, 50));
  EXPECT_EQ(p.v, buf);

  Frag big = Rect(0, 0, 40, 40);
  SetSmoothEdge(big.get(), 50, 0, nullptr);
  EXPECT_EQ(Smoothed(big.get()).At(20, 20), 255);
}

TEST(SmoothEdge, DensityModeThinsAndClampsLargeValues) {
  Frag m = Mask(0, 0, 6, 4);
  Fill(m.get(), 255);
  Write(m.get(), 0, 0, 128);  // a partly covered edge pixel
  struct Case {
    int value;
    int inside;
  } cases[] = {{640, 191}, {2550, 0}, {3000, 0}, {5, 255}};  // 3000: 300 is clamped, not wrapped to 44
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    ASSERT_EQ(SetSmoothEdge(m.get(), c.value, SMOOTH_DENSITY, nullptr), 1);
    EXPECT_EQ(GetSmoothEdgeVal(m.get()), 0);
    Pixels p = Smoothed(m.get());
    EXPECT_EQ(p.w, 6);  // no widening
    EXPECT_EQ(p.At(3, 2), c.inside);
    EXPECT_EQ(p.At(0, 0), 0);
  }
  // Random with no reduction keeps every selected pixel.
  ASSERT_EQ(SetSmoothEdge(m.get(), 5, SMOOTH_DENSITY | SMOOTH_RANDOM, nullptr), 1);
  Pixels p = Smoothed(m.get());
  EXPECT_EQ(p.Count(255), 24);
}

TEST(SmoothEdge, RandomModeFollowsTheRuntimeGenerator) {
  Frag f = Rect(10, 10, 12, 9);
  SetSmoothEdge(f.get(), 30, 0, nullptr);
  Pixels soft = Smoothed(f.get());
  ASSERT_EQ(SetSmoothEdge(f.get(), 30, SMOOTH_RANDOM, nullptr), 1);
  Pixels first = Smoothed(f.get());
  // The worker walks the widened buffer row by row; its stride pads the rows.
  Lcg rng;
  std::vector<unsigned char> want = soft.v;
  for (auto &a : want)
    if (a != 0 && a != 255) a = (rng.Next() & 255) <= a ? 255 : 0;
  EXPECT_EQ(first.v, want);
  EXPECT_EQ(first.Count(0) + first.Count(255), int(first.v.size()));
  // Repeating the call recomputes the same pattern.
  ASSERT_EQ(SetSmoothEdge(f.get(), 30, SMOOTH_RANDOM, nullptr), 1);
  EXPECT_EQ(Smoothed(f.get()).v, first.v);

  // Density and random: kept where rnd() > t.
  Frag m = Mask(0, 0, 5, 4);
  Fill(m.get(), 200);
  ASSERT_EQ(SetSmoothEdge(m.get(), 1000, SMOOTH_DENSITY | SMOOTH_RANDOM, nullptr), 1);
  Lcg r2;
  std::vector<unsigned char> dens(20);
  for (auto &a : dens) a = (r2.Next() & 255) > 100 ? 255 : 0;
  EXPECT_EQ(Smoothed(m.get()).v, dens);
}

TEST(SmoothEdge, NothingToComputePostsAtOnce) {
  Listener l;
  Frag f = Rect(3, 4, 5, 6);
  EXPECT_EQ(SetSmoothEdge(f.get(), 0, 0, l.w), 0);
  EXPECT_TRUE(l.Pending());
  EXPECT_EQ(l.Next(), reinterpret_cast<LPARAM>(f.get()));
  Pixels p = Smoothed(f.get());  // the unsmoothed coverage
  EXPECT_EQ(p.x, 3);
  EXPECT_EQ(p.w, 5);
  EXPECT_EQ(p.Count(255), 30);

  Frag e(CreateEmptyFrg(0));
  EXPECT_EQ(SetSmoothEdge(e.get(), 50, 0, l.w), 0);
  EXPECT_EQ(l.Next(), reinterpret_cast<LPARAM>(e.get()));
  EXPECT_EQ(GetSmoothMask(e.get()), nullptr);
  EXPECT_EQ(SetSmoothEdge(nullptr, 50, 0, l.w), 0);
}

TEST(SmoothEdge, EachFragmentNotifiesItsOwnWindow) {
  Listener a, b;
  Frag fa = Rect(0, 0, 8, 8), fb = Rect(20, 0, 8, 8);
  SetSmoothEdge(fa.get(), 20, 0, a.w);
  SetSmoothEdge(fb.get(), 20, 0, b.w);  // does not redirect fa's completion
  EXPECT_EQ(a.Next(), reinterpret_cast<LPARAM>(fa.get()));
  EXPECT_EQ(b.Next(), reinterpret_cast<LPARAM>(fb.get()));
  EXPECT_FALSE(a.Pending());
}

TEST(SmoothEdge, MovedFragmentPlacesTheSameResult) {
  Frag f = Rect(10, 20, 10, 10);
  SetSmoothEdge(f.get(), 50, 0, nullptr);
  Pixels before = Smoothed(f.get());
  POINT to{17, 23};
  ASSERT_TRUE(SetFragmentOriginPoint(f.get(), &to));
  Pixels after = Smoothed(f.get());
  EXPECT_EQ(after.x, before.x + 7);
  EXPECT_EQ(after.y, before.y + 3);
  EXPECT_EQ(after.v, before.v);
}

TEST(SmoothEdge, RestartAndDeleteDuringARun) {
  // Large enough that the calls land while the worker is busy.
  for (int round = 0; round < 3; ++round) {
    Frag f = Rect(0, 0, 1500, 1200);
    Listener l;
    ASSERT_EQ(SetSmoothEdge(f.get(), 200, 0, l.w), 1);
    ASSERT_EQ(SetSmoothEdge(f.get(), 100, 0, l.w), 1);  // stops and restarts
    if (round == 0) {
      TerminateEdgeSmoothing(f.get());
      EXPECT_EQ(GetSmoothEdgeVal(f.get()), 100);  // value and flags stay
    } else if (round == 1) {
      Pixels p = Smoothed(f.get());
      EXPECT_EQ(p.w, 1520);
      EXPECT_EQ(p.At(750, 600), 255);
    }
    f.reset();  // deletes the fragment, stopping a running worker first
  }
}

// ---- row access ----

TEST(SmoothedEdgeAccess, RowsOutsideAndBesideTheRectangle) {
  for (int inverted : {0, 1}) {
    SCOPED_TRACE(inverted);
    Frag f = Rect(10, 10, 6, 4, inverted);
    SetSmoothEdge(f.get(), 20, 0, nullptr);
    SmoothedEdgeAccess *a = InitAccessToSmoothedEdge(f.get(), nullptr);
    ASSERT_NE(a, nullptr);
    const unsigned char out = inverted ? 0 : 255;
    std::vector<unsigned char> row(12, 7);
    ASSERT_EQ(GetSmoothedEdgeRow(row.data(), 0, 0, 12, a), 1);  // above the access rectangle
    EXPECT_EQ(row, std::vector<unsigned char>(12, out));
    // The access rectangle is the widened square (8, 8)-(18, 16); start 3 columns left of it.
    ASSERT_EQ(GetSmoothedEdgeRow(row.data(), 12, 5, 12, a), 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(row[i], out);
    Pixels p = Smoothed(f.get());
    for (int i = 3; i < 12; ++i) {
      int v = p.At(5 + i, 12);
      EXPECT_EQ(row[i], inverted ? v : 255 - v) << i;
    }
    EXPECT_EQ(GetSmoothedEdgeRow(nullptr, 0, 0, 1, a), 0);
    EXPECT_EQ(GetSmoothedEdgeRow(row.data(), 0, 0, -1, a), 0);
    FreeAccessToSmoothedEdge(a);
  }
}

TEST(SmoothedEdgeAccess, ForcedValues) {
  Listener l;
  Frag f = Rect(0, 0, 8, 8);
  SetSmoothEdge(f.get(), 50, 0, l.w);
  l.Next();
  // A pointer to 0 reads the unsmoothed coverage although f has a value.
  int zero = 0;
  SmoothedEdgeAccess *a = InitAccessToSmoothedEdge(f.get(), &zero);
  ASSERT_NE(a, nullptr);
  unsigned char px[2];
  GetSmoothedEdgeRow(px, 0, -1, 2, a);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 0);
  FreeAccessToSmoothedEdge(a);
  // Another value smooths with it, waits, and silences this fragment's completions.
  int ten = 100;
  a = InitAccessToSmoothedEdge(f.get(), &ten);
  ASSERT_NE(a, nullptr);
  GetSmoothedEdgeRow(px, 4, -10, 1, a);  // the corner of the widened square
  EXPECT_EQ(px[0], 255);
  FreeAccessToSmoothedEdge(a);
  EXPECT_FALSE(l.Pending());
}

TEST(SmoothedEdgeAccess, Distances) {
  std::vector<int> L(4), U(4), R(4), D(4);
  EdgeDistances out{L.data(), U.data(), R.data(), D.data()};
  // A smoothed rectangle is measured to the widened rectangle.
  Frag f = Rect(10, 10, 6, 6);
  SetSmoothEdge(f.get(), 20, 0, nullptr);
  SmoothedEdgeAccess *a = InitAccessToSmoothedEdge(f.get(), nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(GetDistanceToSmoothedEdges(&out, 12, 8, 1, a), 1);
  EXPECT_EQ(L[0], 0);
  EXPECT_EQ(R[0], 9);
  FreeAccessToSmoothedEdge(a);
  // A smoothed polygon cannot be measured.
  POINT tri[] = {{0, 0}, {20, 0}, {0, 20}};
  Frag poly(CreatePolygonFrg(tri, 3, ALTERNATE, 0));
  SetSmoothEdge(poly.get(), 20, 0, nullptr);
  a = InitAccessToSmoothedEdge(poly.get(), nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetDistanceToSmoothedEdges(&out, 2, 2, 1, a), 0);
  FreeAccessToSmoothedEdge(a);
  EXPECT_EQ(GetDistanceToSmoothedEdges(&out, 2, 2, 1, nullptr), 0);
}
