// The zoom mode: clicks zoom in a step, right clicks out, a dragged rectangle is zoomed onto,
// a key ends the mode and still arrives.
#include "viewtest.h"

TEST_F(ViewFixture, ZoomModeClicksAndKeys) {
  CLvex40Doc *d = PatternDoc(40, 30);
  ZkWA2000::WA *wa = PatternWA(4, 4);
  CLayer *layer = new CLayer(wa, POINT{0, 0}, FALSE, nullptr, 0);
  wa->Release();
  ASSERT_EQ(d->AddLayer(layer, FALSE), 1);
  d->SetActiveLayer(layer, TRUE, FALSE);
  layer->Release();
  CLvex40View *v = View(d, 80, 60);  // up to 200 % the picture fits: the clicks land on it, not on bars
  BOOL checked = FALSE;
  ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_VIEW_ZOOMMODE, 0);
  EXPECT_TRUE(v->ZoomCommandEnabled(ID_VIEW_ZOOMMODE, &checked));
  EXPECT_TRUE(checked);
  struct {
    int button;
    double percent;
  } clicks[] = {{0, 150}, {0, 200}, {1, 150}, {1, 100}, {1, 67}};
  for (const auto &c : clicks) {
    LvDriverMouseButton(c.button, TRUE, 20, 15);
    LvDriverMouseButton(c.button, FALSE, 20, 15);
    LvDriverMouseMove(30, 25);  // away, so that no two presses make a double click
    LvDriverPump(nullptr);
    EXPECT_EQ(v->Percent(), c.percent) << c.button;
  }
  EXPECT_TRUE(v->m_zoomMode);
  // a key ends the mode and still reaches the view (here the move tool takes it)
  v->SetTracker(1);
  LvDriverKeyPress(VK_RIGHT);
  LvDriverPump(nullptr);
  EXPECT_FALSE(v->m_zoomMode);
  EXPECT_EQ(d->GetActiveLayer()->Rect().left, 1);
  v->SetTracker(0);
  // after the mode a click does nothing to the zoom
  LvDriverClick(20, 15);
  LvDriverPump(nullptr);
  EXPECT_EQ(v->Percent(), 67.0);
}

TEST_F(ViewFixture, ZoomModeDragZoomsOntoTheRectangle) {
  CLvex40Doc *d = PatternDoc(40, 30);
  CLvex40View *v = View(d, 40, 30);
  ASSERT_TRUE(v->BeginZoomMode(150));
  LvDriverDrag(0, 0, 16, 6, 3);  // 16 x 6 image pixels, wider than high
  LvDriverPump(nullptr);
  EXPECT_DOUBLE_EQ(v->Percent(), 250.0);  // 40 / 16, not a step
  EXPECT_TRUE(v->m_zoomMode);
  EndPointPicking();
  EXPECT_FALSE(v->m_zoomMode);
}
