// The custom dialog frame: a dialog window class with the frame helpers the host uses.
#include "ctlkit.h"

#include <cstring>

namespace {

int g_starts = 0;

}  // namespace

extern "C" {

// The frame offers a close box on every captioned popup (the host's tool windows come without
// a system menu in their style).
LRESULT CALLBACK CncDlgWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NCCREATE) {
    LONG st = GetWindowLongA(w, GWL_STYLE);
    if ((st & WS_CAPTION) == WS_CAPTION && !(st & WS_CHILD) && !(st & WS_SYSMENU))
      SetWindowLongA(w, GWL_STYLE, st | WS_SYSMENU);
  }
  return DefDlgProcA(w, m, wp, lp);
}

// Nothing to prepare before the frame is made: the platform draws the dialog frame.
void CncNcInit(HWND) {}

BOOL CtlStart(HINSTANCE) {
  if (g_starts++ > 0) return TRUE;
  WNDCLASSA wc = {};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = CncDlgWndProc;
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.hInstance = LvThisModule();
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = CTLKIT_CNCDLGCLASS;
  if (!RegisterClassA(&wc)) {
    g_starts = 0;
    return FALSE;
  }
  return TRUE;
}

void CtlStop(void) {
  if (g_starts <= 0 || --g_starts > 0) return;
  UnregisterClassA(CTLKIT_CNCDLGCLASS, LvThisModule());
}

int CncGetFrameMetric(int index) {
  switch (index) {
    case 9: return GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CXFRAME);
    case 10: return GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    default: return 0;
  }
}

BOOL CncIsDlgIconic(HWND w) { return IsIconic(w); }

BOOL CncAdjustWindowRect(RECT *r, DWORD style, DWORD exStyle) {
  return r ? AdjustWindowRectEx(r, style, FALSE, exStyle) : FALSE;
}

int CncGetCaptionWidth(HWND w, const char *text) {
  if (!text) return 0;
  HDC dc = GetDC(w);
  if (!dc) return 0;
  SIZE sz = {};
  int n = int(strnlen(text, 80));
  GetTextExtentPoint32A(dc, text, n, &sz);
  ReleaseDC(w, dc);
  return sz.cx + 2 * GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CXFRAME);
}

void CncPaintCaption(HWND w, BOOL active) { SendMessageA(w, WM_NCACTIVATE, active ? TRUE : FALSE, 0); }

BOOL CncSetWindowPos(HWND w, int x, int y, int cx, int cy, UINT flags) {
  return SetWindowPos(w, nullptr, x, y, cx, cy, flags);
}

}  // extern "C"
