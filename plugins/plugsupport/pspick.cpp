// Picking an image window from a tool pane.
#include "pspick.h"

HWND PickImageWindowAt(LVSITE *s, HWND pane, LPARAM lp) {
  POINT p = {short(LOWORD(lp)), short(HIWORD(lp))};
  ClientToScreen(pane, &p);
  HWND w = WindowFromPoint(p);
  if (!w || !LVIsImageWnd(s, w) || IsIconic(w)) return nullptr;
  if (SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)) != HTCLIENT) return nullptr;
  return w;
}

void EndPickStatus(LVSITE *s, HWND pane, int promptSource, int posSource) {
  if (pane && GetCapture() == pane) ReleaseCapture();
  LVDeleteSBMessage(s, promptSource, 0);
  LVDeleteSBMessage(s, posSource, 0);
}
