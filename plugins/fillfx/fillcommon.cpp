// The fills' shared row output and area rectangle.
#include "fillcommon.h"

#include <algorithm>
#include <cstdlib>

namespace fillfx {

// Reads the work area's type and size, then opens the inserter and allocates the row. Errors of
// LVGetOutWA are passed on as they are; the other failures give 114.
int BeginRows(LVSITE *s, LVTOOLINSTANCE *t, RowOut *out) {
  ZkWA2000::WA *wa = nullptr;
  if (int e = LVGetOutWA(s, t, &wa)) return e;
  if (!wa) return 114;
  out->type = wa->GetType();
  out->outW = wa->GetW();
  out->outH = wa->GetH();
  // Only the type and size are needed, so the reference is given back before the steps that can
  // fail.
  wa->Release();
  if (LVGetOutRectE(s, t, &out->rect)) return 114;
  out->inserter = LVInitInsertProcessedRow(s, t, &out->width, 0);
  if (!out->inserter) return 114;
  const int n = std::max(out->width, out->rect.width);
  // Eight bytes a pixel fit the 16-bit formats and more than cover the 4-byte ones. A row of 640
  // takes 641 * 8 = 5128 bytes, zeroed.
  out->buffer = static_cast<BYTE *>(std::calloc(size_t(std::max(n, 1)) + 1, 8));
  if (!out->buffer) {
    LVEndInsertProcessedRow(s, t, out->inserter);
    out->inserter = nullptr;
    return 114;
  }
  return 0;
}

// Clears both pointers, so a repeated call, or one after a failed BeginRows, has nothing left to
// release.
void EndRows(LVSITE *s, LVTOOLINSTANCE *t, RowOut *out) {
  std::free(out->buffer);
  out->buffer = nullptr;
  if (out->inserter) LVEndInsertProcessedRow(s, t, out->inserter);
  out->inserter = nullptr;
}

int InsertRow(LVSITE *s, LVTOOLINSTANCE *t, int y, RowOut *out) {
  return LVInsertProcessedRow(s, t, y, out->buffer, out->inserter);
}

int GetFillAreaRect(LVSITE *s, LVTOOLINSTANCE *t, LVRECT *out) {
  int flags = 0;
  // Parameter 59 is optional: a tool without it gets flags of 0.
  if (LVGetParamDimension(s, t, 59)) {
    if (int e = LVGetParameter(s, t, 59, 0, &flags)) return e;
  }
  FRAGMENT *f = nullptr;
  ZkWA2000::WA *wa = nullptr;
  if (int e = LVGetOutFrg(s, t, &f)) return e;
  if (int e = LVGetOutWA(s, t, &wa)) {
    if (f) DeleteFragment(f);
    return e;
  }
  // From here on each return goes through done, which releases the fragment and the work area.
  auto done = [&](int result) {
    if (f) DeleteFragment(f);
    if (wa) wa->Release();
    return result;
  };
  if (!f || !wa) return done(96);
  void *doc = nullptr;
  if (int e = LVGetParameter(s, t, LVSP_IMAGEOBJ, 0, &doc)) return done(e);
  const bool whole = GetFragmentType(f) == 7 || IsFrgInverted(f);
  LVRECT r = {0, 0, wa->GetW(), wa->GetH()};
  // With bit 0 set, the answer is simply the whole work area.
  if (!(flags & 1)) {
    if (whole && doc) {
      const SIZE size = LVGetDocSize(s, doc);
      RECT layer = {};
      LVGetLayerRect(s, doc, LVGetActiveLayer(s, doc), &layer);
      // The document's rectangle seen from the active layer's corner: a layer at left 30, top 20
      // gives an origin of (-30, -20).
      r = LVRECT{-layer.left, -layer.top, size.cx, size.cy};
    } else if (!whole) {
      LVRECT b = {};
      GetFragmentBoundRect(f, &b);
      int edgeFlags = 0, e = 0;
      if (int err = LVGetParameter(s, t, LVSP_OUTFLAGS, 0, &edgeFlags)) return done(err);
      if (!(edgeFlags & 1)) {
        if (int err = LVGetParameter(s, t, LVSP_SMOOTHEDGE, 0, &e)) return done(err);
        // The soft edge reaches e pixels out on every side, so an e of 3 turns a width of 10 into
        // 16.
        b.x -= e, b.y -= e, b.width += 2 * e, b.height += 2 * e;
      }
      LVRECT u;
      UnionLVRect(&u, &r, &b);
      r = u;
    }
  }
  *out = r;
  return done(0);
}

WaitCursor::WaitCursor(const LVRECT &r) {
  // One side above 20 is enough. The on flag is needed because SetCursor may return null for the
  // old cursor, so old alone can't tell whether to restore.
  if (r.width > 20 || r.height > 20) {
    old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    on = true;
  }
}
WaitCursor::~WaitCursor() {
  if (on) SetCursor(old);
}

int PaneShift(LVSITE *s, LVPANEGROUP *pane) { return pane ? LVGetPaneIDShift(s, pane) : 0; }

void PaneTitle(HWND window, UINT textId) {
  char text[64] = {};
  // A text that can't be loaded leaves the title unchanged.
  if (LoadStringA(LvThisModule(), textId, text, sizeof text)) SetWindowTextA(window, text);
}

INT_PTR PaneHelp(LVSITE *s, LVPANEGROUP *pane, LPARAM helpInfo, const DWORD *pairs) {
  const HELPINFO *info = reinterpret_cast<const HELPINFO *>(helpInfo);
  if (!info || info->iContextType != HELPINFO_WINDOW) return 0;
  const int shift = PaneShift(s, pane);
  DWORD shifted[16] = {};
  bool own = false;
  int n = 0;
  // At most 7 pairs fill 14 of the 16 slots, so the zeros that end the list for WinHelp remain.
  for (; pairs[2 * n] && n < 7; ++n) {
    shifted[2 * n] = pairs[2 * n] + DWORD(shift);
    shifted[2 * n + 1] = pairs[2 * n + 1];
    own = own || int(pairs[2 * n]) + shift == info->iCtrlId;
  }
  if (!own) return 0;
  char path[260] = {};
  // Without a help path nothing opens, but the control still counts as handled.
  if (LVGetCntHelpPath(s, path, sizeof path) && path[0])
    WinHelpA(static_cast<HWND>(info->hItemHandle), path, HELP_WM_HELP, ULONG_PTR(shifted));
  return 1;
}

void FillList(HWND list, UINT first, UINT last, bool images) {
  SendMessageA(list, CB_RESETCONTENT, 0, 0);
  for (UINT id = first; id <= last; ++id) {
    char text[64] = {};
    // A failed load still adds an empty entry, which keeps each index equal to id - first.
    LoadStringA(LvThisModule(), id, text, sizeof text);
    SendMessageA(list, CB_ADDSTRING, images ? WPARAM(LvThisModule()) : 0, LPARAM(text));
  }
}

}  // namespace fillfx
