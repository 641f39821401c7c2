// Strokes of the paint brush on a view: dab placement and spacing, the stroke layer and its
// growth, the merge, one undo step a stroke, compositing tables, papers, the selection,
// pressure.
#include "painttest.h"

#include <cstring>

namespace {
struct StrokeBrush : CPaintBrush {
  std::vector<RECT> dabs;
  int PaintDab(int l, int t, int r, int b) override {
    dabs.push_back(RECT{l, t, r, b});
    return CPaintBrush::PaintDab(l, t, r, b);
  }
};

void CALLBACK StrokeDdaCollect(int x, int y, LPARAM data) {
  reinterpret_cast<std::vector<POINT> *>(data)->push_back(POINT{x, y});
}
}  // namespace

TEST_F(PaintFixture, AClickPaintsOneDabAndRecordsOneStep) {
  CLvex40Doc *d = Doc(PaintGreyWA(16, 40, 30, 100));
  CLvex40View *v = View(d, 40, 30);
  CLayer *l = d->GetActiveLayer();
  StrokeBrush b;
  b.m_nSize = 5;
  const int before = Steps(d);
  Click(b, v, 10, 19);
  ASSERT_EQ(b.dabs.size(), 1u);
  EXPECT_EQ(b.dabs[0].left, 8);
  EXPECT_EQ(b.dabs[0].top, 17);
  EXPECT_EQ(b.dabs[0].right, 13);
  EXPECT_EQ(b.dabs[0].bottom, 22);
  EXPECT_EQ(Steps(d), before + 1);
  // the stroke layer went: one layer again, painted red (B, G, R bytes)
  EXPECT_EQ(d->Layers()->GetLayerCount(), 1);
  EXPECT_EQ(b.m_pStrokeLayer, nullptr);
  for (int y = 15; y < 24; ++y)
    for (int x = 6; x < 15; ++x) {
      const bool in = x >= 8 && x < 13 && y >= 17 && y < 22;
      EXPECT_EQ(Channel(l, x, y, 2), in ? 255u : 100u) << x << "," << y;
      EXPECT_EQ(Channel(l, x, y, 0), in ? 0u : 100u) << x << "," << y;
    }
  // undo takes the whole stroke back
  d->OnEditUndo();
  l = d->GetActiveLayer();
  EXPECT_EQ(Channel(l, 10, 19, 2), 100u);
  EXPECT_EQ(Channel(l, 10, 19, 0), 100u);
}

TEST_F(PaintFixture, AStrokeWithoutDabsLeavesNoStepAndNoLayer) {
  CLvex40Doc *d = Doc(PaintGreyWA(16, 40, 30, 100));
  CLvex40View *v = View(d, 40, 30);
  StrokeBrush b;
  b.m_bDabAtPress = 0;
  const int before = Steps(d);
  Click(b, v, 10, 10);
  EXPECT_TRUE(b.dabs.empty());
  EXPECT_EQ(Steps(d), before);
  EXPECT_EQ(d->Layers()->GetLayerCount(), 1);
  // a move without the left button paints nothing either
  POINT p = Win(v, 10, 10);
  b.OnMouseMove(0, p.x, p.y);
  EXPECT_TRUE(b.dabs.empty());
}

TEST_F(PaintFixture, DabsFollowTheLineWalkWithTheirSpacing) {
  CLvex40Doc *d = Doc(PaintGreyWA(16, 80, 60, 100));
  CLvex40View *v = View(d, 80, 60);
  // a model of the walk: the platform's line points without their end, a dab where the
  // squared distance to the last dab reaches (W^2 + H^2) / sp / sp
  struct Case {
    int size, spacing;
    std::vector<POINT> path;
  } cases[] = {
      {20, 10, {{10, 10}, {11, 10}, {12, 10}, {13, 10}, {30, 25}}},
      {5, 10, {{40, 30}, {60, 31}, {20, 50}}},
      {9, 3, {{5, 5}, {70, 50}, {71, 50}, {10, 12}}},
  };
  for (const Case &c : cases) {
    StrokeBrush b;
    b.m_nSize = c.size;
    b.m_nSpacing = c.spacing;
    const int W = c.size;
    const int minDist2 = (W * W + W * W) / c.spacing / c.spacing;
    std::vector<POINT> expect{c.path[0]};
    POINT last = c.path[0];
    for (size_t i = 1; i < c.path.size(); ++i) {
      std::vector<POINT> pts;
      ::LineDDA(c.path[i - 1].x, c.path[i - 1].y, c.path[i].x, c.path[i].y, StrokeDdaCollect, LPARAM(&pts));
      for (POINT p : pts) {
        const int dx = p.x - last.x, dy = p.y - last.y;
        if (dx * dx + dy * dy >= minDist2) expect.push_back(p), last = p;
      }
    }
    POINT w = Win(v, c.path[0].x, c.path[0].y);
    b.OnLButtonDown(MK_LBUTTON, w.x, w.y);
    for (size_t i = 1; i < c.path.size(); ++i) {
      w = Win(v, c.path[i].x, c.path[i].y);
      b.OnMouseMove(MK_LBUTTON, w.x, w.y);
    }
    b.OnLButtonUp(0, w.x, w.y);
    ASSERT_EQ(b.dabs.size(), expect.size()) << c.size;
    for (size_t i = 0; i < expect.size(); ++i) {
      EXPECT_EQ(b.dabs[i].left, expect[i].x - W / 2) << c.size << " dab " << i;
      EXPECT_EQ(b.dabs[i].top, expect[i].y - W / 2) << c.size << " dab " << i;
    }
  }
}

