// The libraries' host hooks answer from the program: the selection bar's mode, the main frame's
// selection tool, the background colour, the move mode of the active view, the Select Color
// window; none of them answers its library's plain default any more.
#include <dropper.h>
#include <layer.h>
#include <paintattr.h>
#include <hostsel.h>
#include <layerpalette.h>
#include <lvex40doc.h>
#include <lvex40view.h>

#include <cstring>

#include "docopen.h"
#include "shelltest.h"

namespace {

void *HhNewImage(const char *name) {
  auto *wa = new ZkWA2000::WA(24, 16, 12, nullptr, true);
  void *doc = App().CreateNewImage(name, 0, wa, 0, 1);
  wa->Release();
  return doc;
}

}  // namespace

TEST(HostHooks, TheDocumentsAndThePalettesHostsAnswerFromTheProgram) {
  CLvex40App &a = App();
  CMainFrame *f = a.m_mainFrame;
  ASSERT_TRUE(f && f->m_hWnd);
  LVSITE *s = GlobalSite();
  ASSERT_TRUE(s && s->priv);
  void *doc = HhNewImage("hooks");  // the documents' host is the program's from the first one on
  ASSERT_TRUE(doc);
  // the selection bar's mode: 2 adds, 3 subtracts, else a text selection replaces
  const int keepMode = LVGetSelectionMode(s);
  for (int mode : {2, 3, 1}) {
    LVSetSelectionMode(s, mode);
    EXPECT_EQ(DocHost()->SelectionMode(), mode);
  }
  LVSetSelectionMode(s, keepMode);
  // a filled new layer takes the program's background colour
  COLORREF keepBack = 0;
  a.GetBackgroundColor(&keepBack);
  a.SetBackgroundColor(RGB(10, 20, 30), FALSE);
  EXPECT_EQ(LayerPaletteHost()->BackgroundColour(), RGB(10, 20, 30));
  a.SetBackgroundColor(keepBack, FALSE);
  // the Move command puts the active view in the layer-moving mode, which the Text window asks
  CLvex40View *v = docwin::View(doc);
  ASSERT_TRUE(v);
  a.m_activeImage = v->m_hWnd;
  f->ClearViewTool();
  EXPECT_FALSE(LayerPaletteHost()->ViewInMoveMode());
  f->SendMessage(WM_COMMAND, ID_LAYER_MOVE, 0);
  EXPECT_TRUE(LayerPaletteHost()->ViewInMoveMode());
  // closing the last document drops the main frame's selection tool
  const AREATOOLINFO *tool = nullptr;
  for (const AREATOOLINFO *t : a.m_areaTools)
    if (std::strcmp(t->name, "Area_Whole") != 0) tool = t;
  ASSERT_TRUE(tool);
  f->SendMessage(WM_COMMAND, tool->command, 0);
  char name[64] = "";
  LVGetActiveSelection(s, name, sizeof name);
  ASSERT_STREQ(name, tool->name);
  a.CloseDocument(doc);
  std::strcpy(name, "x");
  LVGetActiveSelection(s, name, sizeof name);
  EXPECT_STREQ(name, "");
  f->SendMessage(WM_COMMAND, ID_LAYER_MOVE, 0);
}

TEST(HostHooks, TheDropperSeesTheSelectColorWindow) {
  LVSITE *s = GlobalSite();
  ASSERT_TRUE(s);
  HWND main = App().m_mainFrame->m_hWnd;
  CDropperHost *h = DropperHost();
  EXPECT_FALSE(h->IsSelColorWindowOpen());
  LVOpenSelColorWindow(s, INT_PTR(main), INT_PTR(main), INT_PTR(RGB(1, 2, 3)));
  if (!LVIsSelColorWindowOpened(s)) GTEST_SKIP() << "no Select Color window in this host";
  EXPECT_TRUE(h->IsSelColorWindowOpen());
  // a pick opens it again on the picked colour: one more open to close
  h->ReopenSelColorWindow(RGB(40, 50, 60));
  EXPECT_TRUE(h->IsSelColorWindowOpen());
  for (int guard = 0; guard < 8 && LVIsSelColorWindowOpened(s); ++guard) LVCloseSelColorWindow(s);
  EXPECT_FALSE(h->IsSelColorWindowOpen());
}

