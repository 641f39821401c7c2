// The autoscroll step while a stroke drags beyond the image window.
#include "painttest.h"

namespace {
struct ScrollTarget : brush {
  int hides = 0;
  void HideFeedback() override { ++hides; }
};
int AutoScrollMoves(HWND w) {
  MSG m;
  int n = 0;
  while (::PeekMessageA(&m, w, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE)) ++n;
  return n;
}
}  // namespace

TEST_F(PaintFixture, AutoscrollScrollsOnlyWhereItCan) {
  // a window with scroll bars whose scroll messages move its positions a line at a time
  struct Scroller {
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
      if (m == WM_HSCROLL || m == WM_VSCROLL) {
        const int bar = m == WM_HSCROLL ? SB_HORZ : SB_VERT;
        const int step = LOWORD(wp) == SB_LINEDOWN ? 1 : LOWORD(wp) == SB_LINEUP ? -1 : 0;
        ::SetScrollPos(h, bar, ::GetScrollPos(h, bar) + step, FALSE);
        return 0;
      }
      return ::DefWindowProcA(h, m, wp, lp);
    }
  };
  WNDCLASSA wc = {};
  wc.lpfnWndProc = Scroller::Proc;
  wc.lpszClassName = "LvPaintScrollTest";
  ::RegisterClassA(&wc);
  HWND w = ::CreateWindowExA(0, "LvPaintScrollTest", "", WS_POPUP | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, 50, 50,
                             100, 80, nullptr, nullptr, nullptr, nullptr);
  frames.push_back(w);
  ::SetScrollRange(w, SB_HORZ, 0, 50, FALSE);
  ::SetScrollRange(w, SB_VERT, 0, 50, FALSE);
  ScrollTarget target;
  BrushAutoScroll scroll;
  scroll.StartTimer(w, &target);
  EXPECT_NE(scroll.m_nTimerID, 0u);
  AutoScrollMoves(w);
  RECT rc;
  ::GetClientRect(w, &rc);
  POINT left{-20, rc.bottom / 2}, right{rc.right + 20, rc.bottom / 2};
  // left of the window at the leftmost position: nothing scrolls, no move is posted
  ::SetScrollPos(w, SB_HORZ, 0, FALSE);
  const int before = ::GetScrollPos(w, SB_HORZ);
  POINT s = left;
  ::ClientToScreen(w, &s);
  ::SetCursorPos(s.x, s.y);
  scroll.OnTimer(nullptr, WM_TIMER, scroll.m_nTimerID, 0);
  EXPECT_EQ(::GetScrollPos(w, SB_HORZ), before);
  EXPECT_EQ(AutoScrollMoves(w), 0);
  EXPECT_EQ(target.hides, 0);
  // right of it: one line to the right, the feedback hidden first and a move posted
  s = right;
  ::ClientToScreen(w, &s);
  ::SetCursorPos(s.x, s.y);
  scroll.OnTimer(nullptr, WM_TIMER, scroll.m_nTimerID, 0);
  EXPECT_GT(::GetScrollPos(w, SB_HORZ), before);
  EXPECT_EQ(target.hides, 1);
  EXPECT_EQ(AutoScrollMoves(w), 1);
  // inside the window nothing happens
  s = POINT{rc.right / 2, rc.bottom / 2};
  ::ClientToScreen(w, &s);
  ::SetCursorPos(s.x, s.y);
  scroll.OnTimer(nullptr, WM_TIMER, scroll.m_nTimerID, 0);
  EXPECT_EQ(target.hides, 1);
  scroll.StopTimer();
  EXPECT_EQ(scroll.m_nTimerID, 0u);
}
