// The spin side of "ZK_EDTINTUPDN32": accelerators and the step notice (ctlintupdn.h).
#include "ctlintupdn.h"

#include <algorithm>
#include <vector>

namespace {

// Stores a list of key accelerators per window under this property name and reports steps to the
// parent. The set message creates the list on first use, IntUpDnStep takes the step size from it,
// and WM_NCDESTROY frees it, so the window's procedure must pass its messages through
// IntUpDnAccelMessage.
const char kAccel[] = "LvIntUpDnAccel";

std::vector<CTLKIT_UDACCEL> *Accel(HWND w) { return static_cast<std::vector<CTLKIT_UDACCEL> *>(GetPropA(w, kAccel)); }

}  // namespace

bool IntUpDnAccelMessage(HWND w, UINT m, WPARAM wp, LPARAM lp, LRESULT *result) {
  switch (m) {
    case CTLKIT_INTUPDN_SETACCEL: {
      auto *a = Accel(w);
      if (!a) {
        a = new std::vector<CTLKIT_UDACCEL>();
        SetPropA(w, kAccel, a);
      }
      const auto *in = reinterpret_cast<const CTLKIT_UDACCEL *>(lp);
      // At most 64 records are kept, and a null pointer empties the list.
      const size_t n = in ? std::min<size_t>(wp, 64) : 0;
      a->assign(in, in + n);
      *result = 1;
      return true;
    }
    case CTLKIT_INTUPDN_GETACCEL: {
      auto *a = Accel(w);
      const size_t n = a ? a->size() : 0;
      auto *out = reinterpret_cast<CTLKIT_UDACCEL *>(lp);
      // Copies no more than the caller has room for but answers the full count: with 3 stored and
      // room for 2, two are written and 3 is returned.
      for (size_t i = 0; out && i < n && i < wp; ++i) out[i] = (*a)[i];
      *result = LRESULT(n);
      return true;
    }
    case WM_NCDESTROY:
      delete Accel(w);
      RemovePropA(w, kAccel);
      // Returning false lets the window's procedure go on with its own destruction work.
      return false;
  }
  return false;
}

int IntUpDnStep(HWND w, int direction) {
  auto *a = Accel(w);
  // An increment of 0 counts as 1, so a key press still gives a step.
  const int inc = a && !a->empty() && (*a)[0].increment ? int((*a)[0].increment) : 1;
  return direction * inc;
}

void IntUpDnNotifyStep(HWND w, int pos, int delta) {
  CTLKIT_NMUPDOWN n = {};
  n.hdr.hwndFrom = w;
  n.hdr.idFrom = UINT_PTR(GetDlgCtrlID(w));
  n.hdr.code = UINT(CTLKIT_INTUPDN_DELTAPOS);
  n.pos = pos;
  n.delta = delta;
  // The record lives on this stack frame, so the parent must copy what it wants to keep; its
  // answer is ignored.
  SendMessageA(GetParent(w), WM_NOTIFY, WPARAM(n.hdr.idFrom), LPARAM(&n));
}
