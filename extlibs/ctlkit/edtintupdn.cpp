// "ZK_EDTINTUPDN32": an edit field for an integer with a range (message 1135: wParam the
// lowest, lParam the highest value; 1127 shows the value lParam); Up and Down step the value within the range. It is
// the platform's edit control otherwise, with the edit's own notifications.
#include "ctlkit.h"
#include "ctlintupdn.h"

#include <cstdio>
#include <cstdlib>

namespace {

WNDPROC g_editProc = nullptr;
const char kLow[] = "LvIntUpDnLow", kHigh[] = "LvIntUpDnHigh", kSet[] = "LvIntUpDnSet";

LRESULT CALLBACK IntUpDnProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (LRESULT r = 0; IntUpDnAccelMessage(w, m, wp, lp, &r)) return r;  // spin accelerators (intupdnspin.cpp)
  switch (m) {
    case CTLKIT_SETINTRANGE:
      SetPropA(w, kLow, reinterpret_cast<HANDLE>(INT_PTR(int(wp))));
      SetPropA(w, kHigh, reinterpret_cast<HANDLE>(INT_PTR(int(lp))));
      SetPropA(w, kSet, reinterpret_cast<HANDLE>(INT_PTR(1)));
      return 0;
    case CTLKIT_SETINTVALUE: {
      char text[16];
      snprintf(text, sizeof text, "%d", int(lp));
      SetWindowTextA(w, text);
      return 0;
    }
    case WM_KEYDOWN:
      if ((wp == VK_UP || wp == VK_DOWN) && GetPropA(w, kSet)) {
        char text[32] = {};
        CallWindowProcA(g_editProc, w, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
        const long before = strtol(text, nullptr, 10);
        const int step = IntUpDnStep(w, wp == VK_UP ? 1 : -1);
        IntUpDnNotifyStep(w, int(before), step);  // the spin's notice to the parent
        long v = before + step;
        long lo = long(INT_PTR(GetPropA(w, kLow))), hi = long(INT_PTR(GetPropA(w, kHigh)));
        if (v < lo) v = lo;
        if (v > hi) v = hi;
        snprintf(text, sizeof text, "%ld", v);
        SetWindowTextA(w, text);
        return 0;
      }
      break;
    case WM_NCDESTROY:
      RemovePropA(w, kLow);
      RemovePropA(w, kHigh);
      RemovePropA(w, kSet);
      break;
  }
  return CallWindowProcA(g_editProc, w, m, wp, lp);
}

struct Registration {
  Registration() {
    WNDCLASSA wc = {};
    if (!GetClassInfoA(nullptr, "EDIT", &wc)) return;
    g_editProc = wc.lpfnWndProc;
    wc.style |= CS_GLOBALCLASS;
    wc.lpfnWndProc = IntUpDnProc;
    wc.hInstance = LvThisModule();
    wc.lpszClassName = CTLKIT_EDTINTUPDN32;
    RegisterClassA(&wc);
  }
  ~Registration() { UnregisterClassA(CTLKIT_EDTINTUPDN32, LvThisModule()); }
} g_registration;

}  // namespace
