// The air brush: dots a dab, and dabs larger than the generator's range sprayed all over.
#include "painttest.h"

TEST_F(PaintFixture, AirBrushDotsFollowDensityAndCoverLargeDabs) {
  CLvex40Doc *d = Doc(PaintGreyWA(16, 300, 300, 0));
  CLvex40View *v = View(d, 100, 100);
  struct Case {
    int size, density, dots;
  } cases[] = {{20, 100, 400}, {20, 50, 8}, {3, 1, 1}, {20, 0, 4}};
  for (const Case &c : cases) {
    CAirBrush a;
    a.m_nSize = c.size;
    a.m_nDensity = c.density;
    ASSERT_EQ(a.Prepare(), 1);
    EXPECT_EQ(a.m_nDots, c.dots) << c.size << " " << c.density;
  }
  // a 200 x 200 dab (40000 pixels) at density 100: its top rows get paint too
  CAirBrush big;
  big.m_nSize = 200;
  big.m_nDensity = 100;
  ASSERT_EQ(big.BeginPaint(), 1);
  big.m_crFore = RGB(255, 255, 255);
  ASSERT_EQ(big.Prepare(), 1);
  big.PlaceFirstDab(150, 150);
  big.CommitStroke();
  CLayer *l = d->GetActiveLayer();
  int top = 0, bottom = 0;
  for (int y = 50; y < 250; ++y)
    for (int x = 50; x < 250; ++x)
      if (Channel(l, x, y, 0)) (y >= 230 ? top : bottom) += 1;
  EXPECT_GT(top, 100);
  EXPECT_GT(bottom, 1000);
  (void)v;
}