TEST_F(PaintFixture, DabRectanglesAndStrokeLayerGrowth) {
  CLvex40Doc *d = Doc(PaintGreyWA(16, 600, 400, 100));
  View(d, 100, 100);
  CPaintBrush b;
  b.m_nSize = 21;
  ASSERT_EQ(b.BeginPaint(), 1);
  ASSERT_EQ(b.Prepare(), 1);
  b.m_ptLastDab = POINT{0, 0};
  b.PlaceDab(10, 50, 0);  // the first dab
  EXPECT_EQ(b.m_rcDab.left, 0);
  EXPECT_EQ(b.m_rcDab.right, 21);
  ASSERT_NE(b.m_pStrokeLayer, nullptr);
  EXPECT_EQ(b.m_pStrokeLayer->Rect().left, 0);
  EXPECT_EQ(b.m_pStrokeLayer->Rect().right, 21);
  b.MergeStrokeLayer(b.m_pView, b.m_pLayer, 1);
  // a first dab at 300, then one 5 pixels beyond its left edge
  ASSERT_EQ(b.PrepareStrokeLayer(RECT{300, 100, 320, 120}, 0), 1);
  EXPECT_EQ(b.m_pStrokeLayer->Rect().left, 300);
  ASSERT_EQ(b.PrepareStrokeLayer(RECT{295, 100, 315, 120}, 0), 1);
  EXPECT_EQ(b.m_pStrokeLayer->Rect().left, 128);
  EXPECT_EQ(b.m_pStrokeLayer->Rect().right, 320);
  // beyond the image the layer stops at its edge
  ASSERT_EQ(b.PrepareStrokeLayer(RECT{590, 390, 610, 410}, 0), 1);
  EXPECT_EQ(b.m_pStrokeLayer->Rect().right, 600);
  EXPECT_EQ(b.m_pStrokeLayer->Rect().bottom, 400);
  EXPECT_EQ(d->Layers()->GetLayerCount(), 2);
  b.MergeStrokeLayer(b.m_pView, b.m_pLayer, 1);
  EXPECT_EQ(d->Layers()->GetLayerCount(), 1);
  b.EndPaint();
}

TEST_F(PaintFixture, CompositingTablesForEightAndSixteenBitChannels) {
  // a full dab of (255, 128, 0) on each pixel type
  struct Case {
    int type;
    unsigned b, g, r;
  } cases[] = {{16, 0, 128, 255}, {64, 0, 32768, 65280}, {8, 0, 0, 0}, {32, 0, 0, 0}};
  for (const Case &c : cases) {
    CLvex40Doc *d = Doc(PaintGreyWA(c.type, 20, 20, 77));
    CLvex40View *v = View(d, 20, 20);
    paintHost.fore = RGB(255, 128, 0);
    CPaintBrush b;
    b.m_nSize = 3;
    Click(b, v, 10, 10);
    CLayer *l = d->GetActiveLayer();
    if (c.type == 16 || c.type == 64) {
      EXPECT_EQ(Channel(l, 10, 10, 0), c.b) << c.type;
      EXPECT_EQ(Channel(l, 10, 10, 1), c.g) << c.type;
      EXPECT_EQ(Channel(l, 10, 10, 2), c.r) << c.type;
    } else {
      EXPECT_EQ(Channel(l, 10, 10, 0), 0u) << c.type;  // a grey layer takes the blue byte
    }
  }
  // partial coverage: straight colour and coverage of the stroke layer
  struct Blend {
    unsigned C, Q, a, N;
    unsigned outC, outQ;
  } blends[] = {
      {100, 128, 100, 200, 156, 177},  // D = 65025 - 155 x 127
      {100, 255, 100, 200, 139, 255},  // full coverage: a plain blend
      {100, 128, 255, 200, 200, 255},  // a full dab replaces
      {100, 0, 1, 200, 200, 1},        // nothing below: the colour itself
  };
  CLvex40Doc *d = Doc(PaintGreyWA(16, 20, 20, 255));
  View(d, 20, 20);
  for (const Blend &t : blends) {
    CPaintBrush b;
    b.m_nSize = 1;
    b.m_nLogic = 1;  // If darker: not the plain mode; white below lets every pixel be painted
    ASSERT_EQ(b.BeginPaint(), 1);
    ASSERT_EQ(b.Prepare(), 1);
    b.m_bFirstDab = 0;
    ASSERT_EQ(b.PrepareStrokeLayer(RECT{5, 5, 6, 6}, 0), 1);
    b.m_pixStroke->GetWriteRow(0)[0] = BYTE(t.C);
    b.m_pixStrokeAlpha->GetWriteRow(0)[0] = BYTE(t.Q);
    b.m_pDabMask[0] = BYTE(t.a);
    ASSERT_EQ(b.PaintDabOnLayer(b.m_pixEdit.get(), RECT{5, 5, 6, 6}, 0, 0, int(t.N)), 1);
    EXPECT_EQ(b.m_pixStroke->GetWriteRow(0)[0], t.outC) << t.C << " " << t.Q << " " << t.a;
    EXPECT_EQ(b.m_pixStrokeAlpha->GetWriteRow(0)[0], t.outQ) << t.C << " " << t.Q << " " << t.a;
    b.MergeStrokeLayer(b.m_pView, b.m_pLayer, 1);
    b.EndPaint();
  }
}

