// The point-picking mode of the active image view, used by the interactive zoom: a left click
// zooms in a step about the point, a right click out, a dragged rectangle is zoomed onto, and
// a key press, a press on a frame or a click anywhere else ends the mode (the key or the
// frame's press still reaches its window). The mode lives in a host hook (classes 1, 2 and 4,
// passing on what it does not take) whose user value is the record's handle in the process's
// handle table; without a host the view hands its own messages to the mode.
#include "lvex40view.h"

#include <hostapi.h>

#include <algorithm>
#include <climits>

#include "lvhandles.h"

namespace {
struct PickState {
  CLvex40View *view = nullptr;
  PointPickCallback callback = nullptr;
  void *user = nullptr;
  HCURSOR overView = nullptr, elsewhere = nullptr;
  int dragging = 0;
  int firstClick = 0;
  POINT start = {INT_MIN, INT_MIN}, current = {INT_MIN, INT_MIN};  // image, corner mode
  LVSITE *site = nullptr;
  HLVHOOK hook = nullptr;
  DWORD handle = 0;  // the record's handle (the hook's user value)
  int status = 0;    // the status bar's source for the band's coordinates (pane 2)
} g_pick;

// The band's coordinates in the status bar: the rectangle from the start over the band, its
// y values one higher when the band has a height.
void ShowBand(CLvex40View *v) {
  if (!g_pick.status || g_pick.start.x == INT_MIN) return;
  const POINT a = g_pick.start, b = g_pick.current.x == INT_MIN ? g_pick.start : g_pick.current;
  const int raise = a.y != b.y ? 1 : 0;
  RECT rc = {std::min(a.x, b.x), std::min(a.y, b.y) + raise, std::max(a.x, b.x), std::max(a.y, b.y) + raise};
  ViewHost()->SetStatusMessage(g_pick.status, v->FormatRectCoords(rc, TRUE).c_str());
}

void Band(CLvex40View *v, POINT a, POINT b, bool erase) {
  if (a.x == INT_MIN || b.x == INT_MIN) return;
  RECT rc = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  {
    std::lock_guard<std::recursive_mutex> lock(v->m_viewLock);
    if (!v->m_dc) return;
    v->m_dc->WAToClientRect(rc, XF_COVER);
  }
  if (erase) {
    RECT edges[4] = {{rc.left, rc.top, rc.right, rc.top + 1},
                     {rc.right, rc.top, rc.right + 1, rc.bottom},
                     {rc.left, rc.bottom, rc.right + 1, rc.bottom + 1},
                     {rc.left, rc.top, rc.left + 1, rc.bottom}};
    for (RECT &e : edges) ::InvalidateRect(v->m_hWnd, &e, TRUE);
    ::UpdateWindow(v->m_hWnd);
    return;
  }
  HDC dc = ::GetDC(v->m_hWnd);
  int rop = ::SetROP2(dc, R2_NOT);
  ::MoveToEx(dc, rc.left, rc.top, nullptr);
  if (rc.left == rc.right && rc.top == rc.bottom) {
    ::LineTo(dc, rc.left + 1, rc.top);
  } else if (rc.left == rc.right) {
    ::LineTo(dc, rc.left, rc.bottom);
  } else if (rc.top == rc.bottom) {
    ::LineTo(dc, rc.right, rc.top);
  } else {
    ::LineTo(dc, rc.right, rc.top), ::LineTo(dc, rc.right, rc.bottom), ::LineTo(dc, rc.left, rc.bottom);
    ::LineTo(dc, rc.left, rc.top);
  }
  ::SetROP2(dc, rop);
  ::ReleaseDC(v->m_hWnd, dc);
}

POINT ToImage(CLvex40View *v, POINT client, int mode) {
  std::lock_guard<std::recursive_mutex> lock(v->m_viewLock);
  if (v->m_dc) v->m_dc->ClientToWA(client, mode);
  return client;
}
}  // namespace

// The pending zoom of the next step up or down from the view's zoom.
void SetPendingZoomStep(CLvex40View *v, BOOL zoomIn);

