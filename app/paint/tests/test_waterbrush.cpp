// The water brush: Water drop on a flat image, Smear's displacement against the stroke,
// paletted images refused, the strength held to its range.
#include "painttest.h"

namespace {
// B = 4 x, G = 50, R = 100.
ZkWA2000::WA *WaterGradient(int w, int h) {
  ZkWA2000::WA *wa = new ZkWA2000::WA(16, w, h, nullptr, true);
  auto acc = wa->GetAccess();
  for (int y = 0; y < h; ++y) {
    BYTE *row = acc->GetWriteRow(y);
    for (int x = 0; x < w; ++x) row[3 * x] = BYTE(4 * x), row[3 * x + 1] = 50, row[3 * x + 2] = 100;
  }
  return wa;
}
}  // namespace

TEST_F(PaintFixture, WaterDropLeavesAFlatImageAsItWas) {
  CLvex40Doc *d = Doc(PaintGreyWA(16, 40, 30, 90));
  CLvex40View *v = View(d, 40, 30);
  CWaterBrush w;
  w.m_nSize = 9;
  const int before = Steps(d);
  Drag(w, v, {{5, 5}, {20, 15}, {35, 8}});
  EXPECT_EQ(Steps(d), before + 1);
  CLayer *l = d->GetActiveLayer();
  for (int y = 0; y < 30; y += 3)
    for (int x = 0; x < 40; x += 3) EXPECT_EQ(Channel(l, x, y, 1), 90u) << x << "," << y;
  // strength 1 keeps at most 5 entries, 10 keeps 50
  w.SetStrength(0);
  EXPECT_EQ(w.strength, 1);
  w.SetStrength(99);
  EXPECT_EQ(w.strength, 10);
}

TEST_F(PaintFixture, SmearDragsTheMiddleAgainstTheStroke) {
  CLvex40Doc *d = Doc(WaterGradient(60, 60));
  View(d, 60, 60);
  CWaterBrush w;
  w.mode = 1;
  w.strength = 7;
  w.m_nSize = 12;
  ASSERT_EQ(w.BeginPaint(), 1);
  ASSERT_EQ(w.Prepare(), 1);
  EXPECT_EQ(w.m_nSpacing, 5);
  w.m_nMinDist2 = 0;
  w.PlaceDab(20, 30, 0);  // the first dab only gives the direction
  w.PlaceDab(26, 30, 0);
  CLayer *l = d->GetActiveLayer();
  // 12 x 7 x 3 / 40 = 6 pixels back along the stroke
  EXPECT_EQ(Channel(l, 26, 30, 0), 4u * 20);
  EXPECT_EQ(Channel(l, 20, 30, 0), 4u * 20);  // the dab's edge keeps its place
  EXPECT_EQ(Channel(l, 26, 24, 0), 4u * 26);  // the bottom edge row too
  w.CommitStroke();
}

TEST_F(PaintFixture, TheWaterBrushRefusesPalettedImages) {
  PALETTEENTRY pal[256] = {};
  ZkWA2000::WA *wa = new ZkWA2000::WA(4, 20, 20, pal, true);
  CLvex40Doc *d = Doc(wa);
  CLvex40View *v = View(d, 20, 20);
  for (int m : {0, 1}) {
    CWaterBrush w;
    w.mode = m;
    LvClearMessageBoxes();
    const int before = Steps(d);
    Click(w, v, 10, 10);
    EXPECT_EQ(Steps(d), before) << m;
  }
}
