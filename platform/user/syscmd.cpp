// Moving and sizing a window by its caption and borders (SC_MOVE, SC_SIZE) as a modal loop
// on the queued input, and the minimise, maximise and close buttons of the caption.
#include <algorithm>

#include "syscmd.h"

namespace lvu {

namespace {
constexpr int kButton = 16;  // a caption button's width, with 2 pixels between buttons

bool hasMinMax(DWORD style) { return (style & WS_SYSMENU) && (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)); }

void frameButton(HDC dc, const RECT &r) {
  fillSolid(dc, r, sysColor(COLOR_BTNFACE));
  draw3d(dc, r, false);
}
}  // namespace

RECT captionButton(const RECT &cap, int which) {
  int right = cap.right - 2 - which * (kButton + 2);
  return RECT{right - kButton, cap.top + 2, right, cap.bottom - 2};
}

void drawMinMaxButtons(HDC dc, DWORD style, bool zoomed, const RECT &cap) {
  if (!hasMinMax(style)) return;
  COLORREF ink = RGB(0, 0, 0);
  RECT mx = captionButton(cap, 1), mn = captionButton(cap, 2);
  frameButton(dc, mx);
  frameButton(dc, mn);
  COLORREF maxInk = (style & WS_MAXIMIZEBOX) ? ink : sysColor(COLOR_GRAYTEXT);
  COLORREF minInk = (style & WS_MINIMIZEBOX) ? ink : sysColor(COLOR_GRAYTEXT);
  if (zoomed) {
    // restore: two overlapping boxes
    RECT a{mx.left + 6, mx.top + 3, mx.right - 3, mx.bottom - 6}, b{mx.left + 3, mx.top + 6, mx.right - 6, mx.bottom - 3};
    for (RECT r : {a, b}) {
      frameSolid(dc, r, maxInk);
      fillSolid(dc, RECT{r.left, r.top + 1, r.right, r.top + 2}, maxInk);
    }
  } else {
    RECT r{mx.left + 3, mx.top + 3, mx.right - 3, mx.bottom - 3};
    frameSolid(dc, r, maxInk);
    fillSolid(dc, RECT{r.left, r.top + 1, r.right, r.top + 2}, maxInk);
  }
  fillSolid(dc, RECT{mn.left + 4, mn.bottom - 5, mn.right - 5, mn.bottom - 3}, minInk);
}

int captionButtonHit(DWORD style, const RECT &cap, POINT p) {
  if (!(style & WS_SYSMENU)) return 0;
  RECT close = captionButton(cap, 0);
  close.top = cap.top;
  close.bottom = cap.bottom;
  if (p.x >= close.left) return HTCLOSE;
  if (!hasMinMax(style)) return 0;
  RECT mx = captionButton(cap, 1), mn = captionButton(cap, 2);
  if (p.x >= mx.left && p.x < mx.right) return HTMAXBUTTON;
  if (p.x >= mn.left && p.x < mn.right) return HTMINBUTTON;
  return 0;
}

// The command a release over a caption button gives, or 0.
WPARAM captionButtonCommand(HWND h, int hit) {
  DWORD st = (DWORD)GetWindowLongA(h, GWL_STYLE);
  switch (hit) {
    case HTCLOSE: return SC_CLOSE;
    case HTMAXBUTTON: return (st & WS_MAXIMIZEBOX) ? (IsZoomed(h) ? SC_RESTORE : SC_MAXIMIZE) : 0;
    case HTMINBUTTON: return (st & WS_MINIMIZEBOX) ? SC_MINIMIZE : 0;
  }
  return 0;
}

// The sizes a window may be given: by default no smaller than the least window that shows its
// caption and boxes, no larger than the coordinates reach; the window's WM_GETMINMAXINFO may
// change them.
MINMAXINFO trackingLimits(HWND h) {
  MINMAXINFO mmi{};
  mmi.ptMaxSize = {screenCx(), screenCy()};
  mmi.ptMaxTrackSize = {32767, 32767};
  mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMIN), GetSystemMetrics(SM_CYMIN)};
  SendMessageA(h, WM_GETMINMAXINFO, 0, (LPARAM)&mmi);
  return mmi;
}

