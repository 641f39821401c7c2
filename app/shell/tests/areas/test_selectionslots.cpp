// The image windows' selection through the host: the painting record, the fragment read with
// a share of its own, replaced and dropped with an undo step (mode 0) or without (mode 2); the
// image origin and snapping a point to the view's guides.
#include <fraglib.h>
#include <hostapi.h>
#include <hostsel.h>
#include <layer.h>
#include <layermgr.h>
#include <lvex40doc.h>
#include <lvex40view.h>

#include "../shelltest.h"
#include "docopen.h"

namespace {

// a new image window (pixel type, w x h) in front; its document
void *SsNewImage(const char *name, int type, int w, int h) {
  auto *wa = new ZkWA2000::WA(type, w, h, nullptr, true);
  void *d = App().CreateNewImage(name, 0, wa, 0, 1);
  wa->Release();
  ShellTest::Pump();
  return d;
}

}  // namespace

TEST(SelectionSlots, TheWindowsSelectionThroughTheHost) {
  CLvex40App &app = App();
  LVSITE *s = GlobalSite();
  void *d = SsNewImage("slots", 16, 20, 12);
  CLvex40Doc *doc = d ? ImageDocument(d) : nullptr;
  ASSERT_TRUE(doc);
  HWND w = app.m_activeImage;
  ASSERT_TRUE(w);
  int *paint = LVGetImageFragPaintStruct(s, w, 0);
  ASSERT_TRUE(paint);
  EXPECT_EQ(paint, &doc->SelectionRecord()->kind);
  EXPECT_FALSE(LVGetImageFragPaintStruct(s, nullptr, 0));
  EXPECT_FALSE(LVGetImageFrg(s, w, 0, 0));
  const int steps = doc->Backups().UndoCount();
  struct Case {
    int mode, steps;
  } cases[] = {{0, 1}, {2, 0}};
  for (const Case c : cases) {
    SCOPED_TRACE(c.mode);
    const int before = doc->Backups().UndoCount();
    LVRECT r = {2, 3, 8, 5};
    FRAGMENT *f = CreateRectFrg(&r, 0);
    LVSetImageFrg(s, w, f, c.mode);
    DeleteFragment(f);
    EXPECT_EQ(doc->Backups().UndoCount(), before + c.steps);
    FRAGMENT *got = LVGetImageFrg(s, w, 0, 0);
    ASSERT_TRUE(got);
    LVRECT b = {};
    EXPECT_TRUE(GetFragmentBoundRect(got, &b));
    EXPECT_EQ(b.x, 2);
    EXPECT_EQ(b.width, 8);
    DeleteFragment(got);
    EXPECT_FALSE(LVGetImageFrg(s, w, 1, 0)) << "with the flag set: none";
    LVFreeImageFrg(s, w, c.mode, 0);
    EXPECT_FALSE(LVGetImageFrg(s, w, 0, 0));
    EXPECT_EQ(doc->Backups().UndoCount(), before + 2 * c.steps);
  }
  // Select All through the selection tools' whole-image tool
  app.m_mainFrame->SendMessage(WM_COMMAND, ID_SELECT_ALL, 0);
  ShellTest::Pump();
  FRAGMENT *all = LVGetImageFrg(s, w, 0, 0);
  ASSERT_TRUE(all) << "Select All selected nothing";
  EXPECT_EQ(GetFragmentType(all), FRGT_EMPTY);
  EXPECT_TRUE(IsFrgInverted(all));
  DeleteFragment(all);
  EXPECT_GT(doc->Backups().UndoCount(), steps);
  docwin::SetModified(d, 0);
  app.CloseDocument(d);
  ShellTest::Pump();
}

TEST(SelectionSlots, TheImageOriginAndSnappingThroughTheHost) {
  CLvex40App &app = App();
  LVSITE *s = GlobalSite();
  void *d = SsNewImage("origin", 40, 30, 12);
  CLvex40Doc *doc = d ? ImageDocument(d) : nullptr;
  ASSERT_TRUE(doc);
  HWND w = app.m_activeImage;
  ASSERT_TRUE(w);
  POINT o = LVGetImageOrg(s, w);
  EXPECT_EQ(o.x, 0);
  EXPECT_EQ(o.y, 0);
  // the active layer moved by (3, 5): tools address its work area from (-3, -5)
  ASSERT_TRUE(doc->GetActiveLayer());
  doc->GetActiveLayer()->Offset(3, 5);
  POINT at{};
  doc->GetActiveLayerOrigin(&at);
  o = LVGetImageOrg(s, w);
  EXPECT_EQ(o.x, -at.x);
  EXPECT_EQ(o.y, -at.y);
  EXPECT_NE(at.x, 0);
  o = LVGetImageOrg(s, app.m_mainFrame->m_hWnd);
  EXPECT_EQ(o.x, 0) << "no image window";
  // a point two pixels beside a vertical guide snaps onto it while snapping to guides is on
  CLvex40View *v = ViewOfWindow(w);
  ASSERT_TRUE(v);
  v->m_showGuides = 1;
  doc->Layers()->Guides().push_back(GuideInfo{8 << 5, 0});
  v->AddGuideToViews(8 << 5, 0);
  const RECT line = v->GetGuideLineRect(8 << 5, 0);
  POINT p{line.left + 2, line.top + 10};
  v->m_snapGuides = 0;
  LVAlignToGridAndGuides(s, w, &p);
  EXPECT_EQ(p.x, line.left + 2) << "snapping off";
  v->m_snapGuides = 1;
  LVAlignToGridAndGuides(s, w, &p);
  EXPECT_EQ(p.x, line.left);
  EXPECT_EQ(p.y, line.top + 10);
  docwin::SetModified(d, 0);
  app.CloseDocument(d);
  ShellTest::Pump();
}

