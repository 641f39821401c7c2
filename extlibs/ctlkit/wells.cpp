// Colour wells of "ZK_CTLS32" (see ctlwell.h). A well keeps its colour in a window property.
#include "ctlwell.h"

namespace {

const char kWell[] = "ZkCtlWellColour";

// the colour with bit 24 set, so that black is told apart from no well
bool WellColour(HWND w, COLORREF *colour) {
  const ULONG_PTR v = ULONG_PTR(GetPropA(w, kWell));
  if (!(v & 0x1000000)) return false;
  *colour = COLORREF(v & 0xFFFFFF);
  return true;
}

void Paint(HWND w, COLORREF colour) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  RECT c;
  GetClientRect(w, &c);
  HBRUSH frame = CreateSolidBrush(IsWindowEnabled(w) ? RGB(0, 0, 0) : RGB(128, 128, 128));
  FrameRect(dc, &c, frame);
  DeleteObject(frame);
  InflateRect(&c, -2, -2);
  HBRUSH fill = CreateSolidBrush(colour);
  FillRect(dc, &c, fill);
  DeleteObject(fill);
  EndPaint(w, &ps);
}

}  // namespace

bool CtlWellMessage(HWND w, UINT m, WPARAM wp, LPARAM lp, LRESULT *result) {
  COLORREF colour = 0;
  if (m == CTLKIT_WELL_SETCOLOUR) {
    SetPropA(w, kWell, HANDLE(ULONG_PTR((COLORREF(lp) & 0xFFFFFF) | 0x1000000)));
    InvalidateRect(w, nullptr, FALSE);
    *result = 1;
    return true;
  }
  if (m == WM_NCDESTROY) {
    RemovePropA(w, kWell);
    return false;
  }
  if (!WellColour(w, &colour)) return false;
  switch (m) {
    case CTLKIT_WELL_GETCOLOUR:
      *result = LRESULT(colour);
      return true;
    case WM_PAINT:
      Paint(w, colour);
      *result = 0;
      return true;
    case WM_GETDLGCODE:  // a button to the dialog keys: Space is its click
      *result = DLGC_BUTTON;
      return true;
    case WM_KEYDOWN:
      if (wp != VK_SPACE) return false;
      SendMessageA(GetParent(w), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(w), BN_CLICKED), reinterpret_cast<LPARAM>(w));
      *result = 0;
      return true;
    case WM_LBUTTONDOWN:
      SetCapture(w);
      *result = 0;
      return true;
    case WM_LBUTTONUP: {
      ReleaseCapture();
      RECT c;
      GetClientRect(w, &c);
      const POINT p = {short(LOWORD(lp)), short(HIWORD(lp))};
      if (PtInRect(&c, p))
        SendMessageA(GetParent(w), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(w), BN_CLICKED), reinterpret_cast<LPARAM>(w));
      *result = 0;
      return true;
    }
  }
  return false;
}
