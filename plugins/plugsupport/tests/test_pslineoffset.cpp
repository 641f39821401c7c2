#include <gtest/gtest.h>
#include <pslineoffset.h>

TEST(PointToLineOffset, FootOfThePerpendicular) {
  struct Case {
    POINT a, b;
    int x, y, dx, dy;
  } cases[] = {
      {{0, 0}, {10, 0}, 3, 5, 0, -5},       // horizontal line
      {{0, 0}, {0, 10}, 4, 2, -4, 0},       // vertical line
      {{0, 0}, {10, 10}, 10, 0, -5, 5},     // diagonal: foot (5, 5)
      {{0, 0}, {10, 10}, 3, 0, -1, 1},      // foot (1.5, 1.5): -1.5 and 1.5 truncate toward zero
      {{0, 10}, {10, 0}, 0, 0, 5, 5},       // the other diagonal
      {{2, 2}, {2, 2}, 5, 7, -3, -5},       // a line of one point
      {{0, 0}, {4, 2}, 4, 2, 0, 0},         // a point on the line
      {{-100000, 0}, {100000, 1}, 0, 1000, 0, -999},  // nearly flat, long
  };
  for (const Case &c : cases) {
    int dx = 99, dy = 99;
    PointToLineOffset(c.a, c.b, c.x, c.y, &dx, &dy);
    EXPECT_EQ(dx, c.dx) << c.x << "," << c.y;
    EXPECT_EQ(dy, c.dy) << c.x << "," << c.y;
  }
}
