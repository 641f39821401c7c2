// "ZK_EDTUPDN32": an edit of a number with a fixed count of decimals and a range, set up
// and read through ordinals 25, 27 and 28 in units of the last decimal.
#include "ctlcurves.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Builds a decimal number field on top of the system EDIT class, whose window procedure is saved
// here when the class is registered at load. The number is kept only as the edit's text: Show
// formats an integer count of last decimals into it and Read parses, clamps and rounds it back.
// Setup must come first, because it attaches the Range that the other calls and the key handling
// look up; without one the window acts as a plain edit. Up, Down and typed characters tell the
// parent, while values set by the program go through Show alone.
WNDPROC g_editProc = nullptr;

struct Range {
  int decimals = 0, lowest = 0, highest = 0;
};
const char kProp[] = "LvEdtUpDn";

Range *Get(HWND w) { return static_cast<Range *>(GetPropA(w, kProp)); }

int Scale(int decimals) {
  int s = 1;
  for (int i = 0; i < decimals; i++) s *= 10;
  return s;
}

// With 2 decimals, 1250 is shown as "12.50". Calling the saved EDIT procedure directly sets the
// text without passing through Proc.
void Show(HWND w, const Range &r, int value) {
  char text[64];
  int scale = Scale(r.decimals);
  if (r.decimals == 0) std::snprintf(text, sizeof text, "%d", value);
  else std::snprintf(text, sizeof text, "%.*f", r.decimals, double(value) / scale);
  CallWindowProcA(g_editProc, w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

// With 2 decimals, "1.239" becomes 123.9 and is rounded to 124. Empty or non-numeric text counts
// as 0 before clamping. Out-of-range text is read as the nearest limit but stays on screen as
// typed.
int Read(HWND w, const Range &r) {
  char text[64] = "";
  CallWindowProcA(g_editProc, w, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  double v = std::atof(text) * Scale(r.decimals);
  // atof accepts "inf" and "nan"; a NaN would pass through the clamp and has no integer for lround
  // to return.
  if (!std::isfinite(v)) v = r.lowest;
  v = std::clamp(v, double(r.lowest), double(r.highest));
  return int(std::lround(v));
}

void Notify(HWND w) {
  SendMessageA(GetParent(w), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(w), CTLKIT_EDTUPDN_CHANGED),
               reinterpret_cast<LPARAM>(w));
}

LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  Range *r = Get(w);
  switch (m) {
    case WM_KEYDOWN:
      if (r && (wp == VK_UP || wp == VK_DOWN)) {
        // One step is one unit of the last decimal, so 1.50 goes to 1.51. At a limit the value
        // stays, yet the parent is still told.
        int v = std::clamp(Read(w, *r) + (wp == VK_UP ? 1 : -1), r->lowest, r->highest);
        Show(w, *r, v);
        Notify(w);
        return 0;
      }
      break;
    case WM_CHAR: {
      // The edit takes the character first, so a parent that reads the value during the notice
      // gets the new text.
      LRESULT res = CallWindowProcA(g_editProc, w, m, wp, lp);
      if (r) Notify(w);
      return res;
    }
    case WM_NCDESTROY:
      // The Range belongs to the window and ends with it; the message still goes on to the EDIT
      // procedure for its own cleanup.
      delete r;
      RemovePropA(w, kProp);
      break;
  }
  return CallWindowProcA(g_editProc, w, m, wp, lp);
}

struct Registration {
  Registration() {
    WNDCLASSA wc{};
    // Starting from EDIT's own class data keeps the extra window bytes its procedure depends on.
    if (!GetClassInfoA(nullptr, "EDIT", &wc)) return;
    g_editProc = wc.lpfnWndProc;
    wc.style |= CS_GLOBALCLASS;
    wc.lpfnWndProc = Proc;
    wc.hInstance = LvThisModule();
    wc.lpszClassName = CTLKIT_EDTUPDN32;
    RegisterClassA(&wc);
  }
  ~Registration() { UnregisterClassA(CTLKIT_EDTUPDN32, LvThisModule()); }
} g_registration;

}  // namespace

extern "C" {

BOOL EdtUpDnSetup(HWND control, int decimals, int lowest, int highest) {
  // Six decimals give a scale of 1000000, which fits an int, and std::clamp requires lowest not to
  // exceed highest.
  if (!IsWindow(control) || decimals < 0 || decimals > 6 || lowest > highest) return FALSE;
  Range *r = Get(control);
  // A repeated setup reuses the Range and leaves the displayed text alone.
  if (!r) {
    r = new Range;
    SetPropA(control, kProp, r);
  }
  *r = Range{decimals, lowest, highest};
  return TRUE;
}

BOOL EdtUpDnSetValue(HWND control, int value) {
  Range *r = IsWindow(control) ? Get(control) : nullptr;
  if (!r) return FALSE;
  Show(control, *r, std::clamp(value, r->lowest, r->highest));
  return TRUE;
}

// A control without a Range answers 0, the same as a real value of 0.
int EdtUpDnGetValue(HWND control) {
  Range *r = IsWindow(control) ? Get(control) : nullptr;
  return r ? Read(control, *r) : 0;
}

}  // extern "C"