TEST_F(PaintFixture, PaperAndSelectionLimitThePaint) {
  CLvex40Doc *d = Doc(PaintGreyWA(16, 40, 30, 100));
  CLvex40View *v = View(d, 40, 30);
  // a paper of 255 (left half) and 0 (right half), 4 pixels wide, tiled from the layer's corner
  ZkWA2000::WA *paper = new ZkWA2000::WA(8, 4, 1, nullptr, true);
  {
    auto acc = paper->GetAccess();
    BYTE *row = acc->GetWriteRow(0);
    row[0] = row[1] = 255;
    row[2] = row[3] = 0;
  }
  CPaintBrush b;
  b.m_nSize = 9;
  b.m_pPaperWA = paper;
  b.m_pixPaper = paper->GetAccess();
  b.m_bPaperStale = 0;
  b.m_nPaper = 1;
  Click(b, v, 10, 10);
  CLayer *l = d->GetActiveLayer();
  for (int x = 6; x <= 14; ++x) EXPECT_EQ(Channel(l, x, 10, 2), (x % 4) < 2 ? 100u : 255u) << x;
  // a selection: only its inside takes paint
  LVRECT r = {20, 5, 4, 4};
  FRAGMENT *sel = CreateRectFrg(&r, 0);
  d->SetSelection(sel, FALSE);
  DeleteFragment(sel);
  CPaintBrush s;
  s.m_nSize = 9;
  Click(s, v, 22, 7);
  l = d->GetActiveLayer();
  for (int x = 17; x <= 26; ++x)
    for (int y = 3; y <= 11; ++y)
      EXPECT_EQ(Channel(l, x, y, 2), x >= 20 && x < 24 && y >= 5 && y < 9 ? 255u : 100u) << x << "," << y;
}

TEST_F(PaintFixture, PressureScalesTheWidthForTheStrokeOnly) {
  CLvex40Doc *d = Doc(PaintGreyWA(16, 40, 30, 100));
  CLvex40View *v = View(d, 40, 30);
  StrokeBrush b;
  b.m_nSize = 10;
  paintHost.num = 1, paintHost.den = 2;
  Click(b, v, 20, 15);
  ASSERT_EQ(b.dabs.size(), 1u);
  EXPECT_EQ(b.dabs[0].right - b.dabs[0].left, 5);
  EXPECT_EQ(b.m_nSize, 10);
  // a denominator of 0 counts as 1
  paintHost.num = 1, paintHost.den = 0;
  Click(b, v, 20, 15);
  ASSERT_EQ(b.dabs.size(), 2u);
  EXPECT_EQ(b.dabs[1].right - b.dabs[1].left, 10);
  // the paint amount follows the pen for the paint brush
  paintHost.num = paintHost.den = 1;
  paintHost.pressure = 0;
  StrokeBrush c;
  c.m_nSize = 3;
  Click(c, v, 5, 5);
  EXPECT_EQ(Channel(d->GetActiveLayer(), 5, 5, 2), 100u);
}

TEST_F(PaintFixture, AStrokeLayerThatCannotBeMadeDropsItsStep) {
  CLvex40Doc *d = Doc(PaintGreyWA(16, 40, 30, 100));
  CLvex40View *v = View(d, 40, 30);
  struct NoLayerBrush : CPaintBrush {
    int PaintDab(int, int, int, int) override {
      m_bOutOfMemory = 1;  // as when the stroke layer cannot be had
      return 0;
    }
  } b;
  const int before = Steps(d);
  LvClearMessageBoxes();
  Click(b, v, 10, 10);
  EXPECT_EQ(Steps(d), before);
  EXPECT_EQ(b.m_bPainting, 0);
}

