// The Navigator: the thumbnail's place and the view's part of it, the first placement, the
// slider and the typed zoom driving the view, dragging the mark, the settings written; its
// cursors and tips under the pointer, its least size while sized, its minimised state; its
// controls worked from the keyboard.
#include "viewtest.h"

#include <commctrl.h>
#include <navigator.h>

#include <cstring>
#include <string>

TEST(NavigatorLayout, ImageAndViewRectangles) {
  RECT r = lvnav::ImageRect(SIZE{400, 100}, RECT{0, 0, 200, 200});
  EXPECT_EQ(r.right - r.left, 198);
  EXPECT_EQ(r.bottom - r.top, 50);
  EXPECT_EQ(r.top, 75);
  EXPECT_EQ(r.left, 1);
  RECT tall = lvnav::ImageRect(SIZE{50, 100}, RECT{2, 2, 102, 102});
  EXPECT_EQ(tall.bottom - tall.top, 98);
  EXPECT_EQ(tall.right - tall.left, 49);
  // the whole image in view: the view rectangle is the image rectangle
  RECT whole = lvnav::ViewRect(r, SIZE{400, 100}, POINT{50, 20}, SIZE{500, 140});
  EXPECT_TRUE(EqualRect(&whole, &r));
  // a quarter of the width, scrolled a quarter in (halves rounded as the divisions truncate
  // toward zero: -19800 / 400 is -49)
  RECT part = lvnav::ViewRect(RECT{0, 0, 200, 50}, SIZE{400, 100}, POINT{-100, 0}, SIZE{100, 200});
  EXPECT_EQ(part.left, 49);
  EXPECT_EQ(part.right, 100);
  EXPECT_EQ(part.top, 0);
  EXPECT_EQ(part.bottom, 50);
}

TEST(NavigatorLayout, FirstPlacementAndPositionsKeptOnTheScreen) {
  RECT main = {100, 50, 900, 650};
  POINT p = lvnav::Placement(0, 0, false, true, SIZE{200, 200}, SIZE{1024, 768}, main);
  EXPECT_EQ(p.x, 900 - 3 - 200);
  EXPECT_EQ(p.y, 50 + 82);
  struct {
    int x, y, ex, ey;
  } cases[] = {{10, 20, 10, 20}, {5000, -7, 824, 0}, {-30, 900, 0, 568}, {824, 568, 824, 568}};
  for (const auto &c : cases) {
    POINT q = lvnav::Placement(c.x, c.y, true, true, SIZE{200, 200}, SIZE{1024, 768}, main);
    EXPECT_EQ(q.x, c.ex) << c.x;
    EXPECT_EQ(q.y, c.ey) << c.y;
  }
}

TEST(NavigatorLayout, TheKeysOfThePalette) {
  struct {
    UINT vk;
    bool shift, ctrl, alt;
    UINT command;
  } const cases[] = {{'Z', false, true, false, 57643}, {'Y', false, true, false, 57644}, {'D', false, true, false, 32865},
                     {'C', true, false, false, 32837},  {'X', true, false, false, 32838}, {VK_ADD, false, false, false, 32801},
                     {VK_SUBTRACT, false, false, false, 33126}, {VK_F5, false, false, false, 33095},
                     {'Z', true, true, false, 0},      {'C', false, false, false, 0},     {'Z', false, true, true, 0},
                     {VK_ADD, false, true, false, 0},  {'5', false, false, false, 0}};
  for (const auto &c : cases)
    EXPECT_EQ(lvnav::KeyCommand(c.vk, c.shift, c.ctrl, c.alt), c.command) << c.vk << c.shift << c.ctrl << c.alt;
}

