// Regions against a per-pixel oracle, region data and clipping of device contexts.
#include <gtest/gtest.h>

#include <random>

#include "gdi_test_util.h"

using gditest::Canvas;

namespace {

// Checks regions and device-context clipping against answers worked out separately, pixel by
// pixel. The random cases turn one list of rectangles into both a boolean grid and a region
// handle, combine each kind in its own way and compare them at every grid point. The other cases
// cover refused arguments, polygon regions against polygon fills, and what clip regions, window
// origins, saved states and surface device contexts let through to the bitmap.
const int N = 24;  // the oracle grid is N x N pixels

struct Grid {
  // Indexed row first, px[y][x]; zero-initialised, so pixels no rectangle touches stay false.
  bool px[N][N] = {};
};

// Right and bottom are exclusive and the loops are clamped to the grid, so {2, 3, 5, 4} sets x =
// 2..4 in row 3 and an empty rectangle sets nothing.
Grid FromRects(const std::vector<RECT> &rs) {
  Grid g;
  for (const RECT &r : rs)
    for (int y = std::max<int>(0, r.top); y < std::min<int>(N, r.bottom); y++)
      for (int x = std::max<int>(0, r.left); x < std::min<int>(N, r.right); x++) g.px[y][x] = true;
  return g;
}

// Grows the union from an empty region, one rectangle at a time. The caller owns the returned
// handle and must delete it.
HRGN RgnFromRects(const std::vector<RECT> &rs) {
  HRGN r = CreateRectRgn(0, 0, 0, 0);
  for (const RECT &rc : rs) {
    HRGN one = CreateRectRgnIndirect(&rc);
    // The destination is also the first source, which CombineRgn permits. The result is held in r
    // itself, so the temporary can be deleted at once.
    CombineRgn(r, r, one, RGN_OR);
    DeleteObject(one);
  }
  return r;
}

// Draws come from 0..N inclusive, so a rectangle can reach the last column or row. Two equal draws
// give an empty rectangle, which adds nothing to either the grid or the region.
std::vector<RECT> RandomRects(std::mt19937 &rng, int n) {
  std::uniform_int_distribution<int> d(0, N);
  std::vector<RECT> v;
  for (int i = 0; i < n; i++) {
    int a = d(rng), b = d(rng), c = d(rng), e = d(rng);
    v.push_back({std::min(a, b), std::min(c, e), std::max(a, b), std::max(c, e)});
  }
  return v;
}

TEST(Regions, CombineAgainstPixelOracle) {
  std::mt19937 rng(7);
  for (int round = 0; round < 60; round++) {
    // The list lengths run through 1..4 and 1..3, so all twelve pairings turn up within twelve
    // rounds and come round five times in sixty.
    auto ra = RandomRects(rng, 1 + round % 4), rb = RandomRects(rng, 1 + round % 3);
    Grid ga = FromRects(ra), gb = FromRects(rb);
    for (int mode = RGN_AND; mode <= RGN_COPY; mode++) {
      HRGN a = RgnFromRects(ra), b = RgnFromRects(rb), out = CreateRectRgn(0, 0, 0, 0);
      int kind = CombineRgn(out, a, b, mode);
      int count = 0;
      for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) {
          bool A = ga.px[y][x], B = gb.px[y][x];
          // RGN_DIFF keeps what is in a but not in b. The last branch is RGN_COPY, which ignores
          // b.
          bool want = mode == RGN_AND ? A && B : mode == RGN_OR ? A || B : mode == RGN_XOR ? A != B
                                       : mode == RGN_DIFF ? A && !B : A;
          count += want;
          ASSERT_EQ(PtInRegion(out, x, y) != 0, want) << "round " << round << " mode " << mode << " at " << x << "," << y;
        }
      // the answer tells the kind of the result, and the bands are kept minimal
      RECT box;
      EXPECT_EQ(GetRgnBox(out, &box), kind);
      EXPECT_EQ(kind == NULLREGION, count == 0);
      // A null buffer asks only for the byte count; the second call must then fill exactly that
      // many bytes.
      DWORD size = GetRegionData(out, 0, nullptr);
      std::vector<BYTE> buf(size);
      ASSERT_EQ(GetRegionData(out, size, (RGNDATA *)buf.data()), size);
      auto *rd = (RGNDATA *)buf.data();
      auto *rects = (const RECT *)(buf.data() + sizeof(RGNDATAHEADER));
      int area = 0;
      for (DWORD i = 0; i < rd->rdh.nCount; i++) {
        // The summed area can equal the pixel count only if no pixel is covered twice, which the
        // ordering check below backs up.
        area += (rects[i].right - rects[i].left) * (rects[i].bottom - rects[i].top);
        if (i > 0) {
          // Rectangles run top to bottom, then left to right without overlap; one may start in the
          // column where its neighbour ends.
          EXPECT_TRUE(rects[i].top > rects[i - 1].top || (rects[i].top == rects[i - 1].top && rects[i].left >= rects[i - 1].right));
        }
      }
      EXPECT_EQ(area, count);
      EXPECT_EQ(kind == SIMPLEREGION, rd->rdh.nCount == 1);
      // and the data makes the same region again
      HRGN again = ExtCreateRegion(nullptr, size, rd);
      EXPECT_TRUE(EqualRgn(again, out));
      DeleteObject(again);
      DeleteObject(a);
      DeleteObject(b);
      DeleteObject(out);
    }
  }
}

