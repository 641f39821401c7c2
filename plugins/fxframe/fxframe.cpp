// The shared pieces of the filter modules' frame.
#include "fxframe.h"

#include <cstdlib>
#include <cstring>

namespace fx {

// Gathers what the filter modules repeat: loading texts, reading and writing numbers in edits,
// finding a pane's controls and closing what a run has opened. A pane's control has its template
// id plus the pane's shift, so PaneItem adds the shift, CommandId takes it off, and the edit
// helpers expect it added already. The closing helpers take their pointers by reference and clear
// them.
int LoadText(UINT id, char *buffer, int size) {
  if (size <= 0) return 0;
  buffer[0] = 0;
  return LoadStringA(LvThisModule(), id, buffer, size);
}

bool PaneHelp(LVSITE *s, LVPANEGROUP *pane, LPARAM helpInfo, const HelpPair *table, int count) {
  const HELPINFO *hi = reinterpret_cast<const HELPINFO *>(helpInfo);
  if (!hi || hi->iContextType != HELPINFO_WINDOW) return false;
  const int shift = LVGetPaneIDShift(s, pane);
  // the module-wide table of {shifted id, context} pairs ended by {0, 0}
  static thread_local DWORD pairs[2 * 32 + 2];
  bool own = false;
  int n = 0;
  // The array has room for 32 pairs and the closing zeros; a control listed after the 32nd row is
  // not recognised as the pane's own.
  for (int i = 0; i < count && i < 32; ++i) {
    pairs[n++] = DWORD(table[i].id + shift);
    pairs[n++] = table[i].context;
    if (hi->iCtrlId == table[i].id + shift) own = true;
  }
  pairs[n++] = 0;
  pairs[n++] = 0;
  // Tested after the loop because WinHelp wants the whole table, not just the matching pair.
  if (!own) return false;
  char path[260] = {};
  if (LVGetCntHelpPath(s, path, sizeof path))
    WinHelpA(static_cast<HWND>(hi->hItemHandle), path, HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(pairs));
  return true;
}

LVPANEGROUP *AttachedPane(LVSITE *s, HWND window, LVTUNERDATA *user, LPARAM lp) {
  if (lp) return reinterpret_cast<LVPANEGROUP *>(lp);
  // A window without a pane dialog gives no panes to walk, and the result is null.
  LVTOOLWND *w = LVHWNDToPaneDialog(s, window);
  for (LVPANEGROUP *g = w ? LVGetNextPane(s, w, nullptr) : nullptr; g; g = LVGetNextPane(s, w, g))
    if (LVGetPaneData(s, g) == user) return g;
  return nullptr;
}

HWND PaneItem(LVSITE *s, HWND dialog, LVPANEGROUP *pane, int id) {
  return GetDlgItem(dialog, id + LVGetPaneIDShift(s, pane));
}

int CommandId(LVSITE *s, LVPANEGROUP *pane, WPARAM wp) { return int(LOWORD(wp)) - LVGetPaneIDShift(s, pane); }

bool ReadUInt(HWND dialog, int shiftedId, int *value) {
  BOOL ok = FALSE;
  UINT v = GetDlgItemInt(dialog, shiftedId, &ok, FALSE);
  // Text that is no number leaves *value as it was, so the caller keeps its last good one.
  if (!ok) return false;
  *value = int(v);
  return true;
}

bool ReadInt(HWND dialog, int shiftedId, int *value) {
  BOOL ok = FALSE;
  int v = int(GetDlgItemInt(dialog, shiftedId, &ok, TRUE));
  if (!ok) return false;
  *value = v;
  return true;
}

void RewriteUInt(HWND dialog, int shiftedId, int value) {
  SetDlgItemInt(dialog, shiftedId, UINT(value), FALSE);
  HWND edit = GetDlgItem(dialog, shiftedId);
  const int length = edit ? GetWindowTextLengthA(edit) : 0;
  if (edit) SendMessageA(edit, EM_SETSEL, WPARAM(length), LPARAM(length));
}

void EndInserter(LVSITE *s, LVTOOLINSTANCE *t, LVROWINSERTER *&ins) {
  if (ins) LVEndInsertProcessedRow(s, t, ins);
  ins = nullptr;
}

void DeleteAccessor(WAPIX *&px) {
  delete px;
  px = nullptr;
}

void CloseProgress(LVSITE *s, INT_PTR &indicator) {
  if (indicator) LVCloseProgressIndicator(s, indicator);
  indicator = 0;
}

void OpenProgress(LVSITE *s, LVTOOLINSTANCE *t, HMODULE module, int *noProgress, INT_PTR *indicator) {
  *noProgress = 0;
  LVGetParameter(s, t, LVSP_NOPROGRESS, 0, noProgress);
  if (*noProgress) return;
  char text[128] = {};
  LoadStringA(module, 104, text, sizeof text);
  // A zero indicator turns into the no-progress flag, so callers need to test just that one.
  if (!(*indicator = LVOpenProgressIndicator1(s, text))) *noProgress = 1;
}

int OutType(LVSITE *s, LVTOOLINSTANCE *t, int *type) {
  ZkWA2000::WA *wa = nullptr;
  *type = 0;
  // On an error *type is already 0.
  if (int e = LVGetOutWA(s, t, &wa)) return e;
  if (wa) {
    *type = wa->GetType();
    wa->Release();
  }
  return 0;
}

int Rand() { return rand(); }
void SRand(unsigned seed) { srand(seed); }

}  // namespace fx
