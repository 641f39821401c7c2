/*
 * Helpers for on-image editors and their panes: they convert and draw in image or client
 * coordinates, find and update pane controls, and answer help requests. BeginOverlayBrush and
 * EndOverlayBrush are used as a pair around the drawing, with the OverlayBrush carrying the GDI
 * objects between them. Editor objects are stored in a mutex-guarded table and go by number, so
 * that a DWORD can stand for a pointer.
 */
#include "psedit.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// The casts through DWORD keep a negative x from spreading its sign into y's half: (-1, 2) packs
// to 0x00000002FFFFFFFF.
ULONGLONG Pair(int x, int y) { return ULONGLONG(DWORD(x)) | ULONGLONG(DWORD(y)) << 32; }

std::mutex editorObjectsLock;
std::vector<void *> editorObjects;  // index + 1 is the number

}  // namespace

void DrawHandleSquare(HDC dc, int x, int y, HBRUSH brush) {
  // FillRect leaves out the right and bottom edges, so this is 9 x 9 pixels centred on (x, y).
  const RECT r = {x - 4, y - 4, x + 5, y + 5};
  FillRect(dc, &r, brush);
}

// MulDiv rounds to the nearest and does not overflow in between; x = 50 in a width of 200 gives
// 250. The rectangle's own x and y are not subtracted.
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
    // A new origin applies to the next brush selected, so it must be set before SelectObject.
    SetBrushOrgEx(dc, phase, 0, nullptr);
    b.old = SelectObject(dc, b.brush);
  }
  return b;
}

void EndOverlayBrush(HDC dc, OverlayBrush *b) {
  // The old brush goes back first, because a brush still selected into a device context must not
  // be deleted.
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

DWORD RegisterEditorObject(void *object) {
  std::lock_guard<std::mutex> lock(editorObjectsLock);
  // A freed slot is reused before the table grows, so a number may later stand for another object.
  for (size_t i = 0; i < editorObjects.size(); ++i)
    if (!editorObjects[i]) {
      editorObjects[i] = object;
      return DWORD(i + 1);
    }
  editorObjects.push_back(object);
  return DWORD(editorObjects.size());
}

void *EditorObject(DWORD id) {
  std::lock_guard<std::mutex> lock(editorObjectsLock);
  return id >= 1 && id <= editorObjects.size() ? editorObjects[id - 1] : nullptr;
}

void UnregisterEditorObject(DWORD id) {
  std::lock_guard<std::mutex> lock(editorObjectsLock);
  // The slot is emptied, not erased, which would shift the numbers of the objects after it.
  if (id >= 1 && id <= editorObjects.size()) editorObjects[id - 1] = nullptr;
}

RECT EditorClientRect(LVSITE *s, HWND window, const LVRECT &r, int grow) {
  RECT c = {r.x, r.y, r.x + r.width, r.y + r.height};
  LVWAToClientRect(s, window, &c, 64);
  if (c.left > c.right) std::swap(c.left, c.right);
  if (c.top > c.bottom) std::swap(c.top, c.bottom);
  InflateRect(&c, grow, grow);
  return c;
}

int EditorPaneHelp(LVSITE *s, LPARAM helpInfo, int shift, const DWORD *ids) {
  const HELPINFO *hi = reinterpret_cast<const HELPINFO *>(helpInfo);
  if (!hi || hi->iContextType != HELPINFO_WINDOW) return 0;
  // The pane's controls carry shifted ids, while the table of id and topic pairs, ended by a 0,
  // holds the unshifted ones.
  const DWORD id = DWORD(hi->iCtrlId - shift);
  bool ours = false;
  for (const DWORD *p = ids; *p; p += 2) ours |= p[0] == id;
  if (!ours) return 0;
  char path[260] = "";
  if (LVGetCntHelpPath(s, path, sizeof path) > 0 && path[0]) {
    // the table with the pane's shifted control ids
    std::vector<DWORD> shifted;
    for (const DWORD *p = ids; *p; p += 2) shifted.insert(shifted.end(), {p[0] + DWORD(shift), p[1]});
    shifted.insert(shifted.end(), {0, 0});
    WinHelpA(static_cast<HWND>(hi->hItemHandle), path, HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(shifted.data()));
  }
  return 1;
}
