// The clone tool: marking the source, the offset fixed by the first stroke, reading outside
// the source, refusing a source of another type.
#include "painttest.h"

namespace {
// B = 5 x, G = 7 y, R = 200 at image point (x, y).
ZkWA2000::WA *ClonePattern(int w, int h) {
  ZkWA2000::WA *wa = new ZkWA2000::WA(16, w, h, nullptr, true);
  auto acc = wa->GetAccess();
  for (int y = 0; y < h; ++y) {
    BYTE *row = acc->GetWriteRow(y);
    for (int x = 0; x < w; ++x) row[3 * x] = BYTE(5 * x), row[3 * x + 1] = BYTE(7 * y), row[3 * x + 2] = 200;
  }
  return wa;
}
}  // namespace

TEST_F(PaintFixture, CloneKeepsTheOffsetOfItsFirstStroke) {
  CLvex40Doc *d = Doc(ClonePattern(40, 30));
  CLvex40View *v = View(d, 40, 30);
  CClone c;
  c.m_nSize = 3;
  POINT s = Win(v, 10, 10);
  c.OnLButtonDown(MK_LBUTTON | MK_SHIFT, s.x, s.y);
  c.OnLButtonUp(MK_SHIFT, s.x, s.y);
  EXPECT_EQ(c.sourceSet, 1);
  EXPECT_EQ(c.markShown, 1);
  Click(c, v, 25, 15);
  EXPECT_EQ(c.offsetX, -15);
  EXPECT_EQ(c.offsetY, -5);
  CLayer *l = d->GetActiveLayer();
  for (int y = 14; y <= 16; ++y)
    for (int x = 24; x <= 26; ++x) {
      EXPECT_EQ(Channel(l, x, y, 0), unsigned(5 * (x - 15))) << x << "," << y;
      EXPECT_EQ(Channel(l, x, y, 1), unsigned(7 * (y - 5))) << x << "," << y;
    }
  // a second stroke elsewhere keeps the offset; what would be read left of the source layer
  // stays unchanged
  Click(c, v, 15, 20);
  l = d->GetActiveLayer();
  EXPECT_EQ(Channel(l, 14, 20, 0), unsigned(5 * 14));  // source x = -1: unchanged
  EXPECT_EQ(Channel(l, 15, 20, 0), 0u);                 // source x = 0
  EXPECT_EQ(Channel(l, 16, 20, 1), unsigned(7 * 15));
}

TEST_F(PaintFixture, CloneRefusesASourceOfAnotherType) {
  CLvex40Doc *colour = Doc(ClonePattern(20, 20));
  CLvex40View *cv = View(colour, 20, 20);
  CClone c;
  POINT s = Win(cv, 5, 5);
  c.OnLButtonDown(MK_LBUTTON | MK_SHIFT, s.x, s.y);
  c.OnLButtonUp(MK_SHIFT, s.x, s.y);
  CLvex40Doc *grey = Doc(PaintGreyWA(8, 20, 20, 9));
  CLvex40View *gv = View(grey, 20, 20);
  LvClearMessageBoxes();
  const int before = Steps(grey);
  Click(c, gv, 10, 10);
  EXPECT_EQ(Steps(grey), before);
  EXPECT_EQ(Channel(grey->GetActiveLayer(), 10, 10, 0), 9u);
  // the source window closed: the stroke beeps and the source is forgotten
  CClone lost;
  lost.sourceSet = 1;
  lost.aligned = 1;
  lost.sourceWnd = nullptr;
  Click(lost, gv, 10, 10);
  EXPECT_EQ(lost.sourceSet, 0);
}
