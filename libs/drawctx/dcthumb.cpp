// "ZK_WATMB": a small control that shows a whole work area fitted into its client area,
// behaves like a push button in a dialog and previews a monitor gamma.
//
// Window words: 8 the work area shown (one reference held), 16 its draw context (owned).
#include "dcinternal.h"

#include <algorithm>

using ZkWA2000::WA;

namespace dc {

namespace {

// Runs a window class whose windows keep their state in extra window words rather than in an
// object. SetWorkArea is the one place that replaces the picture and its draw context, and it also
// empties both words when the window dies. Painting, gamma and palette messages then work through
// the stored context, while a click or the space bar is posted to the parent as WM_COMMAND. The
// class registration is counted, so each successful RegisterThumbClass needs its
// UnregisterThumbClass.
constexpr int kWordWA = 8;
constexpr int kWordDC = 16;
int g_thumbUsers = 0;

WA *WAOf(HWND h) { return (WA *)GetWindowLongPtrA(h, kWordWA); }
ZK_DRAWCONTEXT *DCOf(HWND h) { return (ZK_DRAWCONTEXT *)GetWindowLongPtrA(h, kWordDC); }

void SetWorkArea(HWND h, WA *a) {
  // The new reference is taken before the old one is released, so setting the same work area again
  // cannot destroy it in between.
  if (a) a->AddRef();
  if (WA *old = WAOf(h)) old->Release();
  delete DCOf(h);
  SetWindowLongPtrA(h, kWordDC, 0);
  SetWindowLongPtrA(h, kWordWA, (LONG_PTR)a);
  if (a) {
    ZK_DRAWCONTEXT *d = WACreateDrawContext(a, nullptr);
    SetWindowLongPtrA(h, kWordDC, (LONG_PTR)d);
    if (d) {
      RECT c;
      GetClientRect(h, &c);
      int cw = c.right - c.left, ch = c.bottom - c.top;
      int W = a->GetW(), H = a->GetH();
      RECT r;
      // The full width is tried first, with a 2-pixel margin for the frames. A 100 x 200 picture
      // in a 104 x 104 client gives hh = 200, above 100, so the height rules: ww = 50, l = 27, r =
      // {27, 2, 77, 102}.
      int hh = (int)((int64_t)(cw - 4) * H / W);
      if (hh <= ch - 4) {
        int t = (ch - hh) / 2;
        r = RECT{2, t, cw - 2, ch - t};
      } else {
        int ww = (int)((int64_t)(ch - 4) * W / H);
        int l = (cw - ww) / 2;
        r = RECT{l, 2, cw - l, ch - 2};
      }
      d->SetXF(r, RECT{0, H, W, 0}, 1);
    }
  }
  InvalidateRect(h, nullptr, TRUE);
}

void Frame(HDC hdc, const RECT &c, int inset, int stock) {
  HGDIOBJ old = SelectObject(hdc, GetStockObject(stock));
  MoveToEx(hdc, c.left + inset, c.top + inset, nullptr);
  // A RECT's right and bottom lie one past the last pixel, hence the 1 taken off.
  LineTo(hdc, c.right - 1 - inset, c.top + inset);
  LineTo(hdc, c.right - 1 - inset, c.bottom - 1 - inset);
  LineTo(hdc, c.left + inset, c.bottom - 1 - inset);
  LineTo(hdc, c.left + inset, c.top + inset);
  SelectObject(hdc, old);
}

LRESULT CALLBACK ThumbProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
      SetWindowLongPtrA(h, kWordWA, 0);
      SetWindowLongPtrA(h, kWordDC, 0);
      return 0;
    case WM_DESTROY:
    case WM_ZKWATMB_SETWA:
      SetWorkArea(h, msg == WM_DESTROY ? nullptr : (WA *)wp);
      return 0;
    case WM_ZKWATMB_GETWA: {
      WA *a = WAOf(h);
      // The sender receives a reference of its own and must release it.
      if (a) a->AddRef();
      return (LRESULT)a;
    }
    case WM_ZKWATMB_SETGAMMA:
      if (ZK_DRAWCONTEXT *d = DCOf(h)) {
        d->SetMonitorGamma(LOWORD(wp), LOWORD(lp), HIWORD(lp));
        InvalidateRect(h, nullptr, FALSE);
      }
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      RECT c;
      GetClientRect(h, &c);
      // Only the 2-pixel ring that holds the border and the focus frame is repainted, not the
      // picture.
      HRGN outer = CreateRectRgnIndirect(&c), inner = CreateRectRgn(c.left + 2, c.top + 2, c.right - 2, c.bottom - 2);
      CombineRgn(outer, outer, inner, RGN_DIFF);
      InvalidateRgn(h, outer, TRUE);
      DeleteObject(outer);
      DeleteObject(inner);
      return 0;
    }
    case WM_PAINT: {
      ZK_DRAWCONTEXT *d = DCOf(h);
      HRGN upd = nullptr;
      if (d && WAOf(h)) {
        // The update region must be read before BeginPaint, which validates it; GetUpdateRgn needs
        // an existing region to fill.
        upd = CreateRectRgn(0, 0, 0, 0);
        GetUpdateRgn(h, upd, FALSE);
      }
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(h, &ps);
      if (upd) {
        d->Draw(hdc, upd, h, 1, 0, nullptr);
        DeleteObject(upd);
      }
      RECT c;
      GetClientRect(h, &c);
      if (GetWindowLongA(h, GWL_STYLE) & WS_BORDER) Frame(hdc, c, 0, BLACK_PEN);
      if (GetFocus() == h) Frame(hdc, c, 1, WHITE_PEN);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      RECT c;
      GetClientRect(h, &c);
      FillRect((HDC)wp, &c, (HBRUSH)GetStockObject(LTGRAY_BRUSH));
      return 1;
    }
    case WM_MOUSEACTIVATE:
      SetFocus(h);
      return MA_ACTIVATE;
    case WM_GETDLGCODE:
      return DLGC_BUTTON;
    case WM_CHAR:
      if (wp != ' ') return 0;
      [[fallthrough]];
    case WM_LBUTTONDOWN:
      PostMessageA(GetParent(h), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), 1), (LPARAM)h);
      return 0;
    case WM_PALETTECHANGED:
      // Reacting to a change this window caused itself could go round endlessly.
      if ((HWND)wp != h)
        if (ZK_DRAWCONTEXT *d = DCOf(h)) {
          d->PaletteChanged(h);
          InvalidateRect(h, nullptr, FALSE);
        }
      return 0;
    case WM_QUERYNEWPALETTE:
      return 0;
    case WM_DROPFILES:
      return SendMessageA(GetParent(h), WM_DROPFILES, wp, (LPARAM)h);
  }
  return DefWindowProcA(h, msg, wp, lp);
}

}  // namespace

int RegisterThumbClass() {
  if (g_thumbUsers++ > 0) return 1;
  WNDCLASSA wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS;
  wc.lpfnWndProc = ThumbProc;
  // Two 8-byte words at 8 and 16 end at byte 24.
  wc.cbWndExtra = 24;
  wc.hInstance = ThisModule();
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
  wc.lpszClassName = "ZK_WATMB";
  return RegisterClassA(&wc) ? 1 : 0;
}

void UnregisterThumbClass() {
  if (g_thumbUsers <= 0) return;
  if (--g_thumbUsers == 0) UnregisterClassA("ZK_WATMB", ThisModule());
}

}  // namespace dc
