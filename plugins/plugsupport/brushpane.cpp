// The brush menu, the brush preview and the brush choice of the artistic-brush panes.
#include "psbrushpane.h"

#include <imgio.h>

#include <algorithm>
#include <cstring>

#include "psreadsink.h"
#include "psworkarea.h"

namespace plugsupport {

// Each id in the range is both the string resource of an item's text and the command the item
// sends, the value ChooseBrush takes. The caller owns the returned menu; null means it could not
// be created.
HMENU CreateBrushMenu(const BrushState *b, HMODULE module, int firstId, int lastId) {
  HMENU menu = CreatePopupMenu();
  if (!menu) return nullptr;
  for (int id = firstId; id <= lastId; ++id) {
    char text[64] = {};
    LoadStringA(module, UINT(id), text, sizeof text);
    AppendMenuA(menu, MF_STRING, UINT_PTR(id), text);
  }
  CheckMenuItem(menu, UINT(b->id), MF_BYCOMMAND | MF_CHECKED);
  return menu;
}

void DrawBrushPreview(HWND control, BrushState *b, int aspect, int cosine, int sine, int edge) {
  RECT rc = {};
  if (!control || !GetClientRect(control, &rc)) return;
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  ZkWA2000::WA *wa = plugsupport::NewWA(8, w, h, nullptr);
  if (!wa) return;
  WAPIX *px = plugsupport::NewWAPIX(wa, 1);
  if (!px) {
    wa->Release();
    return;
  }
  for (int i = 0; i < h; ++i) {
    BYTE *row = plugsupport::GetWAPIXRow(i, px);
    if (!row) continue;
    for (int j = 0; j < w; ++j) {
      // b->value is read afresh for each pixel because FileBrushValue can replace it with
      // EllipticBrushValue in the middle of the preview, when its file does not load.
      BrushValueFn f = b->value ? b->value : EllipticBrushValue;
      row[j] = BYTE(f(j, i, h, aspect, cosine, sine, edge, b) & 0xFF);
    }
  }
  plugsupport::DeleteWAPIX(px);
  SendMessageA(control, 1125, WPARAM(wa), 0);
  // SendMessageA returns after the control has dealt with the message, so this reference covers
  // the whole call.
  wa->Release();
}

void MakeWindowSquare(HWND control) {
  RECT r = {};
  if (!control || !GetWindowRect(control, &r)) return;
  // The side becomes 2a + 1, which is odd, so the square has a centre pixel: a 40 x 31 window
  // gives a = 20 and becomes 41 x 41.
  const int a = std::max(r.right - r.left, r.bottom - r.top) / 2;
  SetWindowPos(control, nullptr, 0, 0, 2 * a + 1, 2 * a + 1, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {

// shift is added to each control id, and an edgeId of 0 means the pane has no edge control. The
// numbers are written even when the controls are being disabled.
void ShowControls(const BrushPaneControls &c, bool enable) {
  if (!c.pane) return;
  EnableWindow(GetDlgItem(c.pane, c.aspectId + c.shift), enable);
  SetDlgItemInt(c.pane, c.aspectId + c.shift, UINT(c.aspect), FALSE);
  if (c.edgeId) {
    EnableWindow(GetDlgItem(c.pane, c.edgeId + c.shift), enable);
    SetDlgItemInt(c.pane, c.edgeId + c.shift, UINT(c.edge), FALSE);
  }
}

void Select(HMENU menu, BrushState *b, int id, BrushValueFn f) {
  // The old mark has to go before b->id is overwritten, as that id tells which item was checked.
  if (menu) CheckMenuItem(menu, UINT(b->id), MF_BYCOMMAND | MF_UNCHECKED);
  b->id = id;
  b->value = f;
  if (menu) CheckMenuItem(menu, UINT(id), MF_BYCOMMAND | MF_CHECKED);
}

}  // namespace

bool ChooseBrush(LVSITE *s, HMENU menu, BrushState *b, const BrushPaneControls &c, int command) {
  if (command <= 0) return false;
  if (command == b->fileId) {
    char path[260] = {};
    CReadFileWA sink;
    // A cancelled or failed read leaves here with b, the menu and the controls unchanged.
    if (!ImExp_SelectFileAndRead(&sink, s ? LVGetActiveOLEFrameWnd(s) : nullptr, path, 0xFFFF, nullptr, nullptr,
                                 0))
      return false;
    ZkWA2000::WA *img = sink.Image();
    if (!img) return false;
    path[sizeof path - 1] = 0;
    std::memcpy(b->filePath, path, sizeof b->filePath);
    b->secondPath[0] = 0;
    ShowControls(c, false);
    FreeBrushImage(b);
    img->AddRef();
    b->fileImage = img;
    b->fileAccess = plugsupport::NewWAPIX(img, 0);
    if (!b->fileAccess) {
      FreeBrushImage(b);
      return false;
    }
    const int type = img->GetType();
    const int n = type == 1 ? 2 : type == 2 ? 16 : type == 4 ? 256 : 0;
    if (n) img->GetPaletteEntries(0, WORD(n), b->filePalette);
    Select(menu, b, command, FileBrushValue);
    return true;
  }
  if (command >= kBrushElliptic && command <= kBrushRectangular) {
    ShowControls(c, true);
    FreeBrushPicture(b);
    // The value function is looked up through a temporary state carrying the new id, since b must
    // keep the old id until Select has unchecked it.
    BrushState probe;
    probe.id = command;
    probe.fileId = b->fileId;
    Select(menu, b, command, BrushValueFor(&probe, c.hard));
    FreeBrushImage(b);
    return true;
  }
  if (BrushPictureName(command) && command != b->fileId) {
    ShowControls(c, false);
    FreeBrushPicture(b);
    Select(menu, b, command, BitmapBrushValue);
    FreeBrushImage(b);
    return true;
  }
  return false;
}

}  // namespace plugsupport