TEST(Regions, OffsetBoxSetRectAndBadArguments) {
  HRGN r = CreateRectRgn(5, 6, 1, 2);  // corners are normalised
  RECT box;
  EXPECT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 1);
  EXPECT_EQ(box.top, 2);
  EXPECT_EQ(box.right, 5);
  EXPECT_EQ(box.bottom, 6);
  EXPECT_TRUE(PtInRegion(r, 1, 2));
  EXPECT_FALSE(PtInRegion(r, 5, 2));  // right and bottom edges are outside
  EXPECT_FALSE(PtInRegion(r, 1, 6));
  // The box (1, 2, 5, 6) becomes (11, 0, 15, 4), which puts (11, 0) at its top left corner.
  EXPECT_EQ(OffsetRgn(r, 10, -2), SIMPLEREGION);
  EXPECT_TRUE(PtInRegion(r, 11, 0));
  EXPECT_TRUE(SetRectRgn(r, 0, 0, 0, 0));
  EXPECT_EQ(GetRgnBox(r, &box), NULLREGION);
  EXPECT_EQ(CombineRgn(r, r, nullptr, RGN_OR), ERROR);
  EXPECT_EQ(CombineRgn(r, r, r, 9), ERROR);
  EXPECT_EQ(CreatePolygonRgn(nullptr, 3, ALTERNATE), nullptr);
  POINT one[] = {{0, 0}};
  EXPECT_EQ(CreatePolygonRgn(one, 1, ALTERNATE), nullptr);
  // The header announces 1000 rectangles but the size passed covers the header alone, so the call
  // has to refuse instead of reading beyond it.
  RGNDATAHEADER bad{sizeof(RGNDATAHEADER), RDH_RECTANGLES, 1000, 0, {0, 0, 0, 0}};
  EXPECT_EQ(ExtCreateRegion(nullptr, sizeof bad, (const RGNDATA *)&bad), nullptr);
  DeleteObject(r);
}

TEST(Regions, PolygonRegionMatchesPolygonFill) {
  POINT pts[] = {{2, 1}, {20, 4}, {8, 9}, {22, 20}, {1, 18}, {12, 12}};
  for (int mode : {ALTERNATE, WINDING}) {
    HRGN r = CreatePolygonRgn(pts, 6, mode);
    Canvas cv(N, N);
    cv.Clear(RGB(255, 255, 255));
    // A pen would blacken outline pixels that are not part of the region, so only the fill is
    // drawn.
    SelectObject(cv.dc, GetStockObject(NULL_PEN));
    SelectObject(cv.dc, GetStockObject(BLACK_BRUSH));
    SetPolyFillMode(cv.dc, mode);
    Polygon(cv.dc, pts, 6);
    for (int y = 0; y < N; y++)
      for (int x = 0; x < N; x++) ASSERT_EQ(PtInRegion(r, x, y) != 0, GetPixel(cv.dc, x, y) == 0) << x << "," << y;
    DeleteObject(r);
  }
}