int PointPickHookProc(LVSITE *, MSG *msg, DWORD user, int *value);

int BeginPointPicking(CLvex40View *view, HCURSOR overView, HCURSOR elsewhere, PointPickCallback callback, void *user) {
  if (!view || view->m_zoomMode || g_pick.view) return 0;
  g_pick = PickState();
  g_pick.view = view, g_pick.callback = callback, g_pick.user = user;
  g_pick.overView = overView, g_pick.elsewhere = elsewhere;
  g_pick.firstClick = 1;
  view->m_zoomMode = 1;
  if (LVSITE *site = DocHost()->Site()) {
    g_pick.handle = LvHandleTable::Register(&g_pick);
    LVHOOKDESC d = {PointPickHookProc, g_pick.handle, 0x1007, nullptr};
    g_pick.site = site;
    g_pick.hook = g_pick.handle ? LVSetLVHook(site, &d) : nullptr;
    if (!g_pick.hook) {
      LvHandleTable::Unregister(g_pick.handle);
      view->m_zoomMode = 0;
      g_pick = PickState();
      return 0;
    }
    g_pick.status = ViewHost()->RegisterStatusSource(2, 0, 1);
  }
  return 1;
}

void EndPointPicking() {
  if (!g_pick.view) return;
  CLvex40View *v = g_pick.view;
  if (::GetCapture() == v->m_hWnd) ::ReleaseCapture();
  Band(v, g_pick.start, g_pick.current, true);
  v->m_zoomMode = 0;
  LVSITE *site = g_pick.site;
  HLVHOOK hook = g_pick.hook;
  if (g_pick.status) {
    ViewHost()->DeleteStatusMessage(g_pick.status);
    ViewHost()->UnregisterStatusSource(g_pick.status);
  }
  LvHandleTable::Unregister(g_pick.handle);
  g_pick = PickState();
  if (hook) LVRemoveLVHook(site, hook);
}

BOOL PointPickingRuns(const CLvex40View *v) { return g_pick.view == v && v; }
BOOL PointPickingActive() { return g_pick.view != nullptr; }

static void PickPoint(POINT client, BOOL zoomIn) {
  CLvex40View *v = g_pick.view;
  if (!(zoomIn && g_pick.firstClick)) SetPendingZoomStep(v, zoomIn);
  if (g_pick.callback) g_pick.callback(&client, g_pick.user);
  g_pick.firstClick = 0;
}

// The view's messages while the mode runs on it without a host; true when the message was
// taken.
bool PointPickMessage(CLvex40View *v, UINT msg, WPARAM, LPARAM lParam, LRESULT *result) {
  if (g_pick.view != v || g_pick.hook) return false;
  const POINT p = {short(LOWORD(lParam)), short(HIWORD(lParam))};
  switch (msg) {
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT) {
        ::SetCursor(g_pick.overView);
        *result = 1;
        return true;
      }
      return false;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      EndPointPicking();
      return false;  // the key still reaches the view
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      ::SetCapture(v->m_hWnd);
      g_pick.dragging = 1;
      g_pick.start = ToImage(v, p, XF_NEAREST);
      g_pick.current = POINT{INT_MIN, INT_MIN};
      *result = 0;
      return true;
    case WM_MOUSEMOVE:
      if (!g_pick.dragging) return false;
      Band(v, g_pick.start, g_pick.current, true);
      g_pick.current = ToImage(v, p, XF_NEAREST);
      Band(v, g_pick.start, g_pick.current, false);
      return false;
    case WM_LBUTTONUP: {
      if (!g_pick.dragging) {
        EndPointPicking();
        *result = 0;
        return true;
      }
      if (::GetCapture() == v->m_hWnd) ::ReleaseCapture();
      POINT end = ToImage(v, p, XF_NEAREST);
      POINT start = g_pick.start;
      g_pick.dragging = 0;
      Band(v, start, g_pick.current, true);
      g_pick.start = g_pick.current = POINT{INT_MIN, INT_MIN};
      if (end.x == start.x && end.y == start.y) {
        PickPoint(p, TRUE);
      } else {
        v->ZoomToRect(start.x, start.y, end.x, end.y, TRUE);
        g_pick.firstClick = 0;
      }
      *result = 0;
      return true;
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      PickPoint(p, FALSE);
      *result = 0;
      return true;
    case WM_NCLBUTTONDOWN:
      EndPointPicking();
      return false;
    default:
      return false;
  }
}

