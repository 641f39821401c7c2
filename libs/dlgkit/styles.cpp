// The six tool style records: settings keys, defaults and validation; the style exports
// (load, save, open, bind, show, close); the six pages of the "Selection Attributes" window.
#include <win/commctrl.h>
#include <win/comctl/listview.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ctlkit.h"
#include "internal.h"

using namespace dlgkit;

namespace dlgkit {

// This table and the next are indexed by style kind. Each help value is 0x20000 plus the page's
// template number, as 0x2009B for template 155 (0x9B).
const int kPageTemplate[STYLE_KINDS] = {155, 153, 162, 154, 159, 161};
const int kPageHelp[STYLE_KINDS] = {0x2009B, 0x20099, 0x200A2, 0x2009A, 0x2009F, 0x200A1};

namespace {

const int kStdWidths[6] = {1, 3, 5, 7, 9, 11};
const char *const kShapeImages[6] = {"Pen_squ", "Pen_cir", "Pen_air", "Pen_fad", "Pen_thi", "Pen_dry"};
const char *const kWidthImages[6] = {"Pen_w1", "Pen_w3", "Pen_w5", "Pen_w7", "Pen_w9", "Pen_w11"};
const char *const kLineImages[5] = {"Line_Solid", "Line_Dot", "Line_Dash", "Line_Dashdot", "Line_Dashdotdot"};
const char *const kLevelImages[4] = {"Edge_0", "Edge_1", "Edge_2", "Edge_3"};

bool IsStdWidth(int w) {
  for (int s : kStdWidths)
    if (s == w) return true;
  return false;
}

// Index of the standard width nearest to w (ties go to the smaller width).
int NearestStdWidth(int w) {
  // Only a strictly smaller distance replaces best: 4 is one away from both 3 and 5 and gives
  // index 1 (width 3), 50 gives index 5 (width 11).
  int best = 0;
  for (int k = 1; k < 6; ++k)
    if (std::abs(kStdWidths[k] - w) < std::abs(kStdWidths[best] - w)) best = k;
  return best;
}

// Assigns and tells whether the value changed. The validators collect the result with |=, which
// evaluates the call even when a change was already found; || would skip later repairs.
template <class T>
bool Set(T &field, T value) {
  if (field == value) return false;
  field = value;
  return true;
}

// Shared by pen and edge records. Units 1 is allowed only with smooth set, so smooth 0 with units
// 1 ends as units 0 and reports a change. Densities are unsigned, so only the upper bound of 100
// needs a test; the pixel and percent edge levels are not checked here.
bool ValidateLevels(int smooth, int &units, int &level, WORD *density) {
  bool changed = false;
  if (units != 0 && units != 1) changed |= Set(units, 0);
  if (units == 1 && !smooth) changed |= Set(units, 0);
  if (level < 0 || level > 3) changed |= Set(level, 0);
  for (int k = 0; k < 4; ++k)
    if (density[k] > 100) changed |= Set<WORD>(density[k], 100);
  return changed;
}

int ClampInt(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Art text items and styles: item i stands for style (i / 6) + (i mod 6) * 6 and back.
int ArtItemStyle(int i) { return i / 6 + (i % 6) * 6; }

}  // namespace

// Bytes that a caller's record must hold, and the amount the exports copy: a pen record is nine
// ints and twelve 16-bit levels, 36 + 24 = 60. An unknown kind gives 0.
int StyleRecordSize(int kind) {
  static const int kSizes[STYLE_KINDS] = {60, 16, 44, 16, 4, 12};
  return kind >= 0 && kind < STYLE_KINDS ? kSizes[kind] : 0;
}

// Repairs the record in place and returns 1 if a counted field had to change, 0 for a valid record
// or an unknown kind. record must be of the type that belongs to kind.
int ValidateStyle(int kind, void *record) {
  bool c = false;
  switch (kind) {
    case STYLE_PEN: {
      PenStyleData &r = *static_cast<PenStyleData *>(record);
      if (r.customShape) c |= Set(r.customShape, 0), c |= Set(r.stdShape, 0);
      if (r.stdShape < 0 || r.stdShape > 5) c |= Set(r.stdShape, 0);
      // A width of 0 or less becomes the standard 11, so the next test leaves customWidth at 0. A
      // width such as 4 is kept and forces customWidth to 1; a standard width keeps whichever flag
      // it had.
      if (r.width < 1) c |= Set(r.width, 11), c |= Set(r.customWidth, 0);
      if (!IsStdWidth(r.width)) c |= Set(r.customWidth, 1);
      if (r.fading < 0 || r.fading > 100) c |= Set(r.fading, 0);
      if (r.insertLogic < 0 || r.insertLogic > 10) r.insertLogic = 0;  // not counted as a change
      c |= ValidateLevels(r.smoothEdge, r.edgeUnits, r.densityLevel, r.percentDensity);
      break;
    }
    case STYLE_LINE: {
      LineStyleData &r = *static_cast<LineStyleData *>(record);
      if (r.shape < 0 || r.shape > 4) c |= Set(r.shape, 0);
      if (r.width < 1) c |= Set(r.width, 1), c |= Set(r.customWidth, 0);
      // Only shape 0 may be wider than 1: shape 2 with width 7 ends with width 1. The shape is
      // repaired first, so an invalid shape becomes 0 and keeps its width.
      if (r.shape != 0) c |= Set(r.width, 1);
      if (!IsStdWidth(r.width)) c |= Set(r.customWidth, 1);
      break;
    }
    case STYLE_EDGE: {
      EdgeStyleData &r = *static_cast<EdgeStyleData *>(record);
      if (r.insertLogic < 0 || r.insertLogic > 10) r.insertLogic = 0;
      c |= ValidateLevels(r.smoothEdge, r.edgeUnits, r.densityLevel, r.percentDensity);
      break;
    }
    case STYLE_MAGICWAND: {
      MagicWandStyleData &r = *static_cast<MagicWandStyleData *>(record);
      c |= Set(r.tolerance, ClampInt(r.tolerance, 0, 100));
      if (r.colorModel != 0 && r.colorModel != 1) c |= Set(r.colorModel, 0);
      break;
    }
    case STYLE_ARTTEXT: {
      ArtTextStyleData &r = *static_cast<ArtTextStyleData *>(record);
      c |= Set(r.style, ClampInt(r.style, 0, 35));  // 36 styles
      break;
    }
    case STYLE_SMARTSEL: {
      SmartSelStyleData &r = *static_cast<SmartSelStyleData *>(record);
      c |= Set(r.radius, ClampInt(r.radius, 2, 20));
      c |= Set(r.contrast, ClampInt(r.contrast, 1, 100));
      c |= Set(r.segment, ClampInt(r.segment, 1, 20));
      break;
    }
    default:
      return 0;
  }
  return c ? 1 : 0;
}

namespace {

// One settings key: its name (with %d for the four levels), the field and its default(s).
struct Key {
  // A null name ends a table. A name with %d is used as a format string by ReadKeys and WriteKeys.
  const char *name;
  int offset;
  int words;  // 0: one int; 4: four 16-bit levels
  int def[4];
};

#define KI(T, f, name, d) {name, int(offsetof(T, f)), 0, {d}}
#define KW(T, f, name, a, b, c, e) {name, int(offsetof(T, f)), 4, {a, b, c, e}}

// The spelling of the names is part of the saved settings: a changed name would no longer find the
// value stored under the old one, and the default would be loaded instead.
const Key kPenKeys[] = {
    KI(PenStyleData, customShape, "PenIsCustomShape", 0), KI(PenStyleData, stdShape, "PenStdShape", 0),
    KI(PenStyleData, customWidth, "PenIsCustomWidth", 0), KI(PenStyleData, width, "PenWidth", 11),
    KI(PenStyleData, fading, "PenFading", 0),             KI(PenStyleData, insertLogic, "InserlLogic", 0),
    KI(PenStyleData, smoothEdge, "DefUseSmoothEdge", 1),  KI(PenStyleData, edgeUnits, "DefEdgeUnits", 0),
    KI(PenStyleData, densityLevel, "DefDensityValue", 0),
    KW(PenStyleData, pixelEdge, "PenPixelEdge%d", 0, 10, 20, 40),
    KW(PenStyleData, percentEdge, "PenPercentEdge%d", 0, 50, 100, 300),
    KW(PenStyleData, percentDensity, "PenPercentDensity%d", 0, 50, 75, 90),
    {nullptr, 0, 0, {0}}};
const Key kLineKeys[] = {KI(LineStyleData, shape, "LineShape", 0), KI(LineStyleData, hvOnly, "LineHV", 0),
                         KI(LineStyleData, customWidth, "LineIsCustomWidth", 0),
                         KI(LineStyleData, width, "LineWidth", 1), {nullptr, 0, 0, {0}}};
// Four of these names, from InserlLogic to DefDensityValue, also stand in kPenKeys. The manager
// saves all kinds to one section, so of the two records the one saved last decides what both load
// next time; kOrder puts edge before pen.
const Key kEdgeKeys[] = {KI(EdgeStyleData, random, "EdgeRandom", 0),
                         KI(EdgeStyleData, insertLogic, "InserlLogic", 0),
                         KI(EdgeStyleData, smoothEdge, "DefUseSmoothEdge", 1),
                         KI(EdgeStyleData, edgeUnits, "DefEdgeUnits", 0),
                         KI(EdgeStyleData, densityLevel, "DefDensityValue", 0),
                         KW(EdgeStyleData, pixelEdge, "EdgePixelEdge%d", 0, 10, 20, 40),
                         KW(EdgeStyleData, percentEdge, "EdgePercentEdge%d", 0, 5, 20, 35),
                         KW(EdgeStyleData, percentDensity, "EdgePercentDensity%d", 0, 30, 55, 80),
                         {nullptr, 0, 0, {0}}};
const Key kWandKeys[] = {KI(MagicWandStyleData, unifold, "MagicUnifold", 1),
                         KI(MagicWandStyleData, tolerance, "MagicTolerance", 35),
                         KI(MagicWandStyleData, colorModel, "MagicColorModel", 1),
                         KI(MagicWandStyleData, components, "MagicComponents", 65535), {nullptr, 0, 0, {0}}};
const Key kArtKeys[] = {KI(ArtTextStyleData, style, "ArtTextStyle", 0), {nullptr, 0, 0, {0}}};
const Key kSmartKeys[] = {KI(SmartSelStyleData, radius, "SmartWidth", 5),
                          KI(SmartSelStyleData, contrast, "SmartContrast", 34),
                          KI(SmartSelStyleData, segment, "SmartFreg", 10), {nullptr, 0, 0, {0}}};
const Key *const kKeys[STYLE_KINDS] = {kPenKeys, kLineKeys, kEdgeKeys, kWandKeys, kArtKeys, kSmartKeys};

// Copies each key into the record by offset, without validation; LoadStyleData does that
// afterwards. rec must be large enough for the kind's record.
void ReadKeys(LVSITE *site, int kind, BYTE *rec, const char *section) {
  for (const Key *k = kKeys[kind]; k->name; ++k) {
    if (!k->words) {
      int v = LVGetProfileInt(site, section, k->name, k->def[0]);
      memcpy(rec + k->offset, &v, 4);
      continue;
    }
    for (int i = 0; i < 4; ++i) {
      char key[40];
      snprintf(key, sizeof key, k->name, i);
      WORD v = WORD(LVGetProfileInt(site, section, key, k->def[i]));
      memcpy(rec + k->offset + 2 * i, &v, 2);
    }
  }
}

void WriteKeys(LVSITE *site, int kind, const BYTE *rec, const char *section) {
  for (const Key *k = kKeys[kind]; k->name; ++k) {
    if (!k->words) {
      int v;
      memcpy(&v, rec + k->offset, 4);
      LVWriteProfileInt(site, section, k->name, v);
      continue;
    }
    for (int i = 0; i < 4; ++i) {
      char key[40];
      snprintf(key, sizeof key, k->name, i);
      WORD v;
      memcpy(&v, rec + k->offset + 2 * i, 2);
      LVWriteProfileInt(site, section, key, v);
    }
  }
}

bool ValidKind(int kind) { return kind >= 0 && kind < STYLE_KINDS; }

}  // namespace

// Tells the kind's master about the new record. The message is sent, not posted, because it
// carries a pointer to the slot's live record; the master hears nothing while no page exists.
void NotifyStyleChange(CDlgData *p, int kind) {
  StyleSlot &s = p->slots[kind];
  if (s.page && IsWindow(s.master))
    SendMessageA(s.master, WM_STYLE_CHANGED, WPARAM(kind), reinterpret_cast<LPARAM>(s.record));
  // An edge change also goes to the active image, with or without a page or master; this message
  // carries no pointer and can be posted.
  if (kind == STYLE_EDGE)
    if (HWND image = LVGetActiveImageWnd(p->site)) PostMessageA(image, WM_VIEW_SMOOTHEDGE, 0, 0);
}

}  // namespace dlgkit

// ---------------------------------------------------------------------------------------
// Exports

extern "C" {

// Returns 1 when a stored value had to be repaired, 0 when none was or when an argument is missing
// or invalid.
int LoadStyleData(CDlgData *p, int kind, void *record, const char *section) {
  if (!p || !record || !ValidKind(kind) || !section) return 0;
  // Values are read and validated here first, so the caller's record is written once and only with
  // as many bytes as its kind needs.
  BYTE rec[STYLE_RECORD_MAX] = {};
  ReadKeys(p->site, kind, rec, section);
  int changed = ValidateStyle(kind, rec);
  memcpy(record, rec, size_t(StyleRecordSize(kind)));
  return changed;
}

int SaveStyleData(CDlgData *p, int kind, void *record, const char *section) {
  if (!p || !record || !ValidKind(kind) || !section) return 0;
  // This may change the caller's record too, which is why the parameter isn't const.
  ValidateStyle(kind, record);
  WriteKeys(p->site, kind, static_cast<const BYTE *>(record), section);
  return 1;
}

// Opens one kind and, through ManagerOpen, the manager as a whole; CloseStyleDlg is the
// counterpart. No window is made until ShowStyleDlg.
int OpenStyleDlg(CDlgData *p, int kind) {
  if (!p || !p->styleManager || !ValidKind(kind)) return 0;
  StyleSlot &s = p->slots[kind];
  if (s.openCount == 0) LoadStyleData(p, kind, s.record, "DefaultStyle");
  ++s.openCount;
  ManagerOpen(p->styleManager);
  return 1;
}

// Makes master the window that receives changes of this kind. The manager must have been opened
// before; otherwise it returns 0 and changes nothing.
int BindStyleDlg(CDlgData *p, int kind, HWND master, const void *record, DWORD) {
  if (!p || !p->styleManager || !ValidKind(kind) || ManagerOpenCount(p->styleManager) == 0) return 0;
  StyleSlot &s = p->slots[kind];
  // The previous master learns from lParam who takes over; DestroyManagerWindow sends the same
  // message with 0. Binding the same window again releases nothing.
  if (IsWindow(s.master) && s.master != master)
    SendMessageA(s.master, WM_STYLE_RELEASE, 0, reinterpret_cast<LPARAM>(master));
  s.master = master;
  // With commonForAll the slot's record stays in force: the caller's record is ignored, and the
  // new master is sent the shared one if a page exists.
  if (s.commonForAll) {
    NotifyStyleChange(p, kind);
    return 1;
  }
  // Otherwise the caller brings its own settings; with a null record the slot keeps what it has.
  // The page, if there is one, then validates the slot's record and shows it.
  if (record) memcpy(s.record, record, size_t(StyleRecordSize(kind)));
  if (s.page) SendMessageA(s.page, WM_STYLE_SETDATA, WPARAM(kind), reinterpret_cast<LPARAM>(s.record));
  return 1;
}

int ShowStyleDlg(CDlgData *p, int kind) {
  if (!p || !p->styleManager || !ValidKind(kind)) return 0;
  return ManagerShow(p->styleManager, kind);
}

void CloseStyleDlg(CDlgData *p, int kind) {
  if (!p || !p->styleManager || !ValidKind(kind)) return;
  if (p->slots[kind].openCount) --p->slots[kind].openCount;
  ManagerClose(p->styleManager);
}

HWND GetStyleMasterWnd(CDlgData *p, int kind) {
  if (!p || !p->styleManager || !ValidKind(kind)) return nullptr;
  return p->slots[kind].master;
}

// Limits the pen page to the first two shapes and disables three controls, or undoes both. It
// works on the controls alone and needs the window to exist, so it has to be called again after a
// new window was made.
int SetStyleOwnerTool(CDlgData *p, int kind, int restricted) {
  if (!p || !p->styleManager || kind != STYLE_PEN || !ManagerHasPages(p->styleManager)) return 0;
  HWND page = p->slots[STYLE_PEN].page;
  if (!page) return 0;
  EnableWindow(GetDlgItem(page, 106), !restricted);
  EnableWindow(GetDlgItem(page, 118), !restricted);
  EnableWindow(GetDlgItem(page, 119), !restricted);
  HWND list = GetDlgItem(page, 104);
  SendMessageA(list, CB_RESETCONTENT, 0, 0);
  const int n = restricted ? 2 : 6;
  for (int k = 0; k < n; ++k) SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kShapeImages[k]));
  SendMessageA(list, CTLKIT_SETIMAGECOUNT, WPARAM(n), 0);
  const PenStyleData *r = reinterpret_cast<const PenStyleData *>(p->slots[STYLE_PEN].record);
  // Refilling the list dropped its selection. A shape outside the shorter list, such as 4 when two
  // entries remain, shows entry 0 while the record keeps its 4.
  SendMessageA(list, CB_SETCURSEL, WPARAM(r->stdShape < n ? r->stdShape : 0), 0);
  return 1;
}

}  // extern "C"

