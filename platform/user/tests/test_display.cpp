// Headless stays the default: no display library is loaded until LvStartDisplay asks for
// one, and the input a display brings (the wheel, typed text of any script) reaches the
// windows through the same queue without one.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "user_test_util.h"

namespace {

std::vector<MSG> g_got;

LRESULT CALLBACK Recorder(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CHAR || msg == WM_MOUSEWHEEL || msg == WM_KEYDOWN || msg == WM_KEYUP) g_got.push_back(MSG{h, msg, wp, lp, 0, {0, 0}});
  return DefWindowProcA(h, msg, wp, lp);
}

bool libraryLoaded(const char *name) {
  FILE *f = fopen("/proc/self/maps", "r");
  if (!f) return false;
  char line[4096];
  bool found = false;
  while (fgets(line, sizeof line, f))
    if (strstr(line, name)) found = true;
  fclose(f);
  return found;
}

void pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

HWND makeWindow() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = Recorder;
  wc.lpszClassName = "DisplayRecorder";
  RegisterClassA(&wc);
  HWND h = CreateWindowExA(0, "DisplayRecorder", "", WS_POPUP | WS_VISIBLE, 10, 10, 200, 100, nullptr, nullptr,
                           nullptr, nullptr);
  SetActiveWindow(h);
  SetFocus(h);
  pump();
  g_got.clear();
  return h;
}

TEST(UserDisplay, HeadlessUntilAsked) {
  HWND h = makeWindow();
  pump();
  EXPECT_FALSE(LvDisplayRunning());
  EXPECT_FALSE(libraryLoaded("libX11"));
  EXPECT_FALSE(LvStartDisplay("wayland"));
  EXPECT_FALSE(LvStartDisplay(nullptr));
  EXPECT_FALSE(libraryLoaded("libX11"));
  // no display to open: the program stays headless
  std::string saved = getenv("DISPLAY") ? getenv("DISPLAY") : "";
  setenv("DISPLAY", ":-7", 1);
  EXPECT_FALSE(LvStartDisplay("x11"));
  EXPECT_FALSE(LvDisplayRunning());
  if (saved.empty()) unsetenv("DISPLAY");
  else setenv("DISPLAY", saved.c_str(), 1);
  DestroyWindow(h);
}

TEST(UserDisplay, WheelCarriesItsTurnAndTheScreenPoint) {
  HWND h = makeWindow();
  struct {
    int delta;
    short expect;
  } cases[] = {{120, 120}, {-240, -240}, {100000, 32767}, {-100000, -32768}};
  for (auto &c : cases) {
    g_got.clear();
    LvDriverWheel(c.delta, 50, 40);
    pump();
    ASSERT_EQ(g_got.size(), 1u) << c.delta;
    EXPECT_EQ(g_got[0].message, (UINT)WM_MOUSEWHEEL);
    EXPECT_EQ((short)HIWORD(g_got[0].wParam), c.expect);
    EXPECT_EQ((short)LOWORD(g_got[0].lParam), 50);
    EXPECT_EQ((short)HIWORD(g_got[0].lParam), 40);
  }
  DestroyWindow(h);
}

