// Window placement: the show state, the position a minimized window keeps and the normal
// rectangle, read and applied together.
#include "user_internal.h"

namespace {
// The third property marks the position as set, because a coordinate of 0 is stored as a null
// handle, which GetPropA also returns for a missing property.
const char kPlMinX[] = "LvPlacementMinX", kPlMinY[] = "LvPlacementMinY", kPlMinSet[] = "LvPlacementMinSet";
}

extern "C" BOOL GetWindowPlacement(HWND h, WINDOWPLACEMENT *p) {
  if (!p) return FALSE;
  bool iconic, zoomed, restoreMax;
  RECT normal;
  {
    Lock lk(g_mx);
    Wnd *w = W(h);
    if (!w) return FALSE;
    iconic = w->iconic;
    zoomed = w->zoomed;
    // The flag counts only while the window is minimized; it then selects normalRect below, as for
    // a maximized window.
    restoreMax = iconic && w->restoreMax;
    normal = zoomed || restoreMax ? w->normalRect : w->rect;
  }
  p->flags = restoreMax ? WPF_RESTORETOMAXIMIZED : 0;
  // Minimized is tested first, so a window that is both iconic and zoomed reports
  // SW_SHOWMINIMIZED.
  p->showCmd = iconic ? SW_SHOWMINIMIZED : zoomed ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  p->ptMinPosition = {-1, -1};
  if (GetPropA(h, kPlMinSet))
    p->ptMinPosition = {LONG(INT_PTR(GetPropA(h, kPlMinX))), LONG(INT_PTR(GetPropA(h, kPlMinY)))};
  p->ptMaxPosition = {-1, -1};
  p->rcNormalPosition = normal;
  return TRUE;
}

extern "C" BOOL SetWindowPlacement(HWND h, const WINDOWPLACEMENT *p) {
  if (!p || !IsWindow(h)) return FALSE;
  if (p->flags & WPF_SETMINPOSITION) {
    // Widening through INT_PTR keeps the sign, so -5 comes back as -5 through the LONG cast in
    // GetWindowPlacement.
    SetPropA(h, kPlMinX, HANDLE(INT_PTR(p->ptMinPosition.x)));
    SetPropA(h, kPlMinY, HANDLE(INT_PTR(p->ptMinPosition.y)));
    SetPropA(h, kPlMinSet, HANDLE(INT_PTR(1)));
  }
  const RECT &r = p->rcNormalPosition;
  bool zoomed;
  {
    Lock lk(g_mx);
    Wnd *w = W(h);
    if (!w) return FALSE;
    zoomed = w->zoomed;
    // A maximized window keeps its current rect; only the rectangle reported as normal changes.
    if (zoomed) w->normalRect = r;
  }
  // Runs after the lock scope has closed, using the zoomed state copied inside it. Edges become a
  // size: left 10 and right 110 give width 100.
  if (!zoomed)
    SetWindowPos(h, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(h, int(p->showCmd));
  return TRUE;
}