// A moved rectangle snapped through the host: without the flag in window coordinates, with it
// in image coordinates (y upwards); the offset travels in the first two fields of out.
TEST(SelectionSlots, SnappingARectangleThroughTheHost) {
  CLvex40App &app = App();
  LVSITE *s = GlobalSite();
  void *d = SsNewImage("snaprect", 16, 40, 30);
  CLvex40Doc *doc = d ? ImageDocument(d) : nullptr;
  ASSERT_TRUE(doc);
  HWND w = app.m_activeImage;
  CLvex40View *v = ViewOfWindow(w);
  ASSERT_TRUE(v && v->m_dc);
  v->ZoomToPercent(100);  // the snap distance is 8 image pixels
  ShellTest::Pump();
  auto snap = [&](HWND win, RECT rc, POINT offset, int flag, int *answer = nullptr) {
    RECT out{offset.x, offset.y, 77, 77};
    int a = LVAlignToGridAndGuidesRect(s, win, reinterpret_cast<INT_PTR>(&rc), &out, flag);
    if (answer) *answer = a;
    EXPECT_EQ(out.right, 77);
    EXPECT_EQ(out.bottom, 77);
    return POINT{out.left, out.top};
  };
  struct Case {
    RECT rc;
    POINT offset, snapped;
  };

  // guides: a vertical one at x = 20, a horizontal one 10 rows below the top
  v->m_showGuides = 1;
  v->m_snapGuides = 1;
  doc->Layers()->Guides().push_back(GuideInfo{20 << 5, 0});
  doc->Layers()->Guides().push_back(GuideInfo{10 << 5, 1});
  v->AddGuideToViews(20 << 5, 0);
  v->AddGuideToViews(10 << 5, 1);
  const LONG gx = v->GetGuideLineRect(20 << 5, 0).left, gy = v->GetGuideLineRect(10 << 5, 1).top;
  // window coordinates: the right edge 2 pixels short of the vertical guide, the bottom edge
  // 1 pixel short of the horizontal one; 12 pixels away nothing snaps
  const Case windowCases[] = {
      {{gx - 10, gy - 5, gx - 4, gy - 2}, {2, 1}, {4, 2}},
      {{gx - 10, gy - 5, gx - 4, gy - 2}, {-8, -10}, {-8, -10}},
  };
  for (const Case &c : windowCases) {
    int answer = -1;
    const POINT p = snap(w, c.rc, c.offset, 0, &answer);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(p.x, c.snapped.x) << c.offset.x;
    EXPECT_EQ(p.y, c.snapped.y) << c.offset.y;
  }
  // image coordinates, y upwards: rows 21 to 25 lie 4 to 8 rows below the top of the 30 rows;
  // one row down (dy -1) brings the lower edge 1 row short of the guide, which takes it there
  const Case imageCases[] = {
      {{10, 21, 16, 25}, {2, -1}, {4, -2}},
      {{10, 21, 16, 25}, {-10, 8}, {-10, 8}},
  };
  for (const Case &c : imageCases) {
    int answer = -1;
    const POINT p = snap(w, c.rc, c.offset, 1, &answer);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(p.x, c.snapped.x) << c.offset.x;
    EXPECT_EQ(p.y, c.snapped.y) << c.offset.y;
  }
  v->m_snapGuides = 0;
  POINT p = snap(w, windowCases[0].rc, {2, 1}, 0);
  EXPECT_EQ(p.x, 2) << "snapping off";
  EXPECT_EQ(p.y, 1);

  // the grid: lines every 40 window pixels from the view's origin at 100 %
  v->m_showGuides = 0;
  v->m_showGrid = 1;
  v->m_snapGrid = 1;
  v->m_dc->setGridParams(0, 0, 40.0f, 40.0f, 1);
  float sx = 0, sy = 0;
  int n = 0;
  v->m_dc->GetGridStep(&sx, &sy);
  v->m_dc->GetGridSubDivision(sx, sy, &n);
  ASSERT_EQ(sx, 40.0f);
  ASSERT_EQ(n, 1);
  const POINT o = v->ScrollOrigin();
  const LONG lx = 40 - (o.x - 40 * (o.x / 40)), ly = 40 - (o.y - 40 * (o.y / 40));
  p = snap(w, RECT{lx + 3, ly + 18, lx + 9, ly + 22}, {0, 0}, 0);
  EXPECT_EQ(p.x, -3) << "the left edge onto the line 3 pixels before it";
  EXPECT_EQ(p.y, 0) << "18 pixels from every line";
  p = snap(w, RECT{lx + 15, ly + 18, lx + 25, ly + 22}, {0, 0}, 0);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);

  // no image window, or nowhere to put the offset: the image-window test's answer
  int answer = -1;
  p = snap(app.m_mainFrame->m_hWnd, RECT{lx + 3, ly + 18, lx + 9, ly + 22}, {0, 0}, 0, &answer);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(p.x, 0);
  RECT rc{0, 0, 1, 1};
  EXPECT_EQ(LVAlignToGridAndGuidesRect(s, w, reinterpret_cast<INT_PTR>(&rc), nullptr, 0), 1);
  EXPECT_EQ(LVAlignToGridAndGuidesRect(s, nullptr, reinterpret_cast<INT_PTR>(&rc), nullptr, 1), 0);
  v->m_showGrid = 0;
  docwin::SetModified(d, 0);
  app.CloseDocument(d);
  ShellTest::Pump();
}
