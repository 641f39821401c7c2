// The eraser: restoring the state before the last action, recolouring, clearing into the mask.
#include "painttest.h"

TEST_F(PaintFixture, LastActionRestoresWithTheBrushOpacity) {
  CLvex40Doc *d = Doc(PaintGreyWA(16, 30, 30, 100));
  CLvex40View *v = View(d, 30, 30);
  CPaintBrush paint;
  paint.m_nSize = 9;
  Click(paint, v, 10, 10);  // red over grey 100
  ASSERT_EQ(Channel(d->GetActiveLayer(), 10, 10, 2), 255u);
  CEraseBrush e;
  e.action = 1;
  e.m_nSize = 5;
  e.SetOpacity(50);  // 127
  const int before = Steps(d);
  Click(e, v, 10, 10);
  EXPECT_EQ(Steps(d), before + 1);
  CLayer *l = d->GetActiveLayer();
  // (128 T + 127 S) / 255 per channel, T the red paint and S the saved grey
  EXPECT_EQ(Channel(l, 10, 10, 0), (128u * 0 + 127u * 100) / 255);
  EXPECT_EQ(Channel(l, 10, 10, 2), (128u * 255 + 127u * 100) / 255);
  EXPECT_EQ(Channel(l, 13, 10, 2), 255u);  // outside the eraser's dab
  EXPECT_EQ(g_restoring, 0);
  // at full opacity the saved pixels come back exactly
  CEraseBrush full;
  full.action = 1;
  full.m_nSize = 3;
  Click(full, v, 6, 6);
  EXPECT_EQ(Channel(d->GetActiveLayer(), 6, 6, 2), 100u);
  // without an undo step the stroke does not start
  CLvex40Doc *fresh = Doc(PaintGreyWA(16, 10, 10, 50));
  CLvex40View *fv = View(fresh, 10, 10);
  const int none = Steps(fresh);
  Click(full, fv, 5, 5);
  EXPECT_EQ(Steps(fresh), none);
}

TEST_F(PaintFixture, RecolouringActions) {
  struct Case {
    int type, action;
    COLORREF fore, back, below;
    unsigned expect0;  // channel 0 of the painted pixel
  } cases[] = {
      {64, 2, RGB(0, 0, 0), RGB(255, 255, 255), 0, 65280},  // to background on 48-bit
      {8, 2, RGB(0, 0, 0), RGB(255, 0, 0), 0, 76},          // grey (30 R + 59 G + 11 B) / 100
      {16, 3, RGB(1, 2, 3), RGB(9, 9, 9), 0, 3},            // to foreground
      {16, 4, RGB(7, 7, 7), RGB(200, 0, 0), 7, 0},          // foreground pixels to background
      {16, 4, RGB(7, 7, 8), RGB(200, 0, 0), 7, 7},          // any other colour stays
  };
  for (const Case &c : cases) {
    CLvex40Doc *d = Doc(PaintGreyWA(c.type, 20, 20, int(GetRValue(c.below))));
    CLvex40View *v = View(d, 20, 20);
    paintHost.fore = c.fore, paintHost.back = c.back;
    CEraseBrush e;
    e.action = c.action;
    e.m_nSize = 3;
    Click(e, v, 10, 10);
    EXPECT_EQ(Channel(d->GetActiveLayer(), 10, 10, 0), c.expect0) << c.type << " action " << c.action;
  }
}

TEST_F(PaintFixture, ClearNeedsAMaskAndKeepsTheColours) {
  CLvex40Doc *d = Doc(PaintGreyWA(16, 20, 20, 60));
  CLvex40View *v = View(d, 20, 20);
  CEraseBrush e;
  e.m_nSize = 3;
  LvClearMessageBoxes();
  const int before = Steps(d);
  Click(e, v, 10, 10);  // the layer has no mask
  EXPECT_EQ(Steps(d), before);
  CLayer *l = d->GetActiveLayer();
  ASSERT_EQ(l->AddMask(TRUE), LAYER_OK);
  l->SetTransparencyLock(FALSE);
  Click(e, v, 10, 10);
  EXPECT_EQ(Steps(d), before + 1);
  l = d->GetActiveLayer();
  ZkWA2000::WA *m = l->GetMask();
  ASSERT_NE(m, nullptr);
  {
    auto acc = m->GetReadAccess();
    const RECT mr = l->MaskRect();
    EXPECT_EQ(acc->GetReadRow(10 - mr.top)[10 - mr.left], 0);
    EXPECT_EQ(acc->GetReadRow(10 - mr.top)[14 - mr.left], 255);
  }
  m->Release();
  EXPECT_EQ(e.m_crFore, RGB(255, 0, 0));
  EXPECT_EQ(e.m_crBack, RGB(255, 255, 255));
}