// The wheel goes to the window under the pointer, wherever the focus is, and climbs to the
// parent from a window that does not take it; with the capture held it stays with the focus.
// Typed characters stay with the focus.
TEST(UserDisplay, WheelGoesToTheWindowUnderThePointer) {
  HWND h = makeWindow();
  auto child = [&](int x, int y, int cx, int cy) {
    return CreateWindowExA(0, "DisplayRecorder", "", WS_CHILD | WS_VISIBLE, x, y, cx, cy, h, nullptr, nullptr,
                           nullptr);
  };
  HWND a = child(0, 0, 90, 80), b = child(100, 0, 90, 80), off = child(0, 85, 190, 10);
  EnableWindow(off, FALSE);
  HWND other = CreateWindowExA(0, "DisplayRecorder", "", WS_POPUP | WS_VISIBLE, 300, 10, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
  EnableWindow(other, FALSE);
  ASSERT_TRUE(a && b && off && other);
  struct Case {
    const char *what;
    POINT at;  // on the screen
    bool capture;
    bool typed;
    std::vector<HWND> expect;
  } cases[] = {
      {"over the focus window", {50, 40}, false, false, {a, h}},
      {"over a sibling of the focus window", {150, 40}, false, false, {b, h}},
      {"over the parent between them", {105, 40}, false, false, {h}},
      {"over a disabled child: its parent", {50, 100}, false, false, {h}},
      {"over a disabled window: nobody", {350, 50}, false, false, {}},
      {"over a sibling with the capture held", {150, 40}, true, false, {a, h}},
      {"typed over a sibling", {150, 40}, false, true, {a}},
  };
  for (auto &c : cases) {
    SetFocus(a);
    if (c.capture) SetCapture(a);
    pump();
    g_got.clear();
    if (c.typed) {
      LvDriverMouseMove(c.at.x, c.at.y);
      LvDriverChar('k');
    } else {
      LvDriverWheel(-120, c.at.x, c.at.y);
    }
    pump();
    std::vector<HWND> got;
    for (auto &m : g_got) {
      EXPECT_EQ(m.message, c.typed ? (UINT)WM_CHAR : (UINT)WM_MOUSEWHEEL) << c.what;
      if (!c.typed) {
        EXPECT_EQ((short)HIWORD(m.wParam), -120) << c.what;
        EXPECT_EQ((short)LOWORD(m.lParam), c.at.x) << c.what;
        EXPECT_EQ((short)HIWORD(m.lParam), c.at.y) << c.what;
      }
      got.push_back(m.hwnd);
    }
    EXPECT_EQ(got, c.expect) << c.what;
    if (c.capture) ReleaseCapture();
  }
  DestroyWindow(other);
  DestroyWindow(h);
}

// A held key, as a display with detectable auto-repeat gives it (presses without releases):
// each press one key, the repeats with the previous-state bit, the release with both bits.
TEST(UserDisplay, HeldKeysRepeatWithThePreviousStateBit) {
  HWND h = makeWindow();
  LvDriverKey('Q', TRUE);
  LvDriverKey('Q', TRUE);
  LvDriverKey('Q', TRUE);
  LvDriverKey('Q', FALSE);
  pump();
  std::vector<LPARAM> downs, ups;
  for (auto &m : g_got) {
    if (m.wParam != 'Q') continue;
    if (m.message == WM_KEYDOWN) downs.push_back(m.lParam);
    if (m.message == WM_KEYUP) ups.push_back(m.lParam);
  }
  ASSERT_EQ(downs.size(), 3u);
  ASSERT_EQ(ups.size(), 1u);
  for (size_t i = 0; i < downs.size(); i++) {
    EXPECT_EQ(LOWORD(downs[i]), 1) << i;
    EXPECT_EQ((downs[i] >> 30) & 1, i ? 1 : 0) << i;
  }
  EXPECT_EQ((ups[0] >> 30) & 3, 3);
  DestroyWindow(h);
}

TEST(UserDisplay, ListBoxScrollsByTheWheel) {
  HWND h = makeWindow();
  HWND list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0, 180, 80, h, (HMENU)5,
                              nullptr, nullptr);
  ASSERT_TRUE(list);
  for (int i = 0; i < 40; i++) SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)("item " + std::to_string(100 + i)).c_str());
  SetFocus(list);
  pump();
  RECT rc;
  GetClientRect(list, &rc);
  int vis = (int)(rc.bottom / SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
  ASSERT_GT(vis, 3);
  struct {
    int delta;
    int top;
  } steps[] = {{-120, 3}, {-60, 3}, {-60, 6}, {120, 3}, {-60, 3}, {120, 0}, {480, 0}, {-100000, 40 - vis}, {120, 37 - vis}};
  for (auto &s : steps) {
    LvDriverWheel(s.delta, 50, 40);
    pump();
    EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), s.top) << s.delta;
  }
  DestroyWindow(h);
}

TEST(UserDisplay, TypedTextOfAnyScriptArrivesAsItsBytes) {
  HWND h = makeWindow();
  struct {
    const char *text;
  } cases[] = {{"aZ 9;"}, {"\xC3\xA9"}, {"x\xE2\x82\xAC" "y"}, {"\xF0\x9F\x98\x80"}};
  for (auto &c : cases) {
    g_got.clear();
    LvDriverType(c.text);
    pump();
    std::string got;
    for (auto &m : g_got)
      if (m.message == WM_CHAR) got += (char)m.wParam;
    EXPECT_EQ(got, c.text);
  }
  // typed into an edit control
  HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 0, 0, 150, 20, h, nullptr, nullptr, nullptr);
  SetFocus(edit);
  LvDriverType("caf\xC3\xA9 \xE2\x82\xAC");
  pump();
  char buf[64] = {};
  GetWindowTextA(edit, buf, sizeof buf);
  EXPECT_STREQ(buf, "caf\xC3\xA9 \xE2\x82\xAC");
  DestroyWindow(h);
}

std::vector<std::pair<HWND, MSG>> g_displayChanges;

LRESULT CALLBACK DisplayChangeRecorder(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DISPLAYCHANGE) g_displayChanges.push_back({h, MSG{h, msg, wp, lp, 0, {0, 0}}});
  return DefWindowProcA(h, msg, wp, lp);
}

