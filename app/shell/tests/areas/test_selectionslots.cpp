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

TEST(SelectionSlots, TheWindowsSelectionThroughTheHost) {
  CLvex40App &app = App();
  LVSITE *s = GlobalSite();
  auto *wa = new ZkWA2000::WA(16, 20, 12, nullptr, true);
  void *d = app.CreateNewImage("slots", 0, wa, 0, 1);
  wa->Release();
  ShellTest::Pump();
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
  auto *wa = new ZkWA2000::WA(40, 30, 12, nullptr, true);
  void *d = app.CreateNewImage("origin", 0, wa, 0, 1);
  wa->Release();
  ShellTest::Pump();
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