TEST_F(ViewFixture, TheNavigatorZoomsAndScrollsTheView) {
  CLvex40Doc *d = PatternDoc(200, 150);
  CLvex40View *v = View(d, 100, 80);
  HWND main = Frame(600, 500, 200, 100);
  {
    // larger than the screen: the screen's size, on it
    CNavigatorProfile huge;
    huge.values["X"] = -5000, huge.values["Y"] = 90000, huge.values["DX"] = 100000, huge.values["DY"] = 100000;
    CNavigatorWnd nav(&huge);
    ASSERT_TRUE(nav.CreatePalette(main));
    RECT w = {};
    ::GetWindowRect(nav.m_hWnd, &w);
    EXPECT_TRUE(w.left == 0 && w.top == 0 && w.right == ::GetSystemMetrics(SM_CXSCREEN) &&
                w.bottom == ::GetSystemMetrics(SM_CYSCREEN))
        << w.left << "," << w.top << "," << w.right << "," << w.bottom;
    ::DestroyWindow(nav.m_hWnd);
  }
  CNavigatorProfile profile;
  profile.values["DX"] = 50;  // below the least size
  {
    CNavigatorWnd nav(&profile);
    ASSERT_TRUE(nav.CreatePalette(main));
    RECT w = {};
    ::GetWindowRect(nav.m_hWnd, &w);
    EXPECT_EQ(w.right, 800 - 3);
    EXPECT_EQ(w.top, 100 + 82);
    EXPECT_EQ(w.right - w.left, 200);
    nav.SetDocument(v);
    char text[32];
    ::GetWindowTextA(nav.m_edit, text, sizeof text);
    EXPECT_STREQ(text, "100%");
    const UINT enReturn = ::RegisterWindowMessageA("MY_EN_RETURN");
    ::SetWindowTextA(nav.m_edit, "150");
    ::SendMessageA(nav.m_hWnd, enReturn, 0, 0);
    EXPECT_EQ(v->Percent(), 150.0);
    ::SetWindowTextA(nav.m_edit, "99999999");
    ::SendMessageA(nav.m_hWnd, enReturn, 0, 0);
    EXPECT_EQ(v->Percent(), 3200.0);
    ::GetWindowTextA(nav.m_edit, text, sizeof text);
    EXPECT_STREQ(text, "3200%");
    ::SendMessageA(nav.m_slider, TBM_SETPOS, TRUE, 60);
    ::SendMessageA(nav.m_hWnd, WM_HSCROLL, TB_THUMBPOSITION, LPARAM(nav.m_slider));
    EXPECT_EQ(v->Percent(), 200.0);
    // a press in the picture outside the mark centres the mark there and scrolls the view
    v->ZoomToPercent(100);
    v->ScrollToPoint(0, 0);
    nav.UpdateImageRect();
    nav.UpdateView(nullptr);
    const RECT img = nav.m_image;
    ::SendMessageA(nav.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(img.right - 2, img.bottom - 2));
    ::SendMessageA(nav.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(img.right - 2, img.bottom - 2));
    // the view at its far end: the last column and row at its client's edge (within its bars)
    RECT c = {};
    ::GetClientRect(v->m_hWnd, &c);
    EXPECT_EQ(v->ScrollOrigin().x, 200 - c.right);
    EXPECT_EQ(v->ScrollOrigin().y, 150 - c.bottom);
    ::DestroyWindow(nav.m_hWnd);
  }
  EXPECT_EQ(profile.values["X"], 800 - 3 - 200);
  EXPECT_EQ(profile.values["DY"], 200);
}

TEST(NavigatorLayout, SizingStopsAtTheLeastSizeFromTheOppositeEdge) {
  CNavigatorProfile profile;
  CNavigatorWnd nav(&profile);  // least size 200 x 200 before its window is made
  struct {
    UINT edge;
    RECT dragged, kept;
  } const cases[] = {
      {WMSZ_TOP, {100, 250, 300, 300}, {100, 100, 300, 300}},
      {WMSZ_BOTTOM, {100, 100, 300, 120}, {100, 100, 300, 300}},
      {WMSZ_LEFT, {290, 100, 300, 300}, {100, 100, 300, 300}},
      {WMSZ_RIGHT, {100, 100, 150, 300}, {100, 100, 300, 300}},
      {WMSZ_TOPLEFT, {250, 250, 300, 300}, {100, 100, 300, 300}},
      {WMSZ_BOTTOMRIGHT, {100, 100, 180, 190}, {100, 100, 300, 300}},
      {WMSZ_TOPRIGHT, {100, 260, 120, 300}, {100, 100, 300, 300}},
      {WMSZ_BOTTOMLEFT, {200, 100, 300, 150}, {100, 100, 300, 300}},
      {WMSZ_BOTTOMRIGHT, {100, 100, 400, 350}, {100, 100, 400, 350}},  // growing is free
  };
  for (const auto &c : cases) {
    RECT r = c.dragged;
    nav.KeepMinimumSize(c.edge, &r);
    EXPECT_TRUE(EqualRect(&r, &c.kept)) << c.edge << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
}

namespace {
// Is the shown cursor the program's cursor resource id?
bool NavShowsCursor(UINT id) {
  DWORD shown[32 * 32], wanted[32 * 32];
  int sx = 0, sy = 0, hx = -1, hy = -1, wx = 0, wy = 0, whx = -2, why = -2;
  HCURSOR c = ::GetCursor();
  if (!c || !LvGetCursorImage(c, shown, 32 * 32, &sx, &sy, &hx, &hy)) return false;
  if (!LvGetCursorImage(::LoadCursorA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id)), wanted, 32 * 32, &wx, &wy,
                        &whx, &why))
    return false;
  return sx == wx && sy == wy && hx == whx && hy == why && std::memcmp(shown, wanted, sizeof shown) == 0;
}
}  // namespace