// ---------------------------------------------------------------------------------------
// Pages

namespace {

// Window property that is 1 while code, not the user, sets the controls; Changed then neither
// refreshes nor notifies.
const char kNest[] = "LvStyleNest";
const char kKind[] = "LvStyleKind";
const char kOldLvProc[] = "LvStyleOldProc";

CDlgData *PageData(HWND w) { return reinterpret_cast<CDlgData *>(GetWindowLongPtrA(w, DWLP_USER)); }
// The property holds kind + 1: kind 0 is stored as 1, and a missing property reads as 0 and gives
// -1.
int PageKind(HWND w) { return int(INT_PTR(GetPropA(w, kKind))) - 1; }

void FillImages(HWND list, const char *const *names, int n, LPARAM layout) {
  SendMessageA(list, CB_RESETCONTENT, 0, 0);
  for (int k = 0; k < n; ++k) SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(names[k]));
  SendMessageA(list, CTLKIT_SETIMAGECOUNT, WPARAM(n), layout);
}

void SetInt(HWND w, int id, int v) {
  char b[16];
  snprintf(b, sizeof b, "%d", v);
  SetDlgItemTextA(w, id, b);
}

// The number in an edit; false when it holds none.
bool GetInt(HWND w, int id, long &v) {
  char b[32] = {};
  GetDlgItemTextA(w, id, b, sizeof b);
  // end stays at b when no number was read, so "12x" gives 12 and an empty edit gives false with v
  // set to 0.
  char *end = nullptr;
  v = strtol(b, &end, 10);
  return end != b;
}

