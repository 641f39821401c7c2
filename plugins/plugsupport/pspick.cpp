// Picking an image window from a tool pane.
#include "pspick.h"

#include "psstatus.h"

// Returns null unless the point lies in the client area of an image window that is not minimised.
HWND PickImageWindowAt(LVSITE *s, HWND pane, LPARAM lp) {
  // The short casts keep coordinates left of or above the pane negative.
  POINT p = {short(LOWORD(lp)), short(HIWORD(lp))};
  ClientToScreen(pane, &p);
  HWND w = WindowFromPoint(p);
  if (!w || !LVIsImageWnd(s, w) || IsIconic(w)) return nullptr;
  // WM_NCHITTEST takes screen coordinates, so p is passed as it stands.
  if (SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)) != HTCLIENT) return nullptr;
  return w;
}

void EndPickStatus(LVSITE *s, HWND pane, int promptSource, int posSource) {
  // Capture held by another window is left alone.
  if (pane && GetCapture() == pane) ReleaseCapture();
  LVDeleteSBMessage(s, promptSource, 0);
  LVDeleteSBMessage(s, posSource, 0);
}

void ShowPickPosition(LVSITE *s, HWND pane, LPARAM lp, int posSource) {
  HWND w = PickImageWindowAt(s, pane, lp);
  ZkWA2000::WA *wa = w ? LVGetImageWA(s, w, 0) : nullptr;
  if (!wa) {
    LVDeleteSBMessage(s, posSource, 0);
    return;
  }
  const int height = wa->GetH();
  wa->Release();
  POINT p = {short(LOWORD(lp)), short(HIWORD(lp))};
  ClientToScreen(pane, &p);
  ScreenToClient(w, &p);
  LVClientToWA(s, w, &p, 32);
  // The shown y counts from the opposite edge: with height 100, row 0 shows as 99.
  SetSBPositionMessage(s, posSource, p.x, height - 1 - p.y, 1);
}
