// The "Density Options" dialog: the four processing levels of the edge or the density,
// in percent or (for the edge) pixels, modal for the whole application.
#include <cstdio>
#include <cstdlib>

#include "internal.h"

using namespace dlgkit;

namespace {

DensityOptions *g_edited = nullptr;  // one dialog at a time in the process
// Nonzero while Show fills the controls; a Show reached from inside that returns at once.
int g_showing = 0;

// Pixel units win over the area; Validate allows them for the edge only, so the density is edited
// in percent, in its own array.
WORD *ActiveLevels(DensityOptions *o) {
  if (o->units == 1) return o->pixelLevels;
  return o->area ? o->edgeLevels : o->densityLevels;
}

// The order matters: units are brought to 0 or 1 first, then pixels without the edge fall back to
// percent, so units 1 with area 0 becomes units 0. Only the density levels are capped at 100.
bool Validate(DensityOptions *o) {
  bool c = false;
  if (o->units != 0 && o->units != 1) o->units = 0, c = true;
  if (o->units == 1 && o->area == 0) o->units = 0, c = true;
  if (o->level < 0 || o->level > 3) o->level = 0, c = true;
  for (WORD &d : o->densityLevels)
    if (d > 100) d = 100, c = true;
  return c;
}

void Show(HWND w, DensityOptions *o) {
  if (g_showing) return;
  ++g_showing;
  EnableWindow(GetDlgItem(w, 125), o->area != 0);
  CheckRadioButton(w, 121, 122, o->area ? 121 : 122);
  CheckRadioButton(w, 124, 125, o->units == 1 ? 125 : 124);
  static const int kFields[4] = {128, 130, 132, 134};
  WORD *levels = ActiveLevels(o);
  for (int k = 0; k < 4; ++k) SetDlgItemInt(w, kFields[k], levels[k], FALSE);
  SetWindowTextA(w, LoadText(o->area ? 1005 : 1004).c_str());
  --g_showing;
}

// Enables or disables the main window and every window it owns, except the dialog.
void EnableAppWindows(LVSITE *site, HWND dialog, BOOL enable) {
  HWND main = LVGetMainWnd(site);
  if (!main) return;
  struct Walk {
    HWND main, dialog;
    BOOL enable;
  } walk = {main, dialog, enable};
  // The walk record can live on the stack because the enumeration finishes before the call
  // returns.
  EnumThreadWindows(
      GetWindowThreadProcessId(main, nullptr),
      [](HWND h, LPARAM lp) -> BOOL {
        const Walk *wk = reinterpret_cast<const Walk *>(lp);
        if (h != wk->dialog && (h == wk->main || GetWindow(h, GW_OWNER) == wk->main)) EnableWindow(h, wk->enable);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&walk));
}

// Edits go straight into the caller's record; after a change Validate repairs it and Show refills
// the controls from the levels now in use.
INT_PTR CALLBACK DensityProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_INITDIALOG) {
    g_edited = reinterpret_cast<DensityOptions *>(lp);
    Validate(g_edited);
    Show(w, g_edited);
    EnableAppWindows(g_edited->site, w, FALSE);
    return TRUE;
  }
  DensityOptions *o = g_edited;
  if (!o) return FALSE;
  if (m == WM_DLGHELPCONTEXT) {
    SetWindowLongPtrA(w, DWLP_MSGRESULT, 0x20000 + 158);
    return TRUE;
  }
  if (m != WM_COMMAND) return FALSE;
  const int id = LOWORD(wp), code = HIWORD(wp);
  if (id == IDOK || id == IDCANCEL) {
    // The windows are enabled before the dialog closes so that activation has one of them to
    // return to.
    EnableAppWindows(o->site, w, TRUE);
    EndDialog(w, id == IDOK ? 1 : 0);
    g_edited = nullptr;
    return TRUE;
  }
  bool changed = false;
  if (code == BN_CLICKED && id >= 121 && id <= 125) {
    if (id == 121 && o->area != 1) o->area = 1, changed = true;
    if (id == 122 && o->area != 0) o->area = 0, changed = true;
    if (id == 124 && o->units != 0) o->units = 0, changed = true;
    if (id == 125 && o->units != 1) o->units = 1, changed = true;
  } else if (code == EN_KILLFOCUS && (id == 128 || id == 130 || id == 132 || id == 134)) {
    char text[32] = {};
    GetDlgItemTextA(w, id, text, sizeof text);
    const char *p = text;
    while (*p == ' ') ++p;
    char *end = nullptr;
    // The digit test keeps out signs, which strtoul would accept: "-5" or an empty field leaves
    // end null, and the stored level stays.
    unsigned long v = (*p >= '0' && *p <= '9') ? strtoul(p, &end, 10) : 0;
    if (!end || end == p) return TRUE;
    if (v > 0xFFFF) v = 0xFFFF;  // the levels are 16-bit
    // Field ids go up in twos, so 132 gives index 2. A density of 150 is stored, then cut to 100
    // by Validate.
    ActiveLevels(o)[(id - 128) / 2] = WORD(v);
    changed = true;
  }
  if (changed) {
    Validate(o);
    Show(w, o);
  }
  return TRUE;
}

}  // namespace

extern "C" {

// Needed before EditDensityOptions, which finds the owner and the windows to disable through the
// site.
void SetDensityOptionsSite(DensityOptions *record, LVSITE *site) {
  if (record) record->site = site;
}

int EditDensityOptions(DensityOptions *record) {
  if (!record) return 0;
  HWND owner = LVGetActiveOLEFrameWnd(record->site);
  INT_PTR r = DialogBoxParamA(g_resModule, MAKEINTRESOURCEA(158), owner, DensityProc, reinterpret_cast<LPARAM>(record));
  g_edited = nullptr;
  if (r == 1) return 1;
  if (r == 0) return 2;  // Cancel
  return 0;              // the dialog could not be made
}

}  // extern "C"
