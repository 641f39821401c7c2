// The editing helpers of the deformation editors: handles, thousandths of a rectangle (the
// platform's rounding), the overlay's stripes.
#include <gtest/gtest.h>

#include "psdraw.h"
#include "psedit.h"

#include <vector>

namespace {

// 1 * 3 / 2 = 1.5 gives 2 and -1.5 gives -2. A divisor of 0 or a result beyond int gives -1, which
// can also be a true result, as for 1 * 1 / -2. The product alone may exceed int: 100000 * 100000
// / 100000 is still exact.
TEST(EditHelpers, MulDivRoundsHalvesAwayFromZero) {
  struct {
    int a, b, c, want;
  } const cases[] = {
      {1, 1000, 3, 333}, {2, 1000, 3, 667}, {1, 3, 2, 2},     {-1, 3, 2, -2},      {1, -3, 2, -2},
      {-1, -3, 2, 2},    {5, 7, 0, -1},     {0, 9, 0, -1},    {1, 1, -2, -1},      {-1, 1, 2, -1},
      {46341, 46341, 1, -1 /* beyond int */}, {100000, 100000, 100000, 100000}, {7, 0, 3, 0},
  };
  for (const auto &c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

// The offsets are relative, so the rectangle's origin 7, 9 plays no part: 50 of width 200 is 250
// thousandths, and -10 of height 100 is -100.
TEST(EditHelpers, PermilleRoundTrips) {
  const LVRECT r = {7, 9, 200, 100};
  ULONGLONG p = PixelsToPermille(&r, 50, -10);
  EXPECT_EQ(PairX(p), 250);
  EXPECT_EQ(PairY(p), -100);
  p = PermilleToPixels(&r, 250, -100);
  EXPECT_EQ(PairX(p), 50);
  EXPECT_EQ(PairY(p), -10);
  const LVRECT thin = {0, 0, 3, 0};
  p = PixelsToPermille(&thin, 1, 5);
  EXPECT_EQ(PairX(p), 333);
  EXPECT_EQ(PairY(p), -1);  // an axis of extent 0
  // 333 * 3 / 1000 = 0.999 rounds back to 1, so the pixel survives the round trip.
  EXPECT_EQ(PairX(PermilleToPixels(&thin, 333, 0)), 1);
}

// A white 24 x 24 bitmap to draw on. The members are initialised in the order they are declared,
// and each needs the ones above it.
struct Canvas {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 24, 24);
  HGDIOBJ old = SelectObject(dc, bmp);
  Canvas() {
    const RECT all = {0, 0, 24, 24};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &all, white);
    DeleteObject(white);
  }
  ~Canvas() {
    // The bitmap must be out of the device context before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
  }
};

TEST(EditHelpers, HandleSquareIsNineByNine) {
  Canvas c;
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  DrawHandleSquare(c.dc, 10, 10, red);
  DeleteObject(red);
  // The square reaches four pixels to each side of 10, 10, so it covers 6 to 14. The loops go
  // three pixels further to catch any paint outside it.
  for (int y = 3; y < 18; ++y)
    for (int x = 3; x < 18; ++x) {
      const bool inside = x >= 6 && x <= 14 && y >= 6 && y <= 14;
      EXPECT_EQ(GetPixel(c.dc, x, y), inside ? RGB(255, 0, 0) : RGB(255, 255, 255)) << x << "," << y;
    }
}

TEST(EditHelpers, OverlayStripesCrawlWithThePhase) {
  // the pattern's 0 bits take the text colour, its 1 bits the background colour; row 0 is
  // 0xCC (bits 7 .. 0 = 1 1 0 0 1 1 0 0, the leftmost pixel the top bit)
  for (int phase = 0; phase < 3; ++phase) {
    Canvas c;
    SetTextColor(c.dc, RGB(0, 0, 0));
    SetBkColor(c.dc, RGB(255, 255, 255));
    OverlayBrush b = BeginOverlayBrush(c.dc, phase);
    ASSERT_TRUE(b.brush);
    PatBlt(c.dc, 0, 0, 16, 8, PATCOPY);
    EndOverlayBrush(c.dc, &b);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) {
        // Each row is the one above turned one pixel to the right, which makes the stripes
        // diagonal; the pattern repeats after four rows.
        const int rows[8] = {0xCC, 0x66, 0x33, 0x99, 0xCC, 0x66, 0x33, 0x99};
        // The second % 8 keeps the index positive: x = 0 at phase 1 gives -1, which becomes 7, the
        // lowest bit.
        const int px = ((x - phase) % 8 + 8) % 8;
        const bool one = rows[y] >> (7 - px) & 1;
        EXPECT_EQ(GetPixel(c.dc, x, y), one ? RGB(255, 255, 255) : RGB(0, 0, 0)) << phase << ": " << x << "," << y;
      }
  }
}

TEST(EditHelpers, PatBltLinePaintsTheLinesPixels) {
  struct Case {
    int x1, y1, x2, y2;
    std::vector<POINT> pixels;
  };
  // Both end points are painted. Halves go towards the end point, so a line drawn backwards may
  // take other pixels: at x = 1 the first case paints y = 1 and the second y = 0.
  const Case cases[] = {
      {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},  // runs 1 x 1, 2 x 1, 2 x 1
      {4, 2, 0, 0, {{4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
      {0, 0, 2, 4, {{0, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}},  // steep: vertical strips
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {0, 0, 5, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}},
      {3, 3, 3, 3, {{3, 3}}},
  };
  for (const Case &k : cases) {
    Canvas c;
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(c.dc, red);
    // The shift by 5 leaves white pixels on every side of the line, so stray paint before its
    // start is seen too.
    PatBltLine(c.dc, k.x1 + 5, k.y1 + 5, k.x2 + 5, k.y2 + 5);
    // The brush must be deselected before it is deleted.
    SelectObject(c.dc, old);
    DeleteObject(red);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x) {
        bool on = false;
        for (const POINT &p : k.pixels) on |= p.x + 5 == x && p.y + 5 == y;
        EXPECT_EQ(GetPixel(c.dc, x, y), on ? RGB(255, 0, 0) : RGB(255, 255, 255))
            << k.x1 << "," << k.y1 << " to " << k.x2 << "," << k.y2 << " at " << x << "," << y;
      }
  }
}

}  // namespace