// The palette beside a frame, shown without activation, with a view of a 200 x 150 picture
// attached, as the program shows it.
struct ShownNavigator {
  CNavigatorProfile profile;
  CNavigatorWnd nav{&profile};
  CLvex40View *view;
  HWND main;
  explicit ShownNavigator(ViewFixture &f)
      : view(f.View(f.PatternDoc(200, 150), 100, 80)), main(f.Frame(700, 560, 60, 40)) {
    if (!nav.CreatePalette(main)) return;
    ::ShowWindow(nav.m_hWnd, SW_SHOWNOACTIVATE);
    nav.SetDocument(view);
  }
};

TEST_F(ViewFixture, TheNavigatorsCursorsAndTipsFollowThePointer) {
  ShownNavigator palette(*this);
  ASSERT_TRUE(palette.nav.m_hWnd);
  CLvex40View *v = palette.view;
  CNavigatorWnd &nav = palette.nav;
  LvDriverPump(nullptr);
  auto screen = [&](POINT p) {
    ::ClientToScreen(nav.m_hWnd, &p);
    return p;
  };
  auto moveTo = [&](POINT client) {
    const POINT s = screen(client);
    LvDriverMouseMove(s.x, s.y);
    LvDriverPump(nullptr);
  };
  const RECT mark = nav.m_viewRect, img = nav.m_image;
  ASSERT_FALSE(IsRectEmpty(&mark));
  ASSERT_LT(mark.right, img.right);  // the view shows a part: the mark is smaller than the picture
  const POINT inMark = {(mark.left + mark.right) / 2, (mark.top + mark.bottom) / 2};
  const POINT inPicture = {img.right - 3, img.bottom - 3};
  moveTo(inMark);
  EXPECT_TRUE(NavShowsCursor(349)) << "the open hand over the mark";
  moveTo(inPicture);
  EXPECT_TRUE(NavShowsCursor(347)) << "the pointing hand over the rest of the picture";
  RECT slider = {};
  ::GetWindowRect(nav.m_slider, &slider);
  LvDriverMouseMove((slider.left + slider.right) / 2, (slider.top + slider.bottom) / 2);
  LvDriverPump(nullptr);
  EXPECT_FALSE(NavShowsCursor(347));
  EXPECT_FALSE(NavShowsCursor(349));
  // a drag of the mark shows the closed hand and scrolls the view; the release gives the open
  // hand back
  moveTo(inMark);
  POINT s = screen(inMark);
  LvDriverMouseButton(0, TRUE, s.x, s.y);
  LvDriverPump(nullptr);
  EXPECT_TRUE(NavShowsCursor(351));
  LvDriverMouseMove(s.x + 20, s.y + 10);
  LvDriverPump(nullptr);
  EXPECT_TRUE(NavShowsCursor(351));
  EXPECT_GT(v->ScrollOrigin().x, 0);
  LvDriverMouseButton(0, FALSE, s.x + 20, s.y + 10);
  LvDriverPump(nullptr);
  EXPECT_TRUE(NavShowsCursor(349));

  // the tips, after the pointer rests: the zoom edit, the slider, the picture
  ASSERT_TRUE(nav.m_tips);
  LvSetTestClock(TRUE, 0);
  auto tipAfterRest = [&](POINT screenPoint) {
    LvDriverMouseMove(screenPoint.x, screenPoint.y);
    LvDriverPump(nullptr);
    for (int t = 0; t < 100; ++t) {
      LvAdvanceTestClock(10);
      LvDriverPump(nullptr);
    }
    char text[80] = "";
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    if (!::IsWindowVisible(nav.m_tips) || !::SendMessageA(nav.m_tips, TTM_GETCURRENTTOOLA, 0, LPARAM(&ti)))
      return std::string();
    ti.lpszText = text;
    ::SendMessageA(nav.m_tips, TTM_GETTEXTA, sizeof text, LPARAM(&ti));
    // away, so that the next tool's tip starts afresh
    LvDriverMouseMove(0, 0);
    LvDriverPump(nullptr);
    return std::string(text);
  };
  RECT edit = {};
  ::GetWindowRect(nav.m_edit, &edit);
  EXPECT_EQ(tipAfterRest(POINT{(edit.left + edit.right) / 2, (edit.top + edit.bottom) / 2}), "Zoom factor");
  EXPECT_EQ(tipAfterRest(POINT{(slider.left + slider.right) / 2, (slider.top + slider.bottom) / 2}), "Zoom slider");
  EXPECT_EQ(tipAfterRest(screen(inPicture)), "Proxy preview area");
  LvSetTestClock(FALSE, 0);
  ::DestroyWindow(nav.m_hWnd);
}

