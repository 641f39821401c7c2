// Text drawn with a font's escapement: glyphs turned about the reference point, the run laid
// along the turned baseline.
#include <gtest/gtest.h>

#include "gdi_test_util.h"

namespace turned_text {

struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, pixels = 0;
};

Box InkOf(const gditest::Canvas &cv) {
  Box k;
  for (int y = 0; y < cv.h; y++)
    for (int x = 0; x < cv.w; x++) {
      if (GetPixel(cv.dc, x, y) == RGB(255, 255, 255)) continue;
      k.pixels++;
      k.left = std::min(k.left, x);
      k.top = std::min(k.top, y);
      k.right = std::max(k.right, x + 1);
      k.bottom = std::max(k.bottom, y + 1);
    }
  return k;
}

Box Draw(int escapement, const char *text, UINT align = TA_BASELINE | TA_LEFT) {
  gditest::Canvas cv(200, 200);
  cv.Clear(RGB(255, 255, 255));
  HFONT f = CreateFontA(-24, 0, escapement, escapement, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH, "Arial");
  HGDIOBJ old = SelectObject(cv.dc, f);
  SetBkMode(cv.dc, TRANSPARENT);
  SetTextAlign(cv.dc, align);
  TextOutA(cv.dc, 100, 100, text, int(strlen(text)));
  Box b = InkOf(cv);
  SelectObject(cv.dc, old);
  DeleteObject(f);
  return b;
}

TEST(TurnedText, QuarterTurnsTransposeTheInk) {
  const Box flat = Draw(0, "HHHH");
  ASSERT_GT(flat.pixels, 0);
  // 90 degrees counterclockwise: the run goes up from the reference point, the letters' tops
  // to the left of the baseline
  const Box up = Draw(900, "HHHH");
  EXPECT_NEAR(up.right - up.left, flat.bottom - flat.top, 2);
  EXPECT_NEAR(up.bottom - up.top, flat.right - flat.left, 2);
  EXPECT_LE(up.bottom, 101);
  EXPECT_LE(up.right, 101);
  EXPECT_NEAR(up.pixels, flat.pixels, flat.pixels / 10);
  // -90 degrees: down from the point, the tops to the right
  const Box down = Draw(-900, "HHHH");
  EXPECT_GE(down.top, 99);
  EXPECT_GE(down.left, 99);
  EXPECT_NEAR(down.bottom - down.top, flat.right - flat.left, 2);
  // a half turn: to the left of the point and below it
  const Box back = Draw(1800, "HHHH");
  EXPECT_LE(back.right, 101);
  EXPECT_GE(back.top, 99);
  EXPECT_NEAR(back.right - back.left, flat.right - flat.left, 2);
}

TEST(TurnedText, DiagonalRunAndAlignment) {
  const Box flat = Draw(0, "IIIIIIII");
  const Box diag = Draw(450, "IIIIIIII");
  // the run rises to the right at 45 degrees: about as wide as high
  EXPECT_NEAR(diag.right - diag.left, diag.bottom - diag.top, 4);
  EXPECT_GT(diag.right - diag.left, (flat.right - flat.left) * 6 / 10);
  // right alignment puts the run's end at the reference point: the run lies below it at -90
  const Box right = Draw(-900, "HHHH", TA_BASELINE | TA_RIGHT);
  EXPECT_LE(right.bottom, 101);
}

}  // namespace turned_text