void SetText(HWND w, int id, UINT sid) { SetDlgItemTextA(w, id, LoadText(sid).c_str()); }

// Writes the record into the page's controls. Apart from the first fill in InitPage it runs with
// kNest set, since setting controls can send notifications back to the page that must not count as
// changes by the user.
void Refresh(HWND w, int kind, BYTE *rec, CDlgData *p) {
  switch (kind) {
    case STYLE_PEN: {
      PenStyleData &r = *reinterpret_cast<PenStyleData *>(rec);
      SendDlgItemMessageA(w, 104, CB_SETCURSEL, WPARAM(r.stdShape), 0);
      CheckDlgButton(w, 110, r.customWidth ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(w, 109, r.customWidth ? BST_UNCHECKED : BST_CHECKED);
      EnableWindow(GetDlgItem(w, 112), !r.customWidth);
      EnableWindow(GetDlgItem(w, 113), r.customWidth);
      // The list shows the nearest standard width even for a custom one, the edit the exact value:
      // width 20 selects 11 and writes 20.
      SendDlgItemMessageA(w, 112, CB_SETCURSEL, WPARAM(NearestStdWidth(r.width)), 0);
      SetInt(w, 113, r.width);
      // Fading is available for shapes 3 to 5 only; for the others the edit is disabled and keeps
      // its old text.
      if (r.stdShape >= 3) {
        EnableWindow(GetDlgItem(w, 106), TRUE);
        SendDlgItemMessageA(w, 1023, UDM_SETRANGE32, 0, 100);
        SendDlgItemMessageA(w, 1023, UDM_SETPOS32, 0, r.fading);
        SetInt(w, 106, r.fading);
      } else {
        EnableWindow(GetDlgItem(w, 106), FALSE);
      }
      SetText(w, 114, r.smoothEdge ? 1005 : 1004);
      SendDlgItemMessageA(w, 118, CB_SETCURSEL, WPARAM(r.densityLevel), 0);
      SetText(w, 140, r.smoothEdge ? 1007 : 1006);
      break;
    }
    case STYLE_LINE: {
      LineStyleData &r = *reinterpret_cast<LineStyleData *>(rec);
      SendDlgItemMessageA(w, 102, CB_SETCURSEL, WPARAM(r.shape), 0);
      CheckDlgButton(w, 103, r.hvOnly ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(w, 110, r.customWidth ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(w, 109, r.customWidth ? BST_UNCHECKED : BST_CHECKED);
      EnableWindow(GetDlgItem(w, 112), !r.customWidth);
      EnableWindow(GetDlgItem(w, 113), r.customWidth);
      SendDlgItemMessageA(w, 112, CB_SETCURSEL, WPARAM(NearestStdWidth(r.width)), 0);
      SetInt(w, 113, r.width);
      break;
    }
    case STYLE_EDGE: {
      EdgeStyleData &r = *reinterpret_cast<EdgeStyleData *>(rec);
      SetText(w, 101, r.smoothEdge ? 1009 : 1008);
      CheckDlgButton(w, 102, r.random ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(w, 103, r.random ? BST_UNCHECKED : BST_CHECKED);
      SetText(w, 114, r.smoothEdge ? 1005 : 1004);
      SendDlgItemMessageA(w, 118, CB_SETCURSEL, WPARAM(r.densityLevel), 0);
      if (GetDlgItem(w, 140)) SetText(w, 140, r.smoothEdge ? 1007 : 1006);
      break;
    }
    case STYLE_MAGICWAND: {
      MagicWandStyleData &r = *reinterpret_cast<MagicWandStyleData *>(rec);
      CheckDlgButton(w, 101, r.unifold ? BST_CHECKED : BST_UNCHECKED);
      SetScrollPos(GetDlgItem(w, 103), SB_CTL, r.tolerance, TRUE);
      SetInt(w, 104, r.tolerance);
      CheckDlgButton(w, 106, r.colorModel == 0 ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(w, 107, r.colorModel == 1 ? BST_CHECKED : BST_UNCHECKED);
      const bool hsv = r.colorModel == 1;
      static const char *const kLabels[2][3] = {{"R", "G", "B"}, {"H", "S", "V"}};
      for (int k = 0; k < 3; ++k) {
        SetDlgItemTextA(w, 108 + k, kLabels[hsv][k]);
        // Each model has three bits of its own in components: 1, 2, 4 for R, G, B and 8, 16, 32
        // for H, S, V. Switching the model thus brings back its earlier choice.
        int bit = (hsv ? 8 : 1) << k;
        CheckDlgButton(w, 108 + k, (r.components & bit) ? BST_CHECKED : BST_UNCHECKED);
      }
      break;
    }
    case STYLE_SMARTSEL: {
      SmartSelStyleData &r = *reinterpret_cast<SmartSelStyleData *>(rec);
      SetInt(w, 1025, r.radius);
      SetInt(w, 1026, r.segment);
      SetInt(w, 1027, r.contrast);
      break;
    }
    default:
      break;
  }
  (void)p;
}

// After a change the user made: validate, then (unless nested) refresh and notify.
void Changed(HWND w, int kind, CDlgData *p) {
  StyleSlot &s = p->slots[kind];
  ValidateStyle(kind, s.record);
  int nest = int(INT_PTR(GetPropA(w, kNest)));
  if (nest) return;
  SetPropA(w, kNest, reinterpret_cast<HANDLE>(INT_PTR(1)));
  if (kind != STYLE_ARTTEXT) Refresh(w, kind, s.record, p);
  // Cleared before the master is told, so that a change made from its handler is handled in full.
  SetPropA(w, kNest, nullptr);
  NotifyStyleChange(p, kind);
}

// The "M&ore..." button: the density options dialog on a copy of the level settings.
void MoreOptions(HWND w, int kind, CDlgData *p) {
  // The pointers lead into the slot's record of either type, so the code below serves both. kind
  // must be pen or edge; anything but pen is read as an edge record.
  BYTE *rec = p->slots[kind].record;
  int *smooth, *units, *level;
  WORD *pix, *edge, *dens;
  if (kind == STYLE_PEN) {
    PenStyleData &r = *reinterpret_cast<PenStyleData *>(rec);
    smooth = &r.smoothEdge, units = &r.edgeUnits, level = &r.densityLevel;
    pix = r.pixelEdge, edge = r.percentEdge, dens = r.percentDensity;
  } else {
    EdgeStyleData &r = *reinterpret_cast<EdgeStyleData *>(rec);
    smooth = &r.smoothEdge, units = &r.edgeUnits, level = &r.densityLevel;
    pix = r.pixelEdge, edge = r.percentEdge, dens = r.percentDensity;
  }
  DensityOptions o = {};
  o.area = *smooth, o.units = *units, o.level = *level;
  memcpy(o.pixelLevels, pix, 8), memcpy(o.edgeLevels, edge, 8), memcpy(o.densityLevels, dens, 8);
  SetDensityOptionsSite(&o, p->site);
  // Any other result leaves the record untouched, since the dialog worked on o.
  if (EditDensityOptions(&o) != 1) return;
  *smooth = o.area, *units = o.units, *level = o.level;
  memcpy(pix, o.pixelLevels, 8), memcpy(edge, o.edgeLevels, 8), memcpy(dens, o.densityLevels, 8);
  Changed(w, kind, p);
}

// The art text list view paints its items itself.
LRESULT CALLBACK ArtListProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  WNDPROC old = reinterpret_cast<WNDPROC>(GetPropA(w, kOldLvProc));
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT clip;
    GetClipBox(dc, &clip);
    HIMAGELIST il = ListView_GetImageList(w, LVSIL_NORMAL);
    const int n = ListView_GetItemCount(w);
    for (int i = 0; i < n; ++i) {
      RECT r = {};
      // On input left names the part wanted; the call overwrites it with the rectangle.
      r.left = LVIR_ICON;
      if (!SendMessageA(w, LVM_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&r))) continue;
      RECT part;
      if (!IntersectRect(&part, &r, &clip)) continue;
      FillRect(dc, &part, static_cast<HBRUSH>(GetCurrentObject(dc, OBJ_BRUSH)));
      if (il) ImageList_Draw(il, i, dc, r.left, r.top, ILD_NORMAL);
      UINT state = UINT(SendMessageA(w, LVM_GETITEMSTATE, WPARAM(i), LVIS_SELECTED | LVIS_FOCUSED));
      if (state & (LVIS_SELECTED | LVIS_FOCUSED)) {
        RECT img = {r.left, r.top, r.left + 32, r.top + 32};
        InvertRect(dc, &img);
      }
    }
    EndPaint(w, &ps);
    return 0;
  }
  // The last message of the window: the old procedure is put back here, and since old was read at
  // the top it still gets this message below.
  if (m == WM_NCDESTROY) {
    SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    RemovePropA(w, kOldLvProc);
  }
  return old ? CallWindowProcA(old, w, m, wp, lp) : DefWindowProcA(w, m, wp, lp);
}

// Fills the lists and sets ranges once per page. The record's values follow with WM_STYLE_SETDATA,
// except for the art text and STYLE_SMARTSEL pages, which take them here.
void InitPage(HWND w, int kind, CDlgData *p) {
  StyleSlot &s = p->slots[kind];
  switch (kind) {
    case STYLE_PEN:
      FillImages(GetDlgItem(w, 104), kShapeImages, 6, 0);
      FillImages(GetDlgItem(w, 112), kWidthImages, 6, 8);
      FillImages(GetDlgItem(w, 118), kLevelImages, 4, 0);
      break;
    case STYLE_LINE:
      FillImages(GetDlgItem(w, 102), kLineImages, 5, 8);
      FillImages(GetDlgItem(w, 112), kWidthImages, 6, 8);
      break;
    case STYLE_EDGE: {
      FillImages(GetDlgItem(w, 118), kLevelImages, 4, 0);
      typedef int (*IsAaFn)(LVSITE *);
      auto isAa = HostExport<IsAaFn>("LVIsEdgeAntialiasingEnabled");
      // This option is asked from the host and isn't in the record; a host without the export
      // leaves the box clear.
      CheckDlgButton(w, 1029, isAa && isAa(p->site) ? BST_CHECKED : BST_UNCHECKED);
      break;
    }
    case STYLE_MAGICWAND:
      SetScrollRange(GetDlgItem(w, 103), SB_CTL, 0, 100, FALSE);
      break;
    case STYLE_ARTTEXT: {
      HWND lv = GetDlgItem(w, 1024);
      HBITMAP bmp = static_cast<HBITMAP>(LoadImageA(g_resModule, MAKEINTRESOURCEA(160), IMAGE_BITMAP, 0, 0, 0));
      // White in the bitmap becomes transparent. ImageList_AddMasked copies the pixels, so the
      // bitmap can be deleted right after.
      HIMAGELIST il = ImageList_Create(32, 32, ILC_COLOR24 | ILC_MASK, 36, 0);
      if (il && bmp) ImageList_AddMasked(il, bmp, RGB(255, 255, 255));
      if (bmp) DeleteObject(bmp);
      if (il) (void)ListView_SetImageList(lv, il, LVSIL_NORMAL);
      for (int i = 0; i < 36; ++i) {
        LVITEMA it = {};
        it.mask = LVIF_IMAGE;
        it.iItem = i;
        it.iImage = i;
        ListView_InsertItem(lv, &it);
      }
      // The old procedure is stored before the switch, because ArtListProc looks it up for each
      // message it gets.
      SetPropA(lv, kOldLvProc, reinterpret_cast<HANDLE>(GetWindowLongPtrA(lv, GWLP_WNDPROC)));
      SetWindowLongPtrA(lv, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ArtListProc));
      ArtTextStyleData &r = *reinterpret_cast<ArtTextStyleData *>(s.record);
      // The mapping swaps row and column of a 6 by 6 grid and is its own inverse: style 8 is item
      // 1 + 2 * 6 = 13, and item 13 is style 2 + 1 * 6 = 8.
      const int item = ArtItemStyle(ClampInt(r.style, 0, 35));
      // Selecting the item raises LVN_ITEMCHANGED, which ends in Changed; the flag keeps the
      // master from being told.
      SetPropA(w, kNest, reinterpret_cast<HANDLE>(INT_PTR(1)));
      LVITEMA st = {};
      st.stateMask = st.state = LVIS_SELECTED | LVIS_FOCUSED;
      SendMessageA(lv, LVM_SETITEMSTATE, WPARAM(item), reinterpret_cast<LPARAM>(&st));
      SetPropA(w, kNest, nullptr);
      break;
    }
    case STYLE_SMARTSEL:
      SendDlgItemMessageA(w, 1025, CTLKIT_SETINTRANGE, 2, 20);
      SendDlgItemMessageA(w, 1026, CTLKIT_SETINTRANGE, 1, 20);
      SendDlgItemMessageA(w, 1027, CTLKIT_SETINTRANGE, 1, 100);
      ValidateStyle(kind, s.record);
      Refresh(w, kind, s.record, p);
      break;
  }
  if (kind <= STYLE_MAGICWAND) CheckDlgButton(w, 120, s.commonForAll ? BST_CHECKED : BST_UNCHECKED);
}

// Carries one control notification into the slot. Branches that break reach Changed at the end,
// which validates, refreshes and notifies; those that return skip it, for instance when a list has
// no selection or an edit holds no number.
void Command(HWND w, int kind, CDlgData *p, int id, int code) {
  StyleSlot &s = p->slots[kind];
  BYTE *rec = s.record;
  auto sel = [&](int ctl) { return int(SendDlgItemMessageA(w, ctl, CB_GETCURSEL, 0, 0)); };
  if (id == 120 && kind <= STYLE_MAGICWAND) {
    // Takes effect at the next BindStyleDlg; no master is told now.
    s.commonForAll = IsDlgButtonChecked(w, 120) == BST_CHECKED;
    return;
  }
  const bool click = code == BN_CLICKED;
  switch (kind) {
    case STYLE_PEN: {
      PenStyleData &r = *reinterpret_cast<PenStyleData *>(rec);
      long v;
      if (id == 104 && code == 1) {
        int k = sel(104);
        if (k < 0) return;
        r.stdShape = k;
      } else if (id == 106 && code == EN_KILLFOCUS) {
        if (!GetInt(w, 106, v)) return;
        int c = ClampInt(int(ClampInt(int(v < -100000 ? -100000 : v > 100000 ? 100000 : v), -100000, 100000)), 0, 100);
        r.fading = c;
        // A typed 150 is stored as 100, and the edit and the up-down control are corrected to
        // match.
        if (c != v) {
          SetInt(w, 106, c);
          SendDlgItemMessageA(w, 1023, UDM_SETPOS32, 0, c);
        }
      } else if (id == 109 && click) {
        r.customWidth = 0;
        int k = sel(112);
        r.width = kStdWidths[k >= 0 && k < 6 ? k : 0];
      } else if (id == 110 && click) {
        r.customWidth = 1;
      } else if (id == 112 && code == 1) {
        int k = sel(112);
        if (k < 0 || k > 5) return;
        r.width = kStdWidths[k];
      } else if (id == 113 && code == EN_KILLFOCUS) {
        if (!GetInt(w, 113, v)) return;
        // Only the size is limited here; Changed turns a width below 1 into the standard 11, and a
        // width such as 4 sets customWidth to 1.
        r.width = int(v < -100000 ? -100000 : v > 100000 ? 100000 : v);
      } else if (id == 118 && code == 1) {
        int k = sel(118);
        if (k < 0) return;
        r.densityLevel = k;
      } else if (id == 119 && click) {
        // MoreOptions calls Changed itself when the dialog is accepted, so breaking out here would
        // notify twice.
        MoreOptions(w, kind, p);
        return;
      } else {
        return;
      }
      break;
    }
    case STYLE_LINE: {
      LineStyleData &r = *reinterpret_cast<LineStyleData *>(rec);
      long v;
      int width = 0;  // a width the change set, 0 for none
      if (id == 102 && code == 1) {
        int k = sel(102);
        if (k < 0) return;
        r.shape = k;
      } else if (id == 103 && click) {
        r.hvOnly = IsDlgButtonChecked(w, 103) == BST_CHECKED;
      } else if (id == 109 && click) {
        r.customWidth = 0;
        int k = sel(112);
        width = kStdWidths[k >= 0 && k < 6 ? k : 0];
      } else if (id == 110 && click) {
        r.customWidth = 1;
      } else if (id == 112 && code == 1) {
        int k = sel(112);
        if (k < 0 || k > 5) return;
        width = kStdWidths[k];
      } else if (id == 113 && code == EN_KILLFOCUS) {
        if (!GetInt(w, 113, v)) return;
        r.width = v < 1 ? 1 : int(v > 100000 ? 100000 : v);
        // A wider line must have shape 0 before Changed runs; otherwise ValidateStyle would put
        // the width back to 1. Typing 5 with shape 2 gives shape 0 and width 5.
        if (r.width > 1) r.shape = 0;
      } else {
        return;
      }
      if (width) {
        r.width = width;
        if (width > 1) r.shape = 0;
      }
      break;
    }
    case STYLE_EDGE: {
      EdgeStyleData &r = *reinterpret_cast<EdgeStyleData *>(rec);
      if (id == 102 && click) {
        r.random = 1;
      } else if (id == 103 && click) {
        r.random = 0;
      } else if (id == 118 && code == 1) {
        int k = sel(118);
        if (k < 0) return;
        r.densityLevel = k;
      } else if (id == 119 && click) {
        MoreOptions(w, kind, p);
        return;
      } else if (id == 1029 && click) {
        typedef int (*EnableAaFn)(LVSITE *, int);
        // The host is given this setting and the record stays unchanged, but Changed still posts
        // WM_VIEW_SMOOTHEDGE to the active image through NotifyStyleChange.
        if (auto en = HostExport<EnableAaFn>("LVEnableEdgeAntialiasing"))
          en(p->site, IsDlgButtonChecked(w, 1029) == BST_CHECKED);
      } else {
        return;
      }
      break;
    }
    case STYLE_MAGICWAND: {
      MagicWandStyleData &r = *reinterpret_cast<MagicWandStyleData *>(rec);
      if (id == 101 && click) {
        r.unifold = IsDlgButtonChecked(w, 101) == BST_CHECKED;
      } else if ((id == 106 || id == 107) && click) {
        r.colorModel = id == 107;
      } else if (id >= 108 && id <= 110 && click) {
        // Same bits as in Refresh: with model 1, box 109 gives 8 << 1 = 16.
        int bit = (r.colorModel == 1 ? 8 : 1) << (id - 108);
        if (IsDlgButtonChecked(w, id) == BST_CHECKED) r.components |= bit;
        else r.components &= ~bit;
      } else {
        return;
      }
      break;
    }
    case STYLE_SMARTSEL: {
      SmartSelStyleData &r = *reinterpret_cast<SmartSelStyleData *>(rec);
      if (id < 1025 || id > 1027) return;
      int *field = id == 1025 ? &r.radius : id == 1026 ? &r.segment : &r.contrast;
      // While the user types, the number is stored without validation or notice; a radius of 1 on
      // the way to 15 would otherwise be raised to 2 at once. An empty edit counts as 0 until the
      // focus leaves.
      if (code == EN_CHANGE) {
        long v;
        if (!GetInt(w, id, v)) v = 0;
        *field = int(v < -100000 ? -100000 : v > 100000 ? 100000 : v);
      } else if (code == EN_KILLFOCUS) {
        ValidateStyle(kind, rec);
        SetPropA(w, kNest, reinterpret_cast<HANDLE>(INT_PTR(1)));
        Refresh(w, kind, rec, p);
        SetPropA(w, kNest, nullptr);
        NotifyStyleChange(p, kind);
      }
      return;
    }
    default:
      return;
  }
  Changed(w, kind, p);
}

}  // namespace