TEST_F(ViewFixture, TheNavigatorKeepsItsLeastSizeAndItsMinimisedState) {
  CLvex40Doc *d = PatternDoc(120, 90);
  CLvex40View *v = View(d, 100, 80);
  HWND main = Frame(700, 560, 60, 40);
  CNavigatorProfile profile;
  profile.values["X"] = 300, profile.values["Y"] = 150, profile.values["DX"] = 280, profile.values["DY"] = 260;
  {
    CNavigatorWnd nav(&profile);
    ASSERT_TRUE(nav.CreatePalette(main));
    ::ShowWindow(nav.m_hWnd, SW_SHOWNOACTIVATE);
    nav.SetDocument(v);
    LvDriverPump(nullptr);
    RECT r = {};
    ::GetWindowRect(nav.m_hWnd, &r);
    ASSERT_EQ(r.right - r.left, 280);
    // the bottom right corner dragged far inward stops at the least size; outward it grows
    LvDriverDrag(r.right - 2, r.bottom - 2, r.left + 20, r.top + 20, 4);
    LvDriverPump(nullptr);
    ::GetWindowRect(nav.m_hWnd, &r);
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(r.bottom - r.top, 200);
    EXPECT_EQ(r.left, 300);
    EXPECT_EQ(r.top, 150);
    LvDriverDrag(r.right - 2, r.bottom - 2, r.right + 28, r.bottom + 18, 4);
    LvDriverPump(nullptr);
    ::GetWindowRect(nav.m_hWnd, &r);
    EXPECT_EQ(r.right - r.left, 230);
    EXPECT_EQ(r.bottom - r.top, 220);
    // the picture follows the new size
    RECT c = {};
    ::GetClientRect(nav.m_hWnd, &c);
    EXPECT_EQ(nav.m_frame.right - nav.m_frame.left, c.right - 4);
    // minimised: in its place, its size remembered; a move while minimised is remembered
    ::SendMessageA(nav.m_hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    LvDriverPump(nullptr);
    EXPECT_TRUE(::IsIconic(nav.m_hWnd));
    EXPECT_EQ(nav.m_minimised, 1);
    RECT m = {};
    ::GetWindowRect(nav.m_hWnd, &m);
    EXPECT_EQ(m.left, 300);
    EXPECT_EQ(m.top, 150);
    ::SetWindowPos(nav.m_hWnd, nullptr, 320, 170, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::DestroyWindow(nav.m_hWnd);
  }
  EXPECT_EQ(profile.values["MINIMIZED"], 1);
  EXPECT_EQ(profile.values["X"], 320);
  EXPECT_EQ(profile.values["Y"], 170);
  EXPECT_EQ(profile.values["DX"], 230);
  EXPECT_EQ(profile.values["DY"], 220);
  {
    // made again from the settings: minimised where it was; restored at its size
    CNavigatorWnd nav(&profile);
    ASSERT_TRUE(nav.CreatePalette(main));
    EXPECT_FALSE(::IsWindowVisible(nav.m_hWnd));
    ::ShowWindow(nav.m_hWnd, SW_SHOWNOACTIVATE);
    EXPECT_TRUE(::IsIconic(nav.m_hWnd));
    EXPECT_EQ(nav.m_minimised, 1);
    ::SendMessageA(nav.m_hWnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    LvDriverPump(nullptr);
    EXPECT_FALSE(::IsIconic(nav.m_hWnd));
    EXPECT_EQ(nav.m_minimised, 0);
    RECT r = {};
    ::GetWindowRect(nav.m_hWnd, &r);
    EXPECT_EQ(r.left, 320);
    EXPECT_EQ(r.top, 170);
    EXPECT_EQ(r.right - r.left, 230);
    EXPECT_EQ(r.bottom - r.top, 220);
    ::DestroyWindow(nav.m_hWnd);
  }
  EXPECT_EQ(profile.values["MINIMIZED"], 0);
}

namespace {
// The program's loop: each message offered to the windows' PreTranslateMessage, from the target
// up, before it is dispatched.
void NavProgramPump() {
  MSG m;
  while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    BOOL handled = FALSE;
    for (HWND h = m.hwnd; h && !handled; h = ::GetParent(h))
      if (CWnd *w = CWnd::FromHandlePermanent(h)) handled = w->PreTranslateMessage(&m);
    if (!handled) {
      ::TranslateMessage(&m);
      ::DispatchMessageA(&m);
    }
  }
}
}  // namespace

TEST_F(ViewFixture, TheNavigatorsZoomEditAndSliderAreWorkedFromTheKeyboard) {
  ShownNavigator palette(*this);
  ASSERT_TRUE(palette.nav.m_hWnd);
  CLvex40View *v = palette.view;
  HWND main = palette.main;
  CNavigatorWnd &nav = palette.nav;
  NavProgramPump();
  // brought forward, the palette gives the focus to its zoom edit, not to itself
  ::SetActiveWindow(nav.m_hWnd);
  NavProgramPump();
  ASSERT_EQ(::GetFocus(), nav.m_edit);
  struct {
    const char *typed;  // typed first (replacing the edit's selected text), or none
    UINT key;           // then this key (0 none), with Shift when asked
    bool shift;
    UINT focus;         // the control with the focus afterwards
    double percent;     // the view's zoom afterwards
  } const steps[] = {
      {"50", VK_RETURN, false, 1080, 50.0},    // the typed zoom taken with Enter
      {nullptr, VK_TAB, false, 1133, 50.0},    // Tab to the slider
      {nullptr, VK_LEFT, false, 1133, 49.0},   // the arrows move it a step each
      {nullptr, VK_LEFT, false, 1133, 47.5},
      {nullptr, VK_LEFT, false, 1133, 46.0},
      {nullptr, VK_TAB, false, 1080, 46.0},    // round to the edit
      {nullptr, VK_TAB, true, 1133, 46.0},     // and back with Shift+Tab
      {nullptr, VK_RIGHT, false, 1133, 47.5},
      {nullptr, VK_TAB, true, 1080, 47.5},
      {"200", VK_RETURN, false, 1080, 200.0},  // reached by Tab, the edit's text is replaced
  };
  for (const auto &s : steps) {
    if (s.typed) LvDriverType(s.typed);
    if (s.key && s.shift) LvDriverKeyCombo(VK_SHIFT, s.key);
    else if (s.key) LvDriverKeyPress(s.key);
    NavProgramPump();
    EXPECT_EQ(::GetDlgCtrlID(::GetFocus()), int(s.focus)) << (s.typed ? s.typed : "") << " " << s.key;
    EXPECT_EQ(v->Percent(), s.percent) << (s.typed ? s.typed : "") << " " << s.key;
  }
  // left and brought forward again: the focus is back on the control that had it
  LvDriverKeyPress(VK_TAB);
  NavProgramPump();
  ASSERT_EQ(::GetFocus(), nav.m_slider);
  ::SetActiveWindow(main);
  NavProgramPump();
  ::SetActiveWindow(nav.m_hWnd);
  NavProgramPump();
  EXPECT_EQ(::GetFocus(), nav.m_slider);
  ::DestroyWindow(nav.m_hWnd);
}

// A zoom shown with hundredths below ten ("12. 5%", which reads back as 12 %) stays as it is when
// the palette is brought forward and left, its field passed through; a zoom typed and left is
// taken, as before.
TEST_F(ViewFixture, TheNavigatorsFieldPassedThroughKeepsTheZoom) {
  ShownNavigator palette(*this);
  ASSERT_TRUE(palette.nav.m_hWnd);
  CLvex40View *v = palette.view;
  HWND main = palette.main;
  CNavigatorWnd &nav = palette.nav;
  v->SetZoom(12.05);
  nav.UpdateView(v);
  NavProgramPump();
  char shown[32] = "";
  ::GetWindowTextA(nav.m_edit, shown, sizeof shown);
  ASSERT_STREQ(shown, "12. 5%");
  for (int round = 0; round < 2; round++) {
    ::SetActiveWindow(nav.m_hWnd);
    NavProgramPump();
    ASSERT_EQ(::GetFocus(), nav.m_edit);
    ::SetActiveWindow(main);
    NavProgramPump();
    EXPECT_EQ(v->Percent(), 12.05) << "round " << round;
  }
  ::SetActiveWindow(nav.m_hWnd);
  NavProgramPump();
  LvDriverType("30");
  NavProgramPump();
  ::SetActiveWindow(main);
  NavProgramPump();
  EXPECT_EQ(v->Percent(), 30.0) << "a zoom typed is taken as the field is left";
}
