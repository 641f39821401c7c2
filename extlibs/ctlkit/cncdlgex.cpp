// The dialog window procedure that classes copied from the custom dialog frame pass their
// messages to (ordinal 56): the frame's procedure, with the dialog manager's default.
#include "ctlkit.h"

extern "C" LVEXPORT LRESULT CALLBACK CncDlgExWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return CncDlgWndProc(w, m, wp, lp);
}
