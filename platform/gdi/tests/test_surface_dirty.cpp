// The part of a surface drawn since a presenter last took it.
#include <gtest/gtest.h>

#include <windows.h>
#include <win/lvsurface.h>

namespace {

RECT take(HBITMAP s) {
  RECT r{-1, -1, -1, -1};
  EXPECT_TRUE(LvTakeSurfaceDirty(s, &r));
  return r;
}

bool empty(RECT r) { return r.right <= r.left || r.bottom <= r.top; }
bool same(RECT a, RECT b) {
  return (a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom) || (empty(a) && empty(b));
}

TEST(SurfaceDirty, FollowsWhatDrawingCanReach) {
  HBITMAP s = LvCreateSurface(200, 100, nullptr);
  ASSERT_TRUE(s);
  EXPECT_TRUE(same(take(s), RECT{0, 0, 200, 100})) << "new: whole";
  EXPECT_TRUE(same(take(s), RECT{0, 0, 0, 0})) << "taken: empty";

  struct Case {
    const char *name;
    POINT origin;
    RECT vis;
    RECT want;
  } cases[] = {
      {"a DC over a part", {50, 20}, {50, 20, 114, 84}, {50, 20, 114, 84}},
      {"vis beyond the surface is cut", {150, 60}, {150, 60, 400, 400}, {150, 60, 200, 100}},
  };
  for (auto &c : cases) {
    HDC dc = LvCreateSurfaceDC(s, c.origin.x, c.origin.y, &c.vis, nullptr);
    ASSERT_TRUE(dc) << c.name;
    RECT all{0, 0, 1000, 1000};
    FillRect(dc, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
    LvReleaseSurfaceDC(dc);
    RECT got = take(s);
    EXPECT_TRUE(same(got, c.want)) << c.name << ": " << got.left << "," << got.top << "," << got.right << ","
                                   << got.bottom;
  }
  // two draws before a take are one rectangle around both
  RECT a{0, 0, 10, 10}, b{100, 50, 120, 60};
  for (RECT v : {a, b}) {
    HDC dc = LvCreateSurfaceDC(s, 0, 0, &v, nullptr);
    SetPixel(dc, v.left, v.top, RGB(1, 2, 3));
    LvReleaseSurfaceDC(dc);
  }
  EXPECT_TRUE(same(take(s), RECT{0, 0, 120, 60}));
  // an ordinary bitmap keeps nothing
  HBITMAP plain = CreateBitmap(10, 10, 1, 32, nullptr);
  HDC mem = CreateCompatibleDC(nullptr);
  SelectObject(mem, plain);
  SetPixel(mem, 1, 1, RGB(9, 9, 9));
  DeleteDC(mem);
  EXPECT_TRUE(same(take(plain), RECT{0, 0, 0, 0}));
  DeleteObject(plain);
  LvDestroySurface(s);
}

}  // namespace
