// The track bar: what each key and mouse action reports to the parent, how range and
// position are kept in bounds, and what it draws.
#include <functional>

#include "user_test_util.h"

using namespace ut;

namespace {

std::vector<std::string> g_tbLog;
// The bar made last. hostProc checks the sender against it, so a test works with one bar at a
// time.
HWND g_bar = nullptr;
bool g_tbHollow = false;  // the host gives the bar the null brush: its own background shows

// Records track-bar notifications as "h|v code high-word"; "?" when lParam is not the bar.
LRESULT CALLBACK hostProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // The brush returned here is what the bar's background is filled with, and the null brush fills
  // nothing.
  if (m == WM_CTLCOLORSTATIC && g_tbHollow) return (LRESULT)GetStockObject(NULL_BRUSH);
  // The low word is the notification code: 0 and 1 a line up and down, 2 and 3 a page up and down,
  // 4 the thumb let go, 5 the thumb being dragged, 6 and 7 the start and the end, 8 the end of the
  // move. The high word is a position, read as signed.
  if (m == WM_HSCROLL || m == WM_VSCROLL) {
    if ((HWND)l != g_bar) g_tbLog.push_back("?");
    else
      g_tbLog.push_back(std::string(m == WM_HSCROLL ? "h " : "v ") + std::to_string(LOWORD(w)) + " " +
                      std::to_string((short)HIWORD(w)));
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

class UserTrackBar : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    WNDCLASSA wc{};
    wc.lpfnWndProc = hostProc;
    wc.hbrBackground = (HBRUSH)(uintptr_t)(COLOR_BTNFACE + 1);
    wc.lpszClassName = "LvTrackHost";
    RegisterClassA(&wc);
    host = CreateWindowExA(0, "LvTrackHost", "host", WS_POPUP | WS_VISIBLE, 100, 100, 300, 300, nullptr, nullptr,
                           nullptr, nullptr);
    g_tbLog.clear();
  }
  // Puts the bar at 10,10 in the host, an offset that the pixel readers below add back. The caller
  // destroys the bar.
  HWND make(DWORD style, int cx = 200, int cy = 30) {
    g_bar = CreateWindowExA(0, TRACKBAR_CLASS, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 10, 10, cx, cy, host,
                            (HMENU)7, nullptr, nullptr);
    return g_bar;
  }

 public:
  // a screen point on the channel at a fraction of its run
  POINT onChannel(HWND bar, double at) {
    RECT c;
    SendMessageA(bar, TBM_GETCHANNELRECT, 0, (LPARAM)&c);
    // The fraction runs from the left edge to the right and is cut to whole pixels: a channel from
    // 20 to 120 at 0.25 gives x = 45. The height is the channel's middle.
    POINT p{c.left + (int)((c.right - c.left) * at), (c.top + c.bottom) / 2};
    ClientToScreen(bar, &p);
    return p;
  }
  POINT thumbCentre(HWND bar) {
    RECT t;
    // Asks for the thumb where it is now, so the position must be set before this is called.
    SendMessageA(bar, TBM_GETTHUMBRECT, 0, (LPARAM)&t);
    POINT p{(t.left + t.right) / 2, (t.top + t.bottom) / 2};
    ClientToScreen(bar, &p);
    return p;
  }

 protected:
  HWND host = nullptr;
};

