// "ZK_COLORSAMPLE32": a colour sample. WM_USER with lParam a colour (0x00BBGGRR) shows it;
// the client area is filled with the colour inside a one-pixel dark frame.
#include <windows.h>

namespace {

const char kClass[] = "ZK_COLORSAMPLE32";

LRESULT CALLBACK ColorSampleProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_USER:
      SetWindowLongPtrA(w, 0, LONG_PTR(COLORREF(lp) & 0xFFFFFF));
      InvalidateRect(w, nullptr, FALSE);
      return 1;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      RECT r;
      GetClientRect(w, &r);
      HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
      HBRUSH fill = CreateSolidBrush(COLORREF(GetWindowLongPtrA(w, 0)));
      FillRect(dc, &r, frame);
      InflateRect(&r, -1, -1);
      FillRect(dc, &r, fill);
      DeleteObject(frame);
      DeleteObject(fill);
      EndPaint(w, &ps);
      return 0;
    }
  }
  return DefWindowProcA(w, m, wp, lp);
}

struct Registration {
  Registration() {
    WNDCLASSA wc = {};
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = ColorSampleProc;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hInstance = LvThisModule();
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kClass;
    RegisterClassA(&wc);
  }
  ~Registration() { UnregisterClassA(kClass, LvThisModule()); }
} g_registration;

}  // namespace
