// The spin side of "ZK_EDTINTUPDN32": its accelerators (1131 sets them: wParam the count,
// lParam the records; 1132 reads them: wParam the room, lParam the records out, answers the
// count) and the notice of a step: WM_NOTIFY with code -722 and the position before the
// step and the step to the parent, after which the edit tells its EN_CHANGE as usual.
#pragma once

#include <windows.h>

#define CTLKIT_INTUPDN_GETACCEL 1132
#define CTLKIT_INTUPDN_SETACCEL 1131
#define CTLKIT_INTUPDN_DELTAPOS (-722)

struct CTLKIT_UDACCEL {
  UINT seconds;    // after this many seconds of holding a key
  UINT increment;  // the step
};

struct CTLKIT_NMUPDOWN {
  NMHDR hdr;  // code CTLKIT_INTUPDN_DELTAPOS
  int pos;    // the value before the step
  int delta;  // the step
};

// The accelerator messages; true when the message was one of them.
bool IntUpDnAccelMessage(HWND w, UINT m, WPARAM wp, LPARAM lp, LRESULT *result);
// The step of an Up (+1) or Down (-1) key: the first accelerator's increment, 1 without one.
int IntUpDnStep(HWND w, int direction);
// Tells the parent of a step from `pos` by `delta`.
void IntUpDnNotifyStep(HWND w, int pos, int delta);
