// The View menu's commands sent to the main frame reach the active image view (main frame,
// active child frame, view), and their item states follow that view: zoom, grid, guides,
// rulers and slices, narrowed while a free transform runs.
#include <lvex40doc.h>
#include <lvex40view.h>

#include <string>

#include "docopen.h"
#include "frame.h"
#include "shelltest.h"

namespace {

using ZkWA2000::WA;

WA *VcFilled(int w, int h) {
  WA *wa = new WA(16, w, h, nullptr, true);
  WAPIX px(wa, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px.SetPixel(x, y, BYTE(x * 5), BYTE(y * 7), 90);
  return wa;
}

// what the route answers for an item: enabled, checked (-1 untouched) and a new text
struct VcState : CCmdUI {
  int enabled = -1, checked = -1;
  std::string text;
  void Enable(BOOL on) override {
    enabled = on ? 1 : 0;
    m_bEnableChanged = TRUE;
  }
  void SetCheck(int c) override { checked = c; }
  void SetText(LPCSTR t) override { text = t ? t : ""; }
};

VcState VcAsk(CMainFrame *m, UINT id) {
  VcState s;
  s.m_nID = id;
  s.DoUpdate(m, TRUE);
  return s;
}

// The frame's View menu as it is about to drop down: the item's text and state.
struct VcItem {
  std::string text;
  UINT state = UINT(-1);
};
VcItem VcMenuItem(CMainFrame *m, UINT id) {
  VcItem out;
  HMENU bar = ::GetMenu(m->m_hWnd);
  HMENU view = nullptr;
  int index = -1;
  for (int i = 0; bar && i < ::GetMenuItemCount(bar); ++i) {
    char t[64] = "";
    ::GetMenuStringA(bar, UINT(i), t, sizeof t, MF_BYPOSITION);
    if (std::string(t) == "&View") view = ::GetSubMenu(bar, i), index = i;
  }
  if (!view) return out;
  m->SendMessage(WM_INITMENUPOPUP, WPARAM(view), MAKELPARAM(index, FALSE));
  char t[128] = "";
  ::GetMenuStringA(view, id, t, sizeof t, MF_BYCOMMAND);
  out.text = t;
  out.state = ::GetMenuState(view, id, MF_BYCOMMAND);
  return out;
}

// the image window in front, as a click on it makes it
CLvex40View *VcFront(CMainFrame *m, void *doc) {
  CLvex40View *v = docwin::View(doc);
  if (!v) return nullptr;
  ::SendMessageA(m->m_hWndMDIClient, WM_MDIACTIVATE, WPARAM(::GetParent(v->m_hWnd)), 0);
  ShellTest::Pump();
  ::SetFocus(v->m_hWnd);
  return v;
}

}  // namespace

TEST(ViewCommands, CommandsToTheMainFrameReachTheActiveViewAndItsStatesFollowIt) {
  CMainFrame *m = App().m_mainFrame;
  ASSERT_TRUE(m && m->m_hWnd);
  WA *a = VcFilled(40, 30), *b = VcFilled(24, 20);
  void *first = App().CreateNewImage("route-a", 0, a, 0, 1);
  void *second = App().CreateNewImage("route-b", 0, b, 0, 1);
  a->Release();
  b->Release();
  ASSERT_TRUE(first && second);
  CLvex40View *va = VcFront(m, first);
  ASSERT_TRUE(va);
  ASSERT_EQ(App().m_activeImage, va->m_hWnd);
  va->ZoomToPercent(100);
  // zoom: in, out, a fixed ratio and back to the original size, each through the frame
  struct Step {
    UINT command;
    double percent;
  } const zooms[] = {{ID_VIEW_ZOOMIN, lvzoom::NextStep(100, true)}, {ID_VIEW_ZOOMOUT, 100},
                     {32987, 200},  // 2:1
                     {ID_VIEW_ORIGINAL, 100}, {32985, 50}, {ID_VIEW_ORIGINAL2, 100}};
  for (const Step &s : zooms) {
    m->SendMessage(WM_COMMAND, s.command, 0);
    EXPECT_EQ(va->Percent(), s.percent) << s.command;
  }
  // the states at 100 %: original size greyed and checked; zoom in and out open; 1:1 checked
  VcState original = VcAsk(m, ID_VIEW_ORIGINAL);
  EXPECT_EQ(original.enabled, 0);
  EXPECT_EQ(original.checked, 1);
  EXPECT_EQ(VcAsk(m, ID_VIEW_ORIGINAL2).enabled, 0);
  EXPECT_EQ(VcAsk(m, ID_VIEW_ZOOMIN).enabled, 1);
  EXPECT_EQ(VcAsk(m, ID_VIEW_ZOOMOUT).enabled, 1);
  EXPECT_EQ(VcAsk(m, 32986).checked, 1);
  EXPECT_EQ(VcAsk(m, 32987).checked, 0);
  // at the ends of the ladder zoom in (and out) is greyed and does nothing through the frame
  m->SendMessage(WM_COMMAND, 32992, 0);  // 32:1
  EXPECT_EQ(va->Percent(), 3200.0);
  EXPECT_EQ(VcAsk(m, ID_VIEW_ZOOMIN).enabled, 0);
  EXPECT_TRUE(VcMenuItem(m, ID_VIEW_ZOOMIN).state & MF_GRAYED);
  EXPECT_EQ(VcAsk(m, 32992).checked, 1);
  m->SendMessage(WM_COMMAND, ID_VIEW_ZOOMIN, 0);
  EXPECT_EQ(va->Percent(), 3200.0);
  va->ZoomToPercent(1);
  EXPECT_EQ(VcAsk(m, ID_VIEW_ZOOMOUT).enabled, 0);
  m->SendMessage(WM_COMMAND, ID_VIEW_ZOOMOUT, 0);
  EXPECT_EQ(va->Percent(), 1.0);
  m->SendMessage(WM_COMMAND, 32987, 0);
  ASSERT_EQ(va->Percent(), 200.0);

  // grid and guides: the texts follow the switches, snapping and locking need them shown
  if (va->m_showGrid) m->SendMessage(WM_COMMAND, ID_VIEW_SHOWGRID, 0);
  if (va->m_showGuides) m->SendMessage(WM_COMMAND, ID_VIEW_SHOWGUIDES, 0);
  if (va->m_snapGrid) va->m_snapGrid = 0;
  EXPECT_EQ(VcMenuItem(m, ID_VIEW_SHOWGRID).text, "&Show Grid");
  EXPECT_EQ(VcAsk(m, ID_VIEW_SNAPGRID).enabled, 0);
  EXPECT_EQ(VcMenuItem(m, ID_VIEW_SHOWGUIDES).text, "Show Guides");
  EXPECT_TRUE(VcMenuItem(m, ID_VIEW_LOCKGUIDES).state & MF_GRAYED);
  for (UINT id : {ID_VIEW_SNAPGUIDES, ID_VIEW_LOCKGUIDES, ID_VIEW_CLEARGUIDES}) EXPECT_EQ(VcAsk(m, id).enabled, 0) << id;
  m->SendMessage(WM_COMMAND, ID_VIEW_SHOWGRID, 0);
  m->SendMessage(WM_COMMAND, ID_VIEW_SNAPGRID, 0);
  m->SendMessage(WM_COMMAND, ID_VIEW_SHOWGUIDES, 0);
  m->SendMessage(WM_COMMAND, ID_VIEW_LOCKGUIDES, 0);
  EXPECT_EQ(va->m_showGrid, 1);
  EXPECT_EQ(va->m_snapGrid, 1);
  EXPECT_EQ(va->m_showGuides, 1);
  EXPECT_EQ(va->m_lockGuides, 1);
  EXPECT_EQ(VcMenuItem(m, ID_VIEW_SHOWGRID).text, "&Hide Grid");
  VcState snap = VcAsk(m, ID_VIEW_SNAPGRID);
  EXPECT_EQ(snap.enabled, 1);
  EXPECT_EQ(snap.checked, 1);
  EXPECT_EQ(VcMenuItem(m, ID_VIEW_SHOWGUIDES).text, "Hide Guides");
  const VcItem lock = VcMenuItem(m, ID_VIEW_LOCKGUIDES);
  EXPECT_FALSE(lock.state & MF_GRAYED);
  EXPECT_TRUE(lock.state & MF_CHECKED);
  EXPECT_EQ(VcAsk(m, ID_VIEW_LOCKGUIDES).checked, 1);
  EXPECT_EQ(VcAsk(m, ID_VIEW_CLEARGUIDES).enabled, 1);
  const int rulers = va->m_showRulers;
  m->SendMessage(WM_COMMAND, ID_VIEW_SHOWRULERS, 0);
  EXPECT_EQ(va->m_showRulers, !rulers);
  EXPECT_EQ(VcMenuItem(m, ID_VIEW_SHOWRULERS).text, va->m_showRulers ? "&Hide Rulers" : "&Show Rulers");
  EXPECT_EQ(VcAsk(m, ID_VIEW_REPAINT).enabled, 1);
  EXPECT_EQ(VcAsk(m, ID_VIEW_DISPLAYOPTIONS).enabled, 1);

  // the other window in front: the states are its view's (at 100 %, its guides unlocked)
  CLvex40View *vb = VcFront(m, second);
  ASSERT_TRUE(vb);
  ASSERT_EQ(App().m_activeImage, vb->m_hWnd);
  vb->ZoomToPercent(100);
  EXPECT_EQ(VcAsk(m, ID_VIEW_ORIGINAL).checked, 1);
  EXPECT_EQ(VcAsk(m, 32987).checked, 0);
  EXPECT_EQ(VcAsk(m, ID_VIEW_LOCKGUIDES).checked, vb->m_lockGuides);
  EXPECT_TRUE(VcMenuItem(m, ID_VIEW_ORIGINAL).state & MF_CHECKED);
  m->SendMessage(WM_COMMAND, ID_VIEW_ZOOMIN, 0);
  EXPECT_EQ(vb->Percent(), lvzoom::NextStep(100, true));
  EXPECT_EQ(va->Percent(), 200.0);
  ASSERT_EQ(VcFront(m, first), va);
  EXPECT_EQ(VcAsk(m, 32987).checked, 1);
  EXPECT_EQ(VcAsk(m, ID_VIEW_ORIGINAL).checked, 0);
  App().CloseDocument(second);
  App().CloseDocument(first);
  ShellTest::Pump();
}

TEST(ViewCommands, WhileATransformRunsOnlyTheDisplayCommandsStayOpen) {
  CMainFrame *m = App().m_mainFrame;
  ASSERT_TRUE(m && m->m_hWnd);
  WA *a = VcFilled(40, 30);
  void *doc = App().CreateNewImage("route-xform", 0, a, 0, 1);
  a->Release();
  ASSERT_TRUE(doc);
  CLvex40View *v = VcFront(m, doc);
  ASSERT_TRUE(v);
  v->ZoomToPercent(100);
  if (!v->m_showGrid) m->SendMessage(WM_COMMAND, ID_VIEW_SHOWGRID, 0);
  m->SendMessage(WM_COMMAND, 32881, 0);  // Scale
  ASSERT_TRUE(v->IsTransformActive());
  EXPECT_EQ(VcAsk(m, ID_VIEW_ZOOMIN).enabled, 0);
  EXPECT_EQ(VcAsk(m, 32987).enabled, 0);
  m->SendMessage(WM_COMMAND, ID_VIEW_ZOOMIN, 0);
  EXPECT_EQ(v->Percent(), 100.0);
  // grid, guides and rulers stay open and act
  for (UINT id : {ID_VIEW_SHOWGRID, ID_VIEW_SNAPGRID, ID_VIEW_SHOWRULERS, ID_VIEW_SHOWSLICES, ID_VIEW_REPAINT})
    EXPECT_EQ(VcAsk(m, id).enabled, 1) << id;
  m->SendMessage(WM_COMMAND, ID_VIEW_SHOWGRID, 0);
  EXPECT_EQ(v->m_showGrid, 0);
  LvDriverKeyPress(VK_ESCAPE);
  ShellTest::Pump();
  ASSERT_FALSE(v->IsTransformActive());
  EXPECT_EQ(VcAsk(m, ID_VIEW_ZOOMIN).enabled, 1);
  App().CloseDocument(doc);
  ShellTest::Pump();
}