// The screen shrinks while windows are up: the metrics and the display's capabilities follow,
// each window past the new edge comes onto it (moved first, smaller only where it does not
// fit), a maximised one fills it, a minimised one is left alone, and all hear of it.
TEST(UserDisplay, WindowsComeOntoAScreenThatShrank) {
  struct Restore {
    ~Restore() { LvDisplayChanged(1024, 768); }
  } restore;
  WNDCLASSA wc{};
  wc.lpfnWndProc = DisplayChangeRecorder;
  wc.lpszClassName = "DisplayChangeRecorder";
  RegisterClassA(&wc);
  const int minX = GetSystemMetrics(SM_CXMIN), minY = GetSystemMetrics(SM_CYMIN);
  struct Case {
    const char *what;
    RECT at;    // on 1024 x 768
    int show;   // SW_SHOWNORMAL, SW_MAXIMIZE or SW_MINIMIZE
    RECT want;  // on 800 x 600
  } cases[] = {
      {"fits", {10, 20, 410, 320}, SW_SHOWNORMAL, {10, 20, 410, 320}},
      {"lower right, moved", {700, 500, 1000, 700}, SW_SHOWNORMAL, {500, 400, 800, 600}},
      {"wider than the screen", {24, 24, 1000, 740}, SW_SHOWNORMAL, {0, 0, 800, 600}},
      {"left of the screen, too low", {-40, 300, 600, 740}, SW_SHOWNORMAL, {-40, 160, 600, 600}},
      {"past the screen, small", {950, 700, 950 + minX, 700 + minY}, SW_SHOWNORMAL,
       {800 - minX, 600 - minY, 800, 600}},
      {"maximised", {700, 500, 1000, 700}, SW_MAXIMIZE, {0, 0, 800, 600}},
      {"minimised", {700, 500, 1000, 700}, SW_MINIMIZE, {700, 500, 1000, 700}},
  };
  std::vector<HWND> made;
  for (const Case &c : cases) {
    HWND h = CreateWindowExA(0, "DisplayChangeRecorder", c.what, WS_OVERLAPPEDWINDOW, c.at.left, c.at.top,
                             c.at.right - c.at.left, c.at.bottom - c.at.top, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(h) << c.what;
    ShowWindow(h, c.show);
    made.push_back(h);
  }
  pump();
  g_displayChanges.clear();
  LvDisplayChanged(800, 600);
  pump();
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 800);
  EXPECT_EQ(GetDeviceCaps(screen, VERTRES), 600);
  const int bpp = GetDeviceCaps(screen, BITSPIXEL);
  ReleaseDC(nullptr, screen);
  for (size_t i = 0; i < made.size(); i++) {
    RECT r;
    GetWindowRect(made[i], &r);
    const RECT &w = cases[i].want;
    EXPECT_TRUE(EqualRect(&r, &w)) << cases[i].what << ": " << r.left << "," << r.top << " - " << r.right << ","
                                   << r.bottom;
    int told = 0;
    for (auto &[h, m] : g_displayChanges)
      if (h == made[i]) {
        told++;
        EXPECT_EQ(m.wParam, WPARAM(bpp)) << cases[i].what;
        EXPECT_EQ(m.lParam, MAKELPARAM(800, 600)) << cases[i].what;
      }
    EXPECT_EQ(told, 1) << cases[i].what;
  }
  // restored, the maximised window goes back to a place on the new screen
  ShowWindow(made[5], SW_RESTORE);
  RECT r;
  GetWindowRect(made[5], &r);
  EXPECT_EQ(r.left, 500);
  EXPECT_EQ(r.top, 400);
  EXPECT_EQ(r.right, 800);
  EXPECT_EQ(r.bottom, 600);
  for (HWND h : made) DestroyWindow(h);
}

// The screen DC covers the whole screen after it grew or shrank: drawn and read back at its
// far corner; a screen DC open across the change keeps working on the old size.
TEST(UserDisplay, TheScreenDCFollowsTheScreensSize) {
  struct Restore {
    ~Restore() { LvDisplayChanged(1024, 768); }
  } restore;
  HDC before = GetDC(nullptr);
  ASSERT_TRUE(before);
  EXPECT_NE(SetPixel(before, 1000, 700, RGB(10, 20, 30)), COLORREF(CLR_INVALID));
  HDC open = GetDC(nullptr);
  ReleaseDC(nullptr, before);
  for (const SIZE screen : {SIZE{1600, 1200}, SIZE{800, 600}}) {
    LvDisplayChanged(screen.cx, screen.cy);
    EXPECT_EQ(GetPixel(open, 1000, 700), RGB(10, 20, 30)) << screen.cx;
    HDC dc = GetDC(nullptr);
    ASSERT_TRUE(dc);
    BITMAP bm{};
    GetObjectA(GetCurrentObject(dc, OBJ_BITMAP), sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 1024) << "a screen DC is still open";
    ReleaseDC(nullptr, dc);
  }
  ReleaseDC(nullptr, open);
  for (const SIZE screen : {SIZE{1600, 1200}, SIZE{800, 600}}) {
    LvDisplayChanged(screen.cx, screen.cy);
    HDC dc = GetDC(nullptr);
    ASSERT_TRUE(dc);
    BITMAP bm{};
    GetObjectA(GetCurrentObject(dc, OBJ_BITMAP), sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, screen.cx);
    EXPECT_EQ(bm.bmHeight, screen.cy);
    const int x = screen.cx - 1, y = screen.cy - 1;
    EXPECT_NE(SetPixel(dc, x, y, RGB(200, 100, 50)), COLORREF(CLR_INVALID)) << screen.cx;
    EXPECT_EQ(GetPixel(dc, x, y), RGB(200, 100, 50)) << screen.cx;
    EXPECT_EQ(GetPixel(dc, screen.cx, y), COLORREF(CLR_INVALID)) << screen.cx;
    ReleaseDC(nullptr, dc);
  }
}

}  // namespace
