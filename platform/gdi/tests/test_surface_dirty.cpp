// The part of a surface drawn since a presenter last took it.
#include <gtest/gtest.h>

#include <windows.h>
#include <win/lvsurface.h>

namespace {

// Taking also resets the surface's record, so each call reports just what was drawn since the call
// before.
RECT take(HBITMAP s) {
  RECT r{-1, -1, -1, -1};
  EXPECT_TRUE(LvTakeSurfaceDirty(s, &r));
  return r;
}

bool empty(RECT r) { return r.right <= r.left || r.bottom <= r.top; }
// Two empty rectangles count as equal whatever their coordinates, since an empty area has no
// meaningful position.
bool same(RECT a, RECT b) {
  return (a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom) || (empty(a) && empty(b));
}

TEST(SurfaceDirty, FollowsWhatDrawingCanReach) {
  HBITMAP s = LvCreateSurface(200, 100, nullptr);
  ASSERT_TRUE(s);
  EXPECT_TRUE(same(take(s), RECT{0, 0, 200, 100})) << "new: whole";
  EXPECT_TRUE(same(take(s), RECT{0, 0, 0, 0})) << "taken: empty";

  // The origin is where the DC's (0, 0) lands on the surface; vis and want are in surface
  // coordinates.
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
    // Larger than the surface, so the visible rectangle and the surface's edges alone decide the
    // result.
    RECT all{0, 0, 1000, 1000};
    FillRect(dc, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
    LvReleaseSurfaceDC(dc);
    RECT got = take(s);
    EXPECT_TRUE(same(got, c.want)) << c.name << ": " << got.left << "," << got.top << "," << got.right << ","
                                   << got.bottom;
  }
  // two draws before a take are one rectangle around both (a pixel is just that pixel)
  RECT a{0, 0, 10, 10}, b{100, 50, 120, 60};
  for (RECT v : {a, b}) {
    HDC dc = LvCreateSurfaceDC(s, 0, 0, &v, nullptr);
    SetPixel(dc, v.left, v.top, RGB(1, 2, 3));
    LvReleaseSurfaceDC(dc);
  }
  // Pixels (0, 0) and (100, 50) span 0..101 by 0..51, as right and bottom are exclusive.
  EXPECT_TRUE(same(take(s), RECT{0, 0, 101, 51}));
  // fills and blits mark what they draw, within the clip; reading marks nothing
  {
    RECT whole{0, 0, 200, 100};
    HDC dc = LvCreateSurfaceDC(s, 10, 5, &whole, nullptr);
    RECT small{20, 30, 84, 94};
    FillRect(dc, &small, (HBRUSH)GetStockObject(WHITE_BRUSH));
    RECT got = take(s);
    // The origin (10, 5) shifts {20, 30, 84, 94} to {30, 35, 94, 99}.
    EXPECT_TRUE(same(got, RECT{30, 35, 94, 99})) << got.left << "," << got.top << "," << got.right << "," << got.bottom;
    // Starts at 180 + 10 = 190 and 90 + 5 = 95; the 50 by 50 block would reach 240 by 145.
    PatBlt(dc, 180, 90, 50, 50, BLACKNESS);  // cut by the surface's edge
    got = take(s);
    EXPECT_TRUE(same(got, RECT{190, 95, 200, 100})) << got.left << "," << got.top << "," << got.right << "," << got.bottom;
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP pic = CreateBitmap(8, 8, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(mem, pic);
    BitBlt(dc, 1, 2, 8, 8, mem, 0, 0, SRCCOPY);
    got = take(s);
    EXPECT_TRUE(same(got, RECT{11, 7, 19, 15})) << got.left << "," << got.top << "," << got.right << "," << got.bottom;
    // Width -8 from x 40 covers 32..40, which the origin moves to 42..50.
    StretchBlt(dc, 40, 40, -8, 4, mem, 0, 0, 8, 8, SRCCOPY);  // mirrored: left of x
    got = take(s);
    EXPECT_TRUE(same(got, RECT{42, 45, 50, 49})) << got.left << "," << got.top << "," << got.right << "," << got.bottom;
    GetPixel(dc, 3, 3);
    // Here the surface is the source, so its dirty area has to stay empty.
    BitBlt(mem, 0, 0, 8, 8, dc, 0, 0, SRCCOPY);
    EXPECT_TRUE(same(take(s), RECT{0, 0, 0, 0}));
    // A bitmap has to leave its DC before it can be deleted.
    SelectObject(mem, old);
    DeleteObject(pic);
    DeleteDC(mem);
    LvReleaseSurfaceDC(dc);
  }
  // an ordinary bitmap keeps nothing
  HBITMAP plain = CreateBitmap(10, 10, 1, 32, nullptr);
  HDC mem = CreateCompatibleDC(nullptr);
  SelectObject(mem, plain);
  SetPixel(mem, 1, 1, RGB(9, 9, 9));
  DeleteDC(mem);
  // The call still succeeds for a bitmap that is no surface, with an empty rectangle.
  EXPECT_TRUE(same(take(plain), RECT{0, 0, 0, 0}));
  DeleteObject(plain);
  LvDestroySurface(s);
}

}  // namespace