void SetPendingZoomStep(CLvex40View *v, BOOL zoomIn) { v->PreparePendingZoom(lvzoom::NextStep(v->Percent(), zoomIn != 0)); }

namespace {

// The release of the button that began a drag: a click picks the point, a drag zooms onto the
// rectangle.
void PickRelease(CLvex40View *v, POINT client) {
  if (::GetCapture() == v->m_hWnd) ::ReleaseCapture();
  POINT end = ToImage(v, client, XF_NEAREST);
  POINT start = g_pick.start;
  g_pick.dragging = 0;
  Band(v, start, g_pick.current, true);
  g_pick.start = g_pick.current = POINT{INT_MIN, INT_MIN};
  if (g_pick.status) ViewHost()->DeleteStatusMessage(g_pick.status);
  if (end.x == start.x && end.y == start.y) {
    PickPoint(client, TRUE);
  } else {
    v->ZoomToRect(start.x, start.y, end.x, end.y, TRUE);
    g_pick.firstClick = 0;
  }
}

}  // namespace

// The mode's host hook: 1 takes a message (the class word then holds its result), 2 passes it on.
int PointPickHookProc(LVSITE *, MSG *msg, DWORD user, int *value) {
  if (msg->message == 0x4C8 || msg->message == 0x4C9) return 1;  // installed, being removed
  if (LvHandleTable::Lookup(user) != &g_pick || !g_pick.view) return 2;
  CLvex40View *v = g_pick.view;
  const int cls = value ? *value : 1;
  if (cls == 4 || cls == 2) {
    if (msg->message == WM_SETCURSOR && LOWORD(msg->lParam) == HTCLIENT) {
      HWND under = HWND(msg->wParam);
      ::SetCursor(under == v->m_hWnd && IsImageViewWindow(under) ? g_pick.overView : g_pick.elsewhere);
      if (value) *value = 1;
      return 1;
    }
    return 2;
  }
  const POINT p = {short(LOWORD(msg->lParam)), short(HIWORD(msg->lParam))};
  switch (msg->message) {
    case WM_NCLBUTTONDOWN:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      EndPointPicking();
      return 2;  // the key or the press still reaches its window
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (msg->hwnd != v->m_hWnd) {
        EndPointPicking();
      } else {
        ::SetCapture(v->m_hWnd);
        g_pick.dragging = 1;
        g_pick.start = ToImage(v, p, XF_NEAREST);
        g_pick.current = POINT{INT_MIN, INT_MIN};
        ShowBand(v);
      }
      if (value) *value = 0;
      return 1;
    case WM_MOUSEMOVE:
      if (g_pick.dragging) {
        POINT c = p;
        if (msg->hwnd != v->m_hWnd) ::MapWindowPoints(msg->hwnd, v->m_hWnd, &c, 1);
        Band(v, g_pick.start, g_pick.current, true);
        g_pick.current = ToImage(v, c, XF_NEAREST);
        Band(v, g_pick.start, g_pick.current, false);
        ShowBand(v);
      }
      return 2;
    case WM_LBUTTONUP: {
      if (!g_pick.dragging) {
        EndPointPicking();
      } else {
        POINT c = p;
        if (msg->hwnd != v->m_hWnd) ::MapWindowPoints(msg->hwnd, v->m_hWnd, &c, 1);
        PickRelease(v, c);
      }
      if (value) *value = 0;
      return 1;
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      if (msg->hwnd != v->m_hWnd || !IsImageViewWindow(msg->hwnd))
        EndPointPicking();
      else
        PickPoint(p, FALSE);
      if (value) *value = 0;
      return 1;
    default:
      return 2;
  }
}
