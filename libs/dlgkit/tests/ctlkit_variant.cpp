// Test builds of the control library for the dialog library's start-up tests:
// CTLKIT_VARIANT_nostart refuses to start; CTLKIT_VARIANT_noclass starts without
// registering its custom dialog class.
#include <windows.h>

extern "C" {
LVEXPORT BOOL CtlStart(HINSTANCE) {
#ifdef CTLKIT_VARIANT_nostart
  return FALSE;
#else
  return TRUE;
#endif
}
LVEXPORT void CtlStop(void) {}
LVEXPORT LRESULT CALLBACK CncDlgWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefDlgProcA(w, m, wp, lp); }
LVEXPORT void CncNcInit(HWND) {}
LVEXPORT BOOL CncIsDlgIconic(HWND w) { return IsIconic(w); }
}