// SC_MOVE and SC_SIZE: the low four bits say how it started (HTCAPTION for a drag on the
// caption, 1..8 for a border: WMSZ_LEFT .. WMSZ_BOTTOMRIGHT, 0 from the keyboard).
void moveSizeLoop(HWND h, WPARAM cmd, POINT start) {
  if (IsZoomed(h) || IsIconic(h)) return;
  bool moving = (cmd & 0xFFF0) == SC_MOVE;
  int edge = moving ? 0 : (int)(cmd & 0x0F);
  bool byMouse = moving ? (cmd & 0x0F) != 0 : edge != 0;
  if (!moving && !edge) edge = WMSZ_BOTTOMRIGHT;  // from the keyboard the arrows grow the bottom right
  RECT orig;
  GetWindowRect(h, &orig);
  HWND parent = (GetWindowLongA(h, GWL_STYLE) & WS_CHILD) ? GetParent(h) : nullptr;
  const MINMAXINFO mmi = trackingLimits(h);
  SendMessageA(h, WM_ENTERSIZEMOVE, 0, 0);
  SetCapture(h);
  POINT last = start;
  RECT cur = orig;
  POINT keyDelta{0, 0};
  auto apply = [&](POINT pt) {
    int dx = pt.x - start.x, dy = pt.y - start.y;
    RECT r = orig;
    if (moving) {
      OffsetRect(&r, dx, dy);
      SendMessageA(h, WM_MOVING, 0, (LPARAM)&r);
    } else {
      bool l = edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
      bool rt = edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT;
      bool t = edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
      bool b = edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT;
      auto clampLen = [](LONG len, LONG lo, LONG hi) { return std::clamp<LONG>(len, lo, std::max(lo, hi)); };
      if (l) r.left = r.right - clampLen(r.right - (r.left + dx), mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x);
      if (rt) r.right = r.left + clampLen(r.right + dx - r.left, mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x);
      if (t) r.top = r.bottom - clampLen(r.bottom - (r.top + dy), mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y);
      if (b) r.bottom = r.top + clampLen(r.bottom + dy - r.top, mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y);
      SendMessageA(h, WM_SIZING, (WPARAM)edge, (LPARAM)&r);
    }
    if (EqualRect(&r, &cur)) return;
    cur = r;
    RECT local = r;
    if (parent) MapWindowPoints(nullptr, parent, (POINT *)&local, 2);
    SetWindowPos(h, nullptr, local.left, local.top, local.right - local.left, local.bottom - local.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | (moving ? SWP_NOSIZE : 0));
    UpdateWindow(h);
  };
  bool done = false;
  while (!done) {
    MSG m;
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (!LvDisplayRunning()) break;  // headless with no input left: the window stays where it got to
      WaitMessage();
      continue;
    }
    if (m.message == WM_QUIT) {
      PostQuitMessage((int)m.wParam);
      break;
    }
    if (!IsWindow(h)) break;
    if (m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE) {
      last = m.pt;
      apply(last);
    } else if (m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP) {
      if (byMouse) {
        apply(m.pt);  // moves may have been merged into the release
        done = true;
      }
    } else if (m.message == WM_LBUTTONDOWN || m.message == WM_NCLBUTTONDOWN) {
      if (!byMouse) done = true;  // a click ends a keyboard move
    } else if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
      switch (m.wParam) {
        case VK_ESCAPE:
          // back where it was
          if (!EqualRect(&cur, &orig)) {
            RECT local = orig;
            if (parent) MapWindowPoints(nullptr, parent, (POINT *)&local, 2);
            SetWindowPos(h, nullptr, local.left, local.top, local.right - local.left, local.bottom - local.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
          }
          done = true;
          break;
        case VK_RETURN: done = true; break;
        case VK_LEFT: keyDelta.x -= 8; break;
        case VK_RIGHT: keyDelta.x += 8; break;
        case VK_UP: keyDelta.y -= 8; break;
        case VK_DOWN: keyDelta.y += 8; break;
      }
      if (!done && !byMouse) apply(POINT{start.x + keyDelta.x, start.y + keyDelta.y});
    } else if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP || m.message == WM_CHAR ||
               m.message == WM_SYSCHAR) {
      // the keys belong to the loop
    } else {
      DispatchMessageA(&m);
    }
  }
  if (GetCapture() == h) ReleaseCapture();
  if (IsWindow(h)) SendMessageA(h, WM_EXITSIZEMOVE, 0, 0);
}

}  // namespace lvu
