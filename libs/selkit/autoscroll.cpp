// Autoscroll while dragging: while the pointer is outside the window's client area, a timer
// scrolls the window one line towards it on each axis and then lets the drag see the
// pointer again through a posted mouse move. One autoscroll a process.
#include "selkitint.h"

namespace {

UINT_PTR g_timer = 0;
HWND g_window = nullptr;
bool g_busy = false;

// One line towards the pointer on one axis; true when a message was sent.
bool ScrollAxis(HWND w, int bar, UINT message, int pos, int low, int high) {
  int mn = 0, mx = 0;
  GetScrollRange(w, bar, &mn, &mx);
  const int at = GetScrollPos(w, bar);
  if (pos < low && at > mn) {
    SendMessageA(w, message, SB_LINEUP, 0);
    return true;
  }
  if (pos >= high && at < mx) {
    SendMessageA(w, message, SB_LINEDOWN, 0);
    return true;
  }
  return false;
}

void CALLBACK AutoScrollTimerProc(HWND, UINT, UINT_PTR, DWORD) {
  if (g_busy) return;
  g_busy = true;
  HWND w = g_window;
  if (!w || !IsWindow(w)) {
    g_busy = false;
    return;
  }
  RECT c;
  GetClientRect(w, &c);
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(w, &p);
  if (PtInRect(&c, p)) {
    g_busy = false;
    return;
  }
  const LONG style = GetWindowLongA(w, GWL_STYLE);
  bool sent = false;
  if (style & WS_HSCROLL) sent |= ScrollAxis(w, SB_HORZ, WM_HSCROLL, p.x, c.left, c.right);
  if (style & WS_VSCROLL) sent |= ScrollAxis(w, SB_VERT, WM_VSCROLL, p.y, c.top, c.bottom);
  if (sent && IsWindow(w)) {
    WPARAM keys = 0;
    if (GetAsyncKeyState(VK_CONTROL) < 0) keys |= MK_CONTROL;
    if (GetAsyncKeyState(VK_SHIFT) < 0) keys |= MK_SHIFT;
    if (GetAsyncKeyState(VK_LBUTTON) < 0) keys |= MK_LBUTTON;
    if (GetAsyncKeyState(VK_MBUTTON) < 0) keys |= MK_MBUTTON;
    if (GetAsyncKeyState(VK_RBUTTON) < 0) keys |= MK_RBUTTON;
    PostMessageA(w, WM_MOUSEMOVE, keys, MAKELPARAM(WORD(p.x), WORD(p.y)));
  }
  g_busy = false;
}

}  // namespace

extern "C" {

UINT_PTR SF_InitAutoScroll(HWND window) {
  if (g_timer) return g_timer;
  SetCapture(window);
  g_timer = SetTimer(nullptr, 1441, 50, AutoScrollTimerProc);
  g_window = g_timer ? window : nullptr;
  return g_timer;
}

BOOL SF_TerminateAutoScroll(void) {
  if (!g_timer) return 0;
  KillTimer(nullptr, g_timer);
  g_timer = 0;
  g_window = nullptr;
  return ReleaseCapture();
}

}  // extern "C"
