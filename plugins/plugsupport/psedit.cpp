#include "psedit.h"

namespace {

ULONGLONG Pair(int x, int y) { return ULONGLONG(DWORD(x)) | ULONGLONG(DWORD(y)) << 32; }

}  // namespace

void DrawHandleSquare(HDC dc, int x, int y, HBRUSH brush) {
  const RECT r = {x - 4, y - 4, x + 5, y + 5};
  FillRect(dc, &r, brush);
}

ULONGLONG PixelsToPermille(const LVRECT *r, int x, int y) {
  return Pair(MulDiv(x, 1000, r->width), MulDiv(y, 1000, r->height));
}

ULONGLONG PermilleToPixels(const LVRECT *r, int x, int y) {
  return Pair(MulDiv(x, r->width, 1000), MulDiv(y, r->height, 1000));
}

OverlayBrush BeginOverlayBrush(HDC dc, int phase) {
  // one word a row, the pixels in the low byte: each row the one above turned right by one
  static const WORD kPattern[8] = {0xCC, 0x66, 0x33, 0x99, 0xCC, 0x66, 0x33, 0x99};
  OverlayBrush b = {};
  b.bitmap = CreateBitmap(8, 8, 1, 1, kPattern);
  b.brush = b.bitmap ? CreatePatternBrush(b.bitmap) : nullptr;
  if (b.brush) {
    UnrealizeObject(b.brush);
    SetBrushOrgEx(dc, phase, 0, nullptr);
    b.old = SelectObject(dc, b.brush);
  }
  return b;
}

void EndOverlayBrush(HDC dc, OverlayBrush *b) {
  if (b->old) SelectObject(dc, b->old);
  if (b->brush) DeleteObject(b->brush);
  if (b->bitmap) DeleteObject(b->bitmap);
  *b = {};
}

LVPANEGROUP *FindPaneOfTuner(LVSITE *s, HWND toolWindow, LVTUNERDATA *user) {
  LVTOOLWND *w = LVHWNDToPaneDialog(s, toolWindow);
  for (LVPANEGROUP *p = LVGetNextPane(s, w, nullptr); p; p = LVGetNextPane(s, w, p))
    if (LVGetPaneData(s, p) == user) return p;
  return nullptr;
}

void SetPaneCheck(LVSITE *s, HWND paneWindow, LVPANEGROUP *pane, int id, int on) {
  if (!paneWindow) return;
  const int shift = pane ? LVGetPaneIDShift(s, pane) : 0;
  SendMessageA(GetDlgItem(paneWindow, id + shift), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}