TEST(Clipping, RegionsRectanglesAndOrigins) {
  Canvas cv(10, 10);
  cv.Clear(RGB(255, 255, 255));
  HRGN r = CreateRectRgn(2, 2, 8, 8);
  EXPECT_EQ(SelectClipRgn(cv.dc, r), SIMPLEREGION);
  DeleteObject(r);  // the DC keeps a copy
  // Cutting a 2 x 2 hole out of the 6 x 6 square leaves a ring that no single rectangle can
  // describe, while its bounding box stays 2..8.
  EXPECT_EQ(ExcludeClipRect(cv.dc, 4, 4, 6, 6), COMPLEXREGION);
  RECT box;
  EXPECT_EQ(GetClipBox(cv.dc, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.right, 8);
  RECT all{0, 0, 10, 10};
  FillRect(cv.dc, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
  for (int y = 0; y < 10; y++)
    for (int x = 0; x < 10; x++) {
      // GetPixel answers CLR_INVALID outside the clip, so reading alone shows the ring's shape.
      bool in = x >= 2 && x < 8 && y >= 2 && y < 8 && !(x >= 4 && x < 6 && y >= 4 && y < 6);
      ASSERT_EQ(GetPixel(cv.dc, x, y) == CLR_INVALID ? false : true, in) << x << "," << y;
    }
  // The clip must go before the colours are compared, otherwise pixels outside the ring could not
  // be read back as white.
  SelectClipRgn(cv.dc, nullptr);
  for (int y = 0; y < 10; y++)
    for (int x = 0; x < 10; x++) {
      bool in = x >= 2 && x < 8 && y >= 2 && y < 8 && !(x >= 4 && x < 6 && y >= 4 && y < 6);
      ASSERT_EQ(GetPixel(cv.dc, x, y), in ? RGB(0, 0, 0) : RGB(255, 255, 255)) << x << "," << y;
    }
  // a window origin moves logical coordinates; the clip rectangle is given in logical units
  cv.Clear(RGB(255, 255, 255));
  // With the origin at -3, logical (0, 0) lands on device (3, 3), so the 2 x 2 clip below covers
  // device pixels 3..4 both ways.
  SetWindowOrgEx(cv.dc, -3, -3, nullptr);
  IntersectClipRect(cv.dc, 0, 0, 2, 2);
  EXPECT_EQ(GetClipBox(cv.dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.bottom, 2);
  FillRect(cv.dc, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
  // Origin and clip are reset so that the loop below reads plain device coordinates over the whole
  // bitmap.
  SetWindowOrgEx(cv.dc, 0, 0, nullptr);
  SelectClipRgn(cv.dc, nullptr);
  int black = 0;
  for (int y = 0; y < 10; y++)
    for (int x = 0; x < 10; x++)
      if (GetPixel(cv.dc, x, y) == 0) {
        black++;
        EXPECT_TRUE(x >= 3 && x < 5 && y >= 3 && y < 5);
      }
  EXPECT_EQ(black, 4);
}

TEST(Clipping, SaveAndRestoreBringBackClipAndObjects) {
  Canvas cv(4, 4);
  HBRUSH br = CreateSolidBrush(RGB(9, 9, 9));
  int level = SaveDC(cv.dc);
  EXPECT_EQ(level, 1);
  SelectObject(cv.dc, br);
  IntersectClipRect(cv.dc, 0, 0, 1, 1);
  SetROP2(cv.dc, R2_XORPEN);
  // -1 names the most recently saved state; brush, clip and mix mode were all changed after the
  // save and must all come back.
  EXPECT_TRUE(RestoreDC(cv.dc, -1));
  EXPECT_EQ(GetROP2(cv.dc), R2_COPYPEN);
  RECT box;
  GetClipBox(cv.dc, &box);
  EXPECT_EQ(box.right, 4);
  EXPECT_EQ(GetCurrentObject(cv.dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
  EXPECT_TRUE(DeleteObject(br));  // no longer held by the saved state
  // The restore above already used up level 1, so there is nothing left to return to.
  EXPECT_FALSE(RestoreDC(cv.dc, 1));
}

// A DC onto part of a window surface: client (0, 0) lands on the origin, drawing stays
// within the visible rectangle and region.
TEST(Clipping, SurfaceDCOriginAndVisibleArea) {
  void *bits = nullptr;
  HBITMAP s = LvCreateSurface(20, 10, &bits);
  ASSERT_NE(s, nullptr);
  RECT vis{5, 2, 15, 8};
  HRGN hole = CreateRectRgn(0, 0, 20, 10);
  HRGN cut = CreateRectRgn(10, 0, 12, 10);
  CombineRgn(hole, hole, cut, RGN_DIFF);
  // Both the rectangle and the region are in surface coordinates. Together they leave columns 5..9
  // and 12..14 in rows 2..7.
  HDC dc = LvCreateSurfaceDC(s, 5, 2, &vis, hole);
  ASSERT_NE(dc, nullptr);
  RECT all{-10, -10, 40, 40};
  FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
  SetPixel(dc, 0, 0, RGB(255, 0, 0));
  const uint32_t *px = (const uint32_t *)bits;
  // Client (0, 0) is surface (5, 2), index 45. A COLORREF keeps red in its low byte while the
  // surface pixel keeps it in bits 16..23, hence 0xFF0000.
  EXPECT_EQ(px[2 * 20 + 5] & 0xFFFFFF, 0xFF0000u);
  for (int y = 0; y < 10; y++)
    for (int x = 0; x < 20; x++) {
      bool in = x >= 5 && x < 15 && y >= 2 && y < 8 && !(x >= 10 && x < 12);
      if (x == 5 && y == 2) continue;
      ASSERT_EQ(px[y * 20 + x] & 0xFFFFFF, in ? 0xFFFFFFu : 0u) << x << "," << y;
    }
  RECT box;
  GetClipBox(dc, &box);
  // The box is in client units: surface columns 5..15 less the origin 5 give 0..10, and the gap in
  // the middle does not shrink it.
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.right, 10);
  // the surface may go before its DC; the DC still draws into its own reference
  EXPECT_TRUE(LvDestroySurface(s));
  EXPECT_EQ(SetPixel(dc, 1, 1, 0), RGB(0, 0, 0));
  EXPECT_TRUE(LvReleaseSurfaceDC(dc));
  DeleteObject(hole);
  DeleteObject(cut);
}

}  // namespace