TEST_F(UserTrackBar, KeysAndMouseNotifyTheParent) {
  // With a range of 0 to 100, a line of 2 and a page of 10, an arrow takes 50 to 52 or 48 and a
  // page takes it to 60 or 40. A page up from 5 would reach -5 and stops at 0. An arrow key at the
  // end reports no line, just the end of the move.
  struct Case {
    const char *what;
    DWORD style;
    LONG start;
    std::function<void(UserTrackBar &, HWND)> act;
    // -1 marks the case whose result depends on pixel rounding; the loop checks it by another path
    // and ignores its expected log.
    LONG pos;
    std::vector<std::string> expect;
  };
  // Makes an action from a key code. The code is captured by value because the action is called
  // long after this lambda has returned.
  auto key = [](UINT vk) { return [vk](UserTrackBar &, HWND) { LvDriverKeyPress(vk); }; };
  Case cases[] = {
      {"right arrow", 0, 50, key(VK_RIGHT), 52, {"h 1 0", "h 8 0"}},
      {"down arrow", 0, 50, key(VK_DOWN), 52, {"h 1 0", "h 8 0"}},
      {"left arrow", 0, 50, key(VK_LEFT), 48, {"h 0 0", "h 8 0"}},
      {"up arrow", 0, 50, key(VK_UP), 48, {"h 0 0", "h 8 0"}},
      {"page down", 0, 50, key(VK_NEXT), 60, {"h 3 0", "h 8 0"}},
      {"page up", 0, 50, key(VK_PRIOR), 40, {"h 2 0", "h 8 0"}},
      {"page up near the start", 0, 5, key(VK_PRIOR), 0, {"h 2 0", "h 8 0"}},
      {"home", 0, 50, key(VK_HOME), 0, {"h 6 0", "h 8 0"}},
      {"end", 0, 50, key(VK_END), 100, {"h 7 0", "h 8 0"}},
      {"right arrow at the end", 0, 100, key(VK_RIGHT), 100, {"h 8 0"}},
      {"vertical down arrow", TBS_VERT, 50, key(VK_DOWN), 52, {"v 1 0", "v 8 0"}},
      {"other keys are not moves", 0, 50, key('A'), 50, {}},
      {"click on the channel after the thumb", 0, 50,
       [](UserTrackBar &t, HWND b) { POINT p = t.onChannel(b, 0.9); LvDriverClick(p.x, p.y); }, 60,
       {"h 3 0", "h 8 0"}},
      {"click on the channel before the thumb", 0, 50,
       [](UserTrackBar &t, HWND b) { POINT p = t.onChannel(b, 0.1); LvDriverClick(p.x, p.y); }, 40,
       {"h 2 0", "h 8 0"}},
      {"drag the thumb past the end", 0, 50,
       [](UserTrackBar &t, HWND b) {
         POINT p = t.thumbCentre(b);
         // 300 pixels is more than the bar's whole width, so the pointer ends well outside it and
         // the position has to stop at 100.
         LvDriverDrag(p.x, p.y, p.x + 300, p.y + 40, 1);
       },
       100, {"h 5 100", "h 4 100", "h 8 0"}},
      {"drag the thumb to the start", 0, 50,
       [](UserTrackBar &t, HWND b) {
         POINT p = t.thumbCentre(b);
         LvDriverDrag(p.x, p.y, p.x - 300, p.y, 1);
       },
       0, {"h 5 0", "h 4 0", "h 8 0"}},
      {"drag the thumb to a quarter", 0, 50,
       [](UserTrackBar &t, HWND b) {
         // Both points are read before the drag starts, while the thumb still stands at 50.
         POINT p = t.thumbCentre(b), q = t.onChannel(b, 0.25);
         LvDriverDrag(p.x, p.y, q.x, p.y, 1);
       },
       -1, {}},
      {"press the thumb without moving", 0, 50,
       [](UserTrackBar &t, HWND b) { POINT p = t.thumbCentre(b); LvDriverClick(p.x, p.y); }, 50,
       {"h 4 50", "h 8 0"}},
  };
  for (Case &c : cases) {
    HWND b = make(c.style);
    ASSERT_TRUE(b) << c.what;
    // The range goes first, since a position is held within the range in force when it is set.
    SendMessageA(b, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
    SendMessageA(b, TBM_SETPAGESIZE, 0, 10);
    SendMessageA(b, TBM_SETLINESIZE, 0, 2);
    SendMessageA(b, TBM_SETPOS, TRUE, c.start);
    SetFocus(b);
    pump();
    // Cleared after the set-up, so that the log holds only what the action causes.
    g_tbLog.clear();
    c.act(*this, b);
    pump();
    LRESULT pos = SendMessageA(b, TBM_GETPOS, 0, 0);
    if (c.pos >= 0) {
      EXPECT_EQ(pos, c.pos) << c.what;
      EXPECT_EQ(g_tbLog, c.expect) << c.what;
    } else {
      // an inner point: the position follows the pointer to within a step of a pixel
      EXPECT_NEAR((double)pos, 25.0, 1.0) << c.what;
      // The exact position is not known beforehand, but both thumb reports must carry the one the
      // bar ends on.
      std::string p = std::to_string(pos);
      EXPECT_EQ(g_tbLog, (std::vector<std::string>{"h 5 " + p, "h 4 " + p, "h 8 0"})) << c.what;
    }
    // A bar that kept the capture would go on taking mouse input meant for the next case.
    EXPECT_EQ(GetCapture(), nullptr) << c.what;
    DestroyWindow(b);
  }
}

// The wheel over the bar moves it a line a notch, forward toward the start, and reports each
// line as the arrow keys do, then the end of the move; half notches add up.
TEST_F(UserTrackBar, TheWheelMovesALineANotch) {
  // 120 is one notch, and a line is 2 here. A turn of 240 gives two line reports but one end of
  // move, 50 - 4 = 46. Two turns of -60 make one line, while a lone 60 moves nothing and reports
  // nothing. Back from 99 would be 101 and stops at 100.
  struct Case {
    const char *what;
    DWORD style;
    LONG start;
    std::vector<int> turns;
    LONG pos;
    std::vector<std::string> expect;
  } cases[] = {
      {"a notch forward", 0, 50, {120}, 48, {"h 0 0", "h 8 0"}},
      {"a notch back", 0, 50, {-120}, 52, {"h 1 0", "h 8 0"}},
      {"two notches in one turn", 0, 50, {240}, 46, {"h 0 0", "h 0 0", "h 8 0"}},
      {"two half notches", 0, 50, {-60, -60}, 52, {"h 1 0", "h 8 0"}},
      {"half a notch", 0, 50, {60}, 50, {}},
      {"forward at the start", 0, 0, {120}, 0, {}},
      {"back near the end", 0, 99, {-120}, 100, {"h 1 0", "h 8 0"}},
      {"vertical, a notch forward", TBS_VERT, 50, {120}, 48, {"v 0 0", "v 8 0"}},
  };
  for (Case &c : cases) {
    HWND b = make(c.style, c.style & TBS_VERT ? 30 : 200, c.style & TBS_VERT ? 200 : 30);
    ASSERT_TRUE(b) << c.what;
    SendMessageA(b, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
    SendMessageA(b, TBM_SETLINESIZE, 0, 2);
    SendMessageA(b, TBM_SETPOS, TRUE, c.start);
    SetFocus(host);  // the wheel goes where the pointer is, not to the focus
    pump();
    g_tbLog.clear();
    POINT p = onChannel(b, 0.5);
    for (int t : c.turns) LvDriverWheel(t, p.x, p.y);
    pump();
    EXPECT_EQ(SendMessageA(b, TBM_GETPOS, 0, 0), c.pos) << c.what;
    EXPECT_EQ(g_tbLog, c.expect) << c.what;
    DestroyWindow(b);
  }
}

TEST_F(UserTrackBar, RangeAndPositionStayInBounds) {
  HWND b = make(TBS_AUTOTICKS);
  auto get = [&](UINT m) { return (long)SendMessageA(b, m, 0, 0); };
  // The values a new bar has, read before anything is set; TBS_AUTOTICKS does not change them.
  EXPECT_EQ(get(TBM_GETRANGEMIN), 0);
  EXPECT_EQ(get(TBM_GETRANGEMAX), 100);
  EXPECT_EQ(get(TBM_GETPOS), 0);
  EXPECT_EQ(get(TBM_GETLINESIZE), 1);
  EXPECT_EQ(get(TBM_GETPAGESIZE), 20) << "a fifth of the range";

  // The steps run in order on one bar, each from the state the last one left. A maximum of 50
  // pulls the position down from 80 to 50. In the last step the minimum passes the maximum: the
  // two are not swapped, and the position goes to the minimum, 20000.
  struct Step {
    const char *what;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    long mn, mx, pos;
  } steps[] = {
      {"signed range in one message", TBM_SETRANGE, TRUE, MAKELPARAM(-255, 255), -255, 255, 0},
      {"position above the range", TBM_SETPOS, TRUE, 300, -255, 255, 255},
      {"position below the range", TBM_SETPOS, TRUE, -400, -255, 255, -255},
      {"position inside", TBM_SETPOS, FALSE, 80, -255, 255, 80},
      {"maximum below the position", TBM_SETRANGEMAX, TRUE, 50, -255, 50, 50},
      {"minimum above the position", TBM_SETRANGEMIN, TRUE, 10, 10, 50, 50},
      {"wide range", TBM_SETRANGE, TRUE, MAKELPARAM(1, 10000), 1, 10000, 50},
      {"minimum above the maximum", TBM_SETRANGEMIN, TRUE, 20000, 20000, 10000, 20000},
  };
  for (const Step &s : steps) {
    SendMessageA(b, s.msg, s.wp, s.lp);
    EXPECT_EQ(get(TBM_GETRANGEMIN), s.mn) << s.what;
    EXPECT_EQ(get(TBM_GETRANGEMAX), s.mx) << s.what;
    EXPECT_EQ(get(TBM_GETPOS), s.pos) << s.what;
  }
  EXPECT_TRUE(g_tbLog.empty()) << "the program's own changes are not reported";

  // the page follows the range until the program sets one of its own
  SendMessageA(b, TBM_SETRANGE, TRUE, MAKELPARAM(0, 1000));
  EXPECT_EQ(get(TBM_GETPAGESIZE), 200);
  // The setter answers the size it replaces, here still the fifth of the range, 1000 / 5 = 200.
  EXPECT_EQ(SendMessageA(b, TBM_SETPAGESIZE, 0, 7), 200);
  SendMessageA(b, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
  // A fifth of 10 would be 2; the program's own 7 stays.
  EXPECT_EQ(get(TBM_GETPAGESIZE), 7);
  EXPECT_EQ(SendMessageA(b, TBM_SETLINESIZE, 0, 3), 1);
  EXPECT_EQ(get(TBM_GETLINESIZE), 3);
  // a tick frequency of zero and an empty range paint without fault
  SendMessageA(b, TBM_SETTICFREQ, 0, 0);
  SendMessageA(b, TBM_SETRANGE, TRUE, MAKELPARAM(5, 5));
  // Paints at once, while both the zero frequency and the empty range are in force.
  UpdateWindow(b);
  EXPECT_EQ(get(TBM_GETPOS), 5);
}

TEST_F(UserTrackBar, DrawsThumbChannelAndTicks) {
  struct Case {
    DWORD style;
    bool ticksBelow, ticksAbove;
  } cases[] = {{TBS_AUTOTICKS, true, false}, {TBS_AUTOTICKS | TBS_TOP, false, true}, {0, false, false}};
  for (const Case &c : cases) {
    HWND b = make(c.style, 200, 32);
    SendMessageA(b, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
    SendMessageA(b, TBM_SETTICFREQ, 50, 0);
    SendMessageA(b, TBM_SETPOS, TRUE, 100);
    // The host paints first and the bar after it, as the pixels are read from the host's surface,
    // which both draw on.
    UpdateWindow(host);
    UpdateWindow(b);
    RECT th, ch;
    SendMessageA(b, TBM_GETTHUMBRECT, 0, (LPARAM)&th);
    SendMessageA(b, TBM_GETCHANNELRECT, 0, (LPARAM)&ch);
    // With the position at 100 the thumb is clear of the middle, where the tick is looked for.
    EXPECT_GT(th.left, 150) << "the thumb sits at the far end";
    EXPECT_TRUE(ch.top >= th.top && ch.bottom <= th.bottom) << "the thumb rides on the channel";
    auto px = [&](int x, int y) { return LvGetWindowSurfacePixel(host, 10 + x, 10 + y); };
    EXPECT_EQ(px((th.left + th.right) / 2, (th.top + th.bottom) / 2), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(px(ch.left + 20, (ch.top + ch.bottom) / 2), GetSysColor(COLOR_WINDOW)) << "channel inside";
    // ticks at 0, 50 and 100: the middle one lies at the centre of the channel's run
    int mid = (ch.left + 2 + ch.right - 2) / 2;
    // Two pixels outside the thumb on either side, which is where the ticks are drawn.
    int below = th.bottom + 2, above = th.top - 2;
    // Compares two truths, so a tick on the wrong side fails as much as a missing one.
    EXPECT_EQ(px(mid, below) == GetSysColor(COLOR_BTNTEXT), c.ticksBelow) << c.style;
    EXPECT_EQ(px(mid, above) == GetSysColor(COLOR_BTNTEXT), c.ticksAbove) << c.style;
    EXPECT_NE(px(mid + 10, c.ticksAbove ? above : below), GetSysColor(COLOR_BTNTEXT)) << "no tick between";
    DestroyWindow(b);
  }
}

// The bar's procedure from before the subclassing; it still gets the erase message.
WNDPROC g_tbBase = nullptr;

// A subclass that paints nothing of its own: what shows is the erase alone.
LRESULT CALLBACK blankBarProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    // BeginPaint sends the erase message when the update region asks for one, and limits drawing
    // to that region.
    BeginPaint(h, &ps);
    EndPaint(h, &ps);
    return 0;
  }
  return CallWindowProcA(g_tbBase, h, m, w, l);
}

TEST_F(UserTrackBar, EraseFillsTheBackground) {
  // the bar's own brush, then the host's background under a bar given the null brush
  for (bool hollow : {false, true}) {
    // Set before the bar exists, so that its first paint already uses the right brush.
    g_tbHollow = hollow;
    HWND b = make(TBS_VERT, 30, 200);
    // The first full paint is done by the bar's own procedure; the subclass then sees only the
    // part invalidated later.
    UpdateWindow(b);
    g_tbBase = (WNDPROC)SetWindowLongPtrA(b, GWLP_WNDPROC, (LONG_PTR)blankBarProc);
    auto px = [&](int x, int y) { return LvGetWindowSurfacePixel(host, 10 + x, 10 + y); };
    HDC dc = GetDC(b);
    // A black band across the bar's width, rows 50 to 70. The part invalidated below covers just
    // its left 8 pixels, so 2,60 is erased and 20,60 keeps the black.
    RECT mark{0, 50, 30, 70};
    FillRect(dc, &mark, (HBRUSH)GetStockObject(BLACK_BRUSH));
    ReleaseDC(b, dc);
    ASSERT_EQ(px(2, 60), RGB(0, 0, 0));
    RECT part{0, 55, 8, 65};
    InvalidateRect(b, &part, TRUE);
    UpdateWindow(b);
    // One colour fits both passes, because the host's class background is COLOR_BTNFACE as well.
    EXPECT_EQ(px(2, 60), GetSysColor(COLOR_BTNFACE)) << "the erased part " << hollow;
    EXPECT_EQ(px(20, 60), RGB(0, 0, 0)) << "outside the update region " << hollow;
    SetWindowLongPtrA(b, GWLP_WNDPROC, (LONG_PTR)g_tbBase);
    DestroyWindow(b);
  }
  // The flag is shared by the whole file, so it must not stay set for a later test.
  g_tbHollow = false;
}

}  // namespace
