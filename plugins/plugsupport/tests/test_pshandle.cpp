// Handle squares: the square's corners and which points lie on it.
#include <gtest/gtest.h>

#include "pshandle.h"

TEST(PsHandle, SquareIsHalfSizeEachSideRightBottomExclusive) {
  RECT r;
  // Half size 3 around (10, 20) covers columns 7 to 13 and rows 17 to 23; right and bottom lie one
  // past, so each side is 2 * 3 + 1 = 7 pixels.
  GetHandleRect(&r, POINT{10, 20}, 3);
  EXPECT_EQ(r.left, 7);
  EXPECT_EQ(r.top, 17);
  EXPECT_EQ(r.right, 14);
  EXPECT_EQ(r.bottom, 24);
  GetHandleRect(&r, POINT{-5, 0}, 0);
  EXPECT_EQ(r.right - r.left, 1);
}

TEST(PsHandle, PointOnHandleAtTheEdges) {
  struct Case {
    int x, y, on;
  } cases[] = {{10, 20, 1}, {7, 17, 1}, {13, 23, 1}, {14, 20, 0}, {6, 20, 0}, {10, 24, 0}, {10, 16, 0}};
  for (const Case &c : cases) EXPECT_EQ(PointOnHandle(POINT{c.x, c.y}, 10, 20, 3), c.on) << c.x << "," << c.y;
}
