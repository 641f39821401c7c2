// The frame's Navigator: made under the frame and placed beside its right edge, toggled by its
// command with its "NAVIGATOR" setting, following the active view and its zoom, driven with the
// input driver (dragging the mark scrolls the view, a typed zoom is held to 3200 %), and showing
// the image's composite.
#include <lvex40doc.h>
#include <lvex40view.h>

#include <algorithm>
#include <string>

#include "docopen.h"
#include "frame.h"
#include "navwiring.h"
#include "shelltest.h"

namespace {

using ZkWA2000::WA;

// the left half red, the right half blue
WA *NwHalves(int w, int h) {
  WA *wa = new WA(16, w, h, nullptr, true);
  WAPIX px(wa, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (x < w / 2) px.SetPixel(x, y, 255, 0, 0);
      else px.SetPixel(x, y, 0, 0, 255);
  return wa;
}

// a pixel of the palette's window surface at a client point
COLORREF NwPixel(HWND nav, POINT client) {
  ::ClientToScreen(nav, &client);
  RECT w = {};
  ::GetWindowRect(nav, &w);
  return LvGetWindowSurfacePixel(nav, client.x - w.left, client.y - w.top);
}

POINT NwScreen(HWND w, POINT client) {
  ::ClientToScreen(w, &client);
  return client;
}

std::string NwEditText(CNavigatorWnd *nav) {
  char text[64] = "";
  ::GetWindowTextA(nav->m_edit, text, sizeof text);
  return text;
}

}  // namespace

TEST(NavigatorWiring, MadeUnderTheFrameBesideItsRightEdgeAndToggledByItsCommand) {
  CMainFrame *m = App().m_mainFrame;
  ASSERT_TRUE(m && m->m_hWnd);
  CShellNavigator *nav = m->m_navigator;
  ASSERT_TRUE(nav && nav->m_hWnd);
  EXPECT_EQ(::GetWindow(nav->m_hWnd, GW_OWNER), m->m_hWnd);
  m->ShowWindow(SW_SHOWNORMAL);
  // without a remembered position: 3 pixels inside the frame's right edge, 82 below its top
  nav->DestroyWindow();  // remembers its place
  EXPECT_NE(App().GetProfileInt("NAVIGATOR", "X", -12345), UINT(-12345));
  App().WriteProfileString("NAVIGATOR", "X", nullptr);
  App().WriteProfileString("NAVIGATOR", "Y", nullptr);
  ASSERT_EQ(App().GetProfileInt("NAVIGATOR", "X", -12345), UINT(-12345));
  ASSERT_TRUE(nav->Make(m));
  nav->ShowAfterFlag();
  RECT frame = {}, palette = {};
  m->GetWindowRect(&frame);
  nav->GetWindowRect(&palette);
  EXPECT_EQ(palette.right, frame.right - 3);
  EXPECT_EQ(palette.top, frame.top + 82);
  // the command shows and hides it, keeping "SHOW"
  if (nav->IsWindowVisible()) m->SendMessage(WM_COMMAND, ID_NAVIGATOR, 0);
  ASSERT_FALSE(nav->IsWindowVisible());
  EXPECT_EQ(App().GetProfileInt("NAVIGATOR", "SHOW", 7), 0u);
  m->SendMessage(WM_COMMAND, ID_NAVIGATOR, 0);
  EXPECT_TRUE(nav->IsWindowVisible());
  EXPECT_EQ(App().GetProfileInt("NAVIGATOR", "SHOW", 7), 1u);
  m->SendMessage(WM_COMMAND, ID_NAVIGATOR, 0);
  EXPECT_FALSE(nav->IsWindowVisible());
  EXPECT_EQ(App().GetProfileInt("NAVIGATOR", "SHOW", 7), 0u);
  // hidden with the frame, it stays hidden when the frame shows again
  m->ShowWindow(SW_HIDE);
  m->ShowWindow(SW_SHOWNORMAL);
  EXPECT_FALSE(nav->IsWindowVisible());
  m->SendMessage(WM_COMMAND, ID_NAVIGATOR, 0);
  EXPECT_TRUE(nav->IsWindowVisible());
  EXPECT_EQ(App().GetProfileInt("NAVIGATOR", "SHOW", 7), 1u);
  // its close box hides it and records that
  nav->SendMessage(WM_CLOSE, 0, 0);
  EXPECT_TRUE(::IsWindow(nav->m_hWnd));
  EXPECT_FALSE(nav->IsWindowVisible());
  EXPECT_EQ(App().GetProfileInt("NAVIGATOR", "SHOW", 7), 0u);
  m->SendMessage(WM_COMMAND, ID_NAVIGATOR, 0);
  EXPECT_TRUE(nav->IsWindowVisible());
}

TEST(NavigatorWiring, FollowsTheActiveViewShowsItsCompositeAndDrivesItsScrollAndZoom) {
  CMainFrame *m = App().m_mainFrame;
  ASSERT_TRUE(m && m->m_hWnd);
  CShellNavigator *nav = m->m_navigator;
  ::ReleaseCapture();  // the mouse for the driver's input, whatever ran before
  ::ClipCursor(nullptr);
  LvDriverFlushInput();
  m->ShowWindow(SW_SHOWNORMAL);
  if (!nav->IsWindowVisible()) m->SendMessage(WM_COMMAND, ID_NAVIGATOR, 0);
  ASSERT_TRUE(nav->IsWindowVisible());
  // the palette wholly on the screen, where the driver's pointer reaches it (a frame an earlier
  // test made wider than the screen placed it partly beyond the right edge)
  RECT placed = {};
  nav->GetWindowRect(&placed);
  const int sx = ::GetSystemMetrics(SM_CXSCREEN), sy = ::GetSystemMetrics(SM_CYSCREEN);
  if (placed.left < 0 || placed.top < 0 || placed.right > sx || placed.bottom > sy)
    nav->SetWindowPos(nullptr, std::max(0, std::min(int(placed.left), sx - int(placed.right - placed.left))),
                      std::max(0, std::min(int(placed.top), sy - int(placed.bottom - placed.top))), 0, 0,
                      SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  WA *wa = NwHalves(400, 300);
  void *doc = App().CreateNewImage("navigated", 0, wa, 0, 1);
  wa->Release();
  ASSERT_TRUE(doc);
  CLvex40View *v = docwin::View(doc);
  CLvex40Doc *d = ImageDocument(doc);
  ASSERT_TRUE(v && d);
  ::SetWindowPos(::GetParent(v->m_hWnd), nullptr, 0, 0, 220, 180, SWP_NOZORDER | SWP_NOACTIVATE);
  ShellTest::Pump();
  ::SendMessageA(m->m_hWndMDIClient, WM_MDIACTIVATE, WPARAM(::GetParent(v->m_hWnd)), 0);
  App().m_activeImage = v->m_hWnd;
  m->OnViewActivated(v->m_hWnd);
  EXPECT_EQ(nav->m_view, v);
  EXPECT_TRUE(::IsWindowEnabled(nav->m_edit));
  // the view's zoom reaches the palette's text
  v->ZoomToPercent(400);
  EXPECT_EQ(v->Percent(), 400.0);
  EXPECT_EQ(NwEditText(nav), "400%");
  // the thumbnail is the composite: red on the left, blue on the right (the mark, at 400 %,
  // covers the top left corner only)
  if (d->Redraw()) d->Redraw()->FinishNow();
  ShellTest::Pump();
  m->UpdateNavigator();
  ::RedrawWindow(nav->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  const RECT img = nav->m_image;
  ASSERT_FALSE(::IsRectEmpty(&img));
  const int iw = img.right - img.left, ih = img.bottom - img.top;
  EXPECT_EQ(NwPixel(nav->m_hWnd, POINT{img.left + iw / 4, img.top + ih * 3 / 4}), RGB(255, 0, 0));
  EXPECT_EQ(NwPixel(nav->m_hWnd, POINT{img.left + iw * 3 / 4, img.top + ih * 3 / 4}), RGB(0, 0, 255));
  EXPECT_EQ(NwPixel(nav->m_hWnd, POINT{img.left + iw * 3 / 4, img.top + ih / 4}), RGB(0, 0, 255));
  // dragging the mark with the mouse scrolls the view to the part it marks
  v->ScrollToPoint(0, 0);
  const RECT before = nav->m_viewRect;
  ASSERT_FALSE(::IsRectEmpty(&before));
  EXPECT_LT(before.right - before.left, iw / 2);
  const POINT grab = NwScreen(nav->m_hWnd, POINT{(before.left + before.right + 1) / 2, (before.top + before.bottom + 1) / 2});
  EXPECT_EQ(::WindowFromPoint(grab), nav->m_hWnd) << "the palette stays above its frame";
  LvDriverMouseMove(grab.x, grab.y);
  LvDriverMouseButton(0, TRUE, grab.x, grab.y);
  ShellTest::Pump();
  LvDriverMouseMove(grab.x + 20, grab.y + 10);
  ShellTest::Pump();
  LvDriverMouseMove(grab.x + 40, grab.y + 30);
  LvDriverMouseButton(0, FALSE, grab.x + 40, grab.y + 30);
  ShellTest::Pump();
  // (the mark then follows the view, whose position is whole view pixels: within two)
  SIZE zoomed = {};
  ASSERT_TRUE(v->GetViewGeometry(nullptr, &zoomed, nullptr));
  const RECT after = nav->m_viewRect;
  EXPECT_NEAR(after.left, before.left + 40, 2);
  EXPECT_NEAR(after.top, before.top + 30, 2);
  EXPECT_NEAR(v->ScrollOrigin().x, ((before.left + 40 - img.left) * zoomed.cx + iw / 2) / iw, zoomed.cx / iw + 1);
  EXPECT_NEAR(v->ScrollOrigin().y, ((before.top + 30 - img.top) * zoomed.cy + ih / 2) / ih, zoomed.cy / ih + 1);
  EXPECT_EQ(::GetCapture(), nullptr);
  // a zoom typed into the palette: 150 %, and a huge one held to 3200 %
  const POINT edit = LvDriverCenter(nav->m_edit);
  LvDriverClick(edit.x, edit.y);
  ShellTest::Pump();
  ASSERT_EQ(::GetFocus(), nav->m_edit);
  struct {
    const char *typed;
    double percent;
  } const typedZooms[] = {{"150", 150.0}, {"99999999", 3200.0}};
  for (const auto &t : typedZooms) {
    ::SendMessageA(nav->m_edit, EM_SETSEL, 0, -1);
    LvDriverType(t.typed);
    LvDriverKeyPress(VK_RETURN);
    ShellTest::Pump();
    EXPECT_EQ(v->Percent(), t.percent) << t.typed;
  }
  EXPECT_EQ(NwEditText(nav), "3200%");
  // the slider zooms too (position 60 is 200 %)
  ::SendMessageA(nav->m_slider, TBM_SETPOS, TRUE, 60);
  ::SendMessageA(nav->m_hWnd, WM_HSCROLL, TB_THUMBPOSITION, LPARAM(nav->m_slider));
  EXPECT_EQ(v->Percent(), 200.0);
  // the palette's keys: numeric-pad plus zooms the active image in a step, whose view then
  // takes the keys
  ::SetFocus(nav->m_edit);
  LvDriverKeyPress(VK_ADD);
  ShellTest::Pump();
  EXPECT_GT(v->Percent(), 200.0);
  EXPECT_EQ(::GetFocus(), v->m_hWnd);
  // the document's window goes: the palette follows no view
  App().CloseDocument(doc);
  ShellTest::Pump();
  EXPECT_EQ(nav->m_view, nullptr);
  EXPECT_FALSE(::IsWindowEnabled(nav->m_edit));
}

// A new image window becomes the active child before it has its view: the palette follows its
// view once it has one, with another image open before it and with none.
TEST(NavigatorWiring, FollowsANewImageWindow) {
  CMainFrame *m = App().m_mainFrame;
  ASSERT_TRUE(m && m->m_hWnd);
  CShellNavigator *nav = m->m_navigator;
  m->ShowWindow(SW_SHOWNORMAL);
  if (!nav->IsWindowVisible()) m->SendMessage(WM_COMMAND, ID_NAVIGATOR, 0);
  ASSERT_TRUE(nav->IsWindowVisible());
  ASSERT_TRUE(m->m_imageSource);
  void *docs[2] = {};
  for (void *&doc : docs) {
    WA *wa = NwHalves(64, 48);
    doc = App().CreateNewImage(&doc == &docs[0] ? "first" : "second", 0, wa, 0, 1);
    wa->Release();
    ASSERT_TRUE(doc);
    ShellTest::Pump();
    EXPECT_EQ(nav->m_view, docwin::View(doc)) << (&doc == &docs[0] ? "the first" : "the second");
    EXPECT_TRUE(::IsWindowEnabled(nav->m_edit));
  }
  for (void *doc : docs) App().CloseDocument(doc);
  ShellTest::Pump();
  EXPECT_EQ(nav->m_view, nullptr);
}