namespace dlgkit {

// One dialog procedure for the six pages; the kind comes from the page's template.
INT_PTR CALLBACK StylePageProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_INITDIALOG) {
    auto *init = reinterpret_cast<std::pair<CDlgData *, int> *>(lp);
    // The pair belongs to the creator and is gone after the call, so its two values are copied to
    // the window. This comes before InitPage, whose list control sends notifications that need
    // both.
    SetWindowLongPtrA(w, DWLP_USER, reinterpret_cast<LONG_PTR>(init->first));
    SetPropA(w, kKind, reinterpret_cast<HANDLE>(INT_PTR(init->second + 1)));
    InitPage(w, init->second, init->first);
    return TRUE;
  }
  CDlgData *p = PageData(w);
  const int kind = PageKind(w);
  // Holds before WM_INITDIALOG and again after WM_DESTROY has removed the property.
  if (!p || kind < 0) return FALSE;
  StyleSlot &s = p->slots[kind];
  switch (m) {
    case WM_DLGHELPCONTEXT:
      SetWindowLongPtrA(w, DWLP_MSGRESULT, kPageHelp[kind]);
      return TRUE;
    case WM_STYLE_SETDATA:
      if (int(wp) != kind || !lp) return FALSE;
      // The data is repaired where lp points, which may be the slot's own record.
      ValidateStyle(kind, reinterpret_cast<void *>(lp));
      if (kind != STYLE_ARTTEXT) {
        SetPropA(w, kNest, reinterpret_cast<HANDLE>(INT_PTR(1)));
        Refresh(w, kind, reinterpret_cast<BYTE *>(lp), p);
        SetPropA(w, kNest, nullptr);
      }
      return TRUE;
    case WM_HSCROLL:
      if (kind == STYLE_MAGICWAND && reinterpret_cast<HWND>(lp) == GetDlgItem(w, 103)) {
        MagicWandStyleData &r = *reinterpret_cast<MagicWandStyleData *>(s.record);
        // Steps start from the record, not from the scroll bar; page right from 95 gives 105,
        // which the clamp brings to 100.
        int pos = r.tolerance;
        switch (LOWORD(wp)) {
          case SB_LINELEFT: pos -= 1; break;
          case SB_LINERIGHT: pos += 1; break;
          case SB_PAGELEFT: pos -= 10; break;
          case SB_PAGERIGHT: pos += 10; break;
          case SB_THUMBPOSITION:
          case SB_THUMBTRACK: pos = short(HIWORD(wp)); break;
          case SB_LEFT: pos = 0; break;
          case SB_RIGHT: pos = 100; break;
          default: break;
        }
        r.tolerance = ClampInt(pos, 0, 100);
        SetScrollPos(GetDlgItem(w, 103), SB_CTL, r.tolerance, TRUE);
        SetInt(w, 104, r.tolerance);
        NotifyStyleChange(p, kind);
        return TRUE;
      }
      return FALSE;
    case WM_NOTIFY: {
      const NMHDR *h = reinterpret_cast<const NMHDR *>(lp);
      if (kind == STYLE_ARTTEXT && h && h->idFrom == 1024 && h->code == LVN_ITEMCHANGED) {
        const NMLISTVIEW *nm = reinterpret_cast<const NMLISTVIEW *>(lp);
        // Only an item that gains selection or focus counts; the notice for the item that loses it
        // would store the style just left.
        if (nm->iItem >= 0 && (nm->uNewState & (LVIS_SELECTED | LVIS_FOCUSED)) &&
            (nm->uChanged & LVIF_STATE)) {
          ArtTextStyleData &r = *reinterpret_cast<ArtTextStyleData *>(s.record);
          r.style = ArtItemStyle(ClampInt(nm->iItem, 0, 35));
          Changed(w, kind, p);
        }
      }
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDCANCEL) {
        LVWinMenu_DeleteWnd(p->site, w);
        DestroyWindow(w);
        s.page = nullptr;
        if (s.hook) LVRemoveLVHook(p->site, s.hook);
        s.hook = nullptr;
        return TRUE;
      }
      Command(w, kind, p, LOWORD(wp), HIWORD(wp));
      return TRUE;
    case WM_DESTROY:
      if (kind == STYLE_ARTTEXT) {  // the list view leaves its image list to the page
        // The page gets WM_DESTROY before its children are destroyed, so the list is still there.
        // The image list is detached first, so the control no longer refers to it when it is
        // destroyed.
        HWND lv = GetDlgItem(w, 1024);
        HIMAGELIST il = lv ? ListView_GetImageList(lv, LVSIL_NORMAL) : nullptr;
        if (il) {
          (void)ListView_SetImageList(lv, nullptr, LVSIL_NORMAL);
          ImageList_Destroy(il);
        }
      }
      RemovePropA(w, kNest);
      RemovePropA(w, kKind);
      return FALSE;
  }
  return FALSE;
}

}  // namespace dlgkit