TEST(HostHooks, ViewsShowTheProgramsMonitorGamma) {
  CLvex40App &a = App();
  const int keep[3] = {a.m_gammaR, a.m_gammaG, a.m_gammaB};
  a.m_gammaR = 150, a.m_gammaG = 120, a.m_gammaB = 90;
  const ZK_MG program(150, 120, 90);
  void *doc = HhNewImage("gamma");
  ASSERT_TRUE(doc);
  CLvex40View *v = docwin::View(doc);
  ASSERT_TRUE(v && v->m_dc);
  EXPECT_EQ(v->m_dc->GetMonitorGamma(), program);  // a new view draws with it
  // what a preview of the gamma dialog left gives way to the kept values when it is cancelled
  v->m_dc->SetMonitorGamma(ZK_MG(7, 8, 9));
  LvDriverKeyPress(VK_ESCAPE);
  a.m_mainFrame->SendMessage(WM_COMMAND, 33094, 0);
  EXPECT_EQ(a.m_gammaR, 150);
  EXPECT_EQ(v->m_dc->GetMonitorGamma(), program);
  a.CloseDocument(doc);
  a.m_gammaR = keep[0], a.m_gammaG = keep[1], a.m_gammaB = keep[2];
}

TEST(HostHooks, EditingALayerMaskPaintsInGrey) {
  CMainFrame *f = App().m_mainFrame;
  ASSERT_TRUE(f && f->m_paintAttributes && f->m_paintAttributes->m_hWnd);
  void *doc = HhNewImage("mask");
  ASSERT_TRUE(doc);
  CLvex40View *v = docwin::View(doc);
  CLvex40Doc *d = ImageDocument(doc);
  ASSERT_TRUE(v && d && d->GetActiveLayer());
  v->Activate();
  ShellTest::Pump();
  f->SendMessage(WM_COMMAND, ID_TOOL_PAINTBRUSH, 0);
  HWND modes = ::GetDlgItem(f->m_paintAttributes->m_brushPage.m_hWnd, 1155);
  ASSERT_TRUE(modes);
  // the blend modes of colour images lose their colour group while a mask is edited
  const LRESULT colour = ::SendMessageA(modes, CB_GETCOUNT, 0, 0);
  ASSERT_EQ(d->GetActiveLayer()->AddMask(TRUE), 0);
  d->EnterMaskMode(TRUE);
  EXPECT_LT(::SendMessageA(modes, CB_GETCOUNT, 0, 0), colour);
  d->LeaveMaskMode(TRUE);
  EXPECT_EQ(::SendMessageA(modes, CB_GETCOUNT, 0, 0), colour);
  f->SendMessage(WM_COMMAND, ID_LAYER_MOVE, 0);
  App().CloseDocument(doc);
}

// The host's fast repaint (slots 9 and 10 of interface E) asks the view to paint and leaves its
// invalid area as it was: the hooks that draw marks over the picture (a selection's marching
// outline at each step) redraw them in that paint, the picture under them is not drawn again.
TEST(HostHooks, AFastRepaintPostsAPaintAndInvalidatesNothing) {
  LVSITE *s = GlobalSite();
  void *doc = HhNewImage("fast");
  ASSERT_TRUE(doc);
  CLvex40View *v = docwin::View(doc);
  ASSERT_TRUE(v && v->m_hWnd);
  const HWND w = v->m_hWnd;
  ShellTest::Pump();
  RECT dirty;
  ASSERT_FALSE(::GetUpdateRect(w, &dirty, FALSE));
  RECT r{0, 0, 8, 8};
  HRGN rgn = ::CreateRectRgn(0, 0, 8, 8);
  LVInvalidateFastRect(s, w, reinterpret_cast<INT_PTR>(&r));
  LVInvalidateFastRgn(s, w, reinterpret_cast<INT_PTR>(rgn));
  ::DeleteObject(rgn);
  EXPECT_FALSE(::GetUpdateRect(w, &dirty, FALSE));
  MSG m;
  int paints = 0;
  while (::PeekMessage(&m, w, WM_PAINT, WM_PAINT, PM_REMOVE)) ++paints;
  EXPECT_EQ(paints, 2);
  App().CloseDocument(doc);
}
