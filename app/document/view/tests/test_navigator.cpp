// The Navigator: the thumbnail's place and the view's part of it, the first placement, the
// slider and the typed zoom driving the view, dragging the mark, the settings written.
#include "viewtest.h"

#include <navigator.h>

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
    EXPECT_EQ(v->ScrollOrigin().x, 200 - 100);
    EXPECT_EQ(v->ScrollOrigin().y, 150 - 80);
    ::DestroyWindow(nav.m_hWnd);
  }
  EXPECT_EQ(profile.values["X"], 800 - 3 - 200);
  EXPECT_EQ(profile.values["DY"], 200);
}