// A brush still chosen when a paletted picture becomes the active one paints nothing there: the
// press is refused with the locked cursor, without a message, a step or the changed mark.
TEST_F(PaintFixture, APalettedPictureTakesNoStroke) {
  PALETTEENTRY pal[256] = {};
  for (int i = 0; i < 256; ++i) pal[i] = PALETTEENTRY{BYTE(i), BYTE(i), BYTE(255 - i), 0};
  ZkWA2000::WA *wa = new ZkWA2000::WA(4, 40, 30, pal, true);
  CLvex40Doc *d = Doc(wa);
  CLvex40View *v = View(d, 40, 30);
  d->SetModifiedFlag(FALSE);
  StrokeBrush b;
  b.OnActivateView(v);
  EXPECT_EQ(b.GetCursor(), b.m_hLockedCursor);
  const int before = Steps(d);
  LvClearMessageBoxes();
  Drag(b, v, {{10, 10}, {20, 15}});
  EXPECT_TRUE(b.dabs.empty());
  EXPECT_EQ(b.m_bPainting, 0);
  EXPECT_EQ(LvGetMessageBoxCount(), 0);
  EXPECT_EQ(Steps(d), before);
  EXPECT_FALSE(d->IsModified());
  EXPECT_EQ(d->Layers()->GetLayerCount(), 1);
}

TEST_F(PaintFixture, AStrokeBeyondAFreeLayerGrowsItInSteps) {
  CLvex40Doc *d = Doc(PaintGreyWA(16, 600, 400, 100));
  CLvex40View *v = View(d, 100, 100);
  ZkWA2000::WA *img = PaintGreyWA(16, 100, 100, 30);
  CLayer *l = new CLayer(img, POINT{300, 100}, FALSE, nullptr, 0);
  img->Release();
  ASSERT_EQ(l->AddMask(TRUE), LAYER_OK);
  l->SetTransparencyLock(FALSE);
  ASSERT_EQ(d->AddLayer(l, FALSE), 1);
  l->Release();
  d->SetActiveLayer(l, TRUE, FALSE);
  CPaintBrush b;
  b.m_nSize = 5;
  Click(b, v, 297, 150);  // the dab spans 295 .. 300
  l = d->GetActiveLayer();
  EXPECT_EQ(l->Rect().left, 128);
  EXPECT_EQ(l->Rect().right, 400);
  EXPECT_EQ(Channel(l, 296, 150, 2), 255u);  // painted where the layer had no pixels
  EXPECT_EQ(Channel(l, 310, 150, 2), 30u);
  // the grown part is transparent but for the dab
  ZkWA2000::WA *m = l->GetMask();
  {
    auto acc = m->GetReadAccess();
    const RECT mr = l->MaskRect();
    EXPECT_EQ(acc->GetReadRow(150 - mr.top)[200 - mr.left], 0);
    EXPECT_EQ(acc->GetReadRow(150 - mr.top)[296 - mr.left], 255);
  }
  m->Release();
}

TEST_F(PaintFixture, InMaskModeAStrokePaintsTheLayersMask) {
  CLvex40Doc *d = Doc(PaintGreyWA(16, 40, 30, 100));
  CLvex40View *v = View(d, 40, 30);
  CLayer *l = d->GetActiveLayer();
  ASSERT_EQ(l->AddMask(TRUE), LAYER_OK);
  l->SetTransparencyLock(FALSE);
  d->EnterMaskMode(FALSE);
  ASSERT_EQ(d->EditMode(), 2);
  paintHost.fore = RGB(0, 0, 0);
  CPaintBrush b;
  b.m_nSize = 3;
  const int before = Steps(d);
  Click(b, v, 10, 10);
  EXPECT_EQ(Steps(d), before + 1);
  l = d->GetActiveLayer();
  ZkWA2000::WA *m = l->GetMask();
  ASSERT_NE(m, nullptr);
  {
    auto acc = m->GetReadAccess();
    const RECT mr = l->MaskRect();
    EXPECT_EQ(acc->GetReadRow(10 - mr.top)[10 - mr.left], 0);
    EXPECT_EQ(acc->GetReadRow(10 - mr.top)[13 - mr.left], 255);
  }
  m->Release();
  EXPECT_EQ(Channel(l, 10, 10, 2), 100u);  // the pixels stay
  // with the transparency locked, mask painting is refused with its message
  l->SetTransparencyLock(TRUE);
  LvClearMessageBoxes();
  Click(b, v, 20, 10);
  EXPECT_EQ(Steps(d), before + 1);
  d->LeaveMaskMode(FALSE);
}
