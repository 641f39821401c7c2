// convtool's panes: the options pane (dithering, palette kind, number of colours, the tool's
// own switch; only the choices that fit the input image's pixel type), the empty pane of the
// tools without options, and the palette editor pane holding the custom palette.
#include <ctlkit.h>
#include <dlgkit.h>
#include <psclamp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "convtool.h"

using plugsupport::Clamped;

namespace convtool {

namespace {

// convtool.cpp reads the same section through a literal "Converter", so a change of this name must
// be made there too.
const char kSection[] = "Converter";

// A string that cannot be loaded becomes an empty text, so callers pass the buffer on without
// testing it.
void Text(UINT id, char *buffer, int size) {
  if (LoadStringA(LvThisModule(), id, buffer, size) <= 0) buffer[0] = 0;
}

// Control ids are written here as in the dialog template; the methods add the pane's shift. Code
// that goes to a control past these methods has to add the shift itself.
struct PaneCtl {
  HWND window;
  int shift;
  HWND Item(int id) const { return GetDlgItem(window, id + shift); }
  void Enable(std::initializer_list<int> ids, bool on) const {
    for (int id : ids) EnableWindow(Item(id), on);
  }
  // Setting the text raises EN_CHANGE but not EN_KILLFOCUS, so ConvertDlgProc does not take this
  // write for a number typed by the user.
  void SetNumber(int v) const { SetDlgItemInt(window, 106 + shift, UINT(v), TRUE); }
  void SetTextId(int id, UINT text) const {
    char b[64];
    Text(text, b, sizeof b);
    SetDlgItemTextA(window, id + shift, b);
  }
  // CB_SETCURSEL sends no CBN_SELCHANGE, so refilling a list from an update does not lead back
  // into the WM_COMMAND handler.
  void Fill(int id, std::initializer_list<UINT> texts, int select) const {
    HWND c = Item(id);
    SendMessageA(c, CB_RESETCONTENT, 0, 0);
    for (UINT t : texts) {
      char b[64];
      Text(t, b, sizeof b);
      SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(b));
    }
    SendMessageA(c, CB_SETCURSEL, WPARAM(select), 0);
  }
  // The 21 strings 526 to 546 stand in the order of the methods 0 to 20, so the item index is the
  // value kept in d->dither. A new string in the middle would shift the stored settings.
  void FillDithering(int dither) const {
    HWND c = Item(104);
    SendMessageA(c, CB_RESETCONTENT, 0, 0);
    for (UINT t = 526; t <= 546; ++t) {
      char b[64];
      Text(t, b, sizeof b);
      SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(b));
    }
    SendMessageA(c, CB_SETCURSEL, WPARAM(dither), 0);
  }
  void Select(int id, int item) const { SendMessageA(Item(id), CB_SETCURSEL, WPARAM(item), 0); }
};

PaneCtl Options(LVSITE *s, ConvertData *d) { return {d->paneWindow, LVGetPaneIDShift(s, d->optionsPane)}; }

// 0 stands for "no input image"; the update functions test for it before they compare pixel types.
int InputType(ConvertData *d) { return d->input ? d->input->GetType() : 0; }

// The tools share one settings section. PaletteType goes out for targets 2 and 4, NumColors and
// CopyAsIs for 4 alone, because the other tools' Init does not load these fields and would
// overwrite the user's values.
void WriteKeys(LVSITE *s, ConvertData *d) {
  LVWriteProfileInt(s, kSection, "Dither", d->dither);
  if (d->target == 2 || d->target == 4) LVWriteProfileInt(s, kSection, "PaletteType", d->paletteType);
  if (d->target == 4) {
    LVWriteProfileInt(s, kSection, "NumColors", d->numColors);
    LVWriteProfileInt(s, kSection, "CopyAsIs", d->copyAsIs);
  }
}

void Update1(const PaneCtl &p, ConvertData *d, int reason, int type) {
  if (type && type != 1) {
    p.Enable({103, 104}, true);
    p.SetNumber(2);
    // With reason 2 the user has just picked from this list; refilling would reset it under that
    // choice.
    if (reason != 2) p.FillDithering(Clamped(d->dither, 0, 20));
  } else {
    p.Fill(104, {640}, 0);
    p.SetTextId(106, 640);
    p.Enable({103, 104}, false);
  }
}

// the dithering choices of a palette kind (standard: none, diffusion, Bayer; else two)
void FillPaletteDithering(const PaneCtl &p, ConvertData *d) {
  // A method that the list does not offer shows as its last item, matching the fallback in
  // PrepareTarget_Pal: dither 7 selects Bayer for the standard palette and diffusion for the other
  // two. d->dither itself is not changed, so the monochrome tool's value survives.
  if (d->paletteType != 1 && d->paletteType != 2)
    p.Fill(104, {526, 527, 528}, d->dither >= 0 && d->dither <= 2 ? d->dither : 2);
  else
    p.Fill(104, {526, 527}, d->dither == 0 || d->dither == 1 ? d->dither : 1);
}

// The number field is locked in every case since the 4-bit target has a fixed size of 16; just the
// palette kind and the dithering can be chosen, and those need an input of more than one bit.
void Update4(const PaneCtl &p, ConvertData *d, int reason, int type) {
  EnableWindow(p.Item(106), FALSE);
  if (!type) {
    p.Select(102, 0);
    p.Fill(104, {640}, 0);
    p.SetTextId(106, 640);
    p.Enable({102, 103, 104}, false);
  } else if (type == 1) {
    // A 1-bit source keeps its own two-entry palette in PrepareTarget_Pal, which then looks at
    // neither the palette kind nor the dithering.
    p.Select(102, 0);
    p.Fill(104, {526}, 0);
    p.SetNumber(2);
    p.Enable({102, 103, 104}, false);
  } else {
    p.Enable({102, 103, 104}, true);
    p.SetNumber(16);
    if (reason != 1) p.Select(102, Clamped(d->paletteType, 0, 2));
    if (reason != 2) FillPaletteDithering(p, d);
  }
}

// The cases go from the most fixed to the freest: no image or 1-bit, a palette copied as it is,
// the standard palette, the custom palette, and the optimized palette, the one case in which the
// number can be typed.
void Update8(const PaneCtl &p, ConvertData *d, int reason, int type) {
  if (!type || type == 1) {
    p.Select(102, 0);
    if (!type) {
      p.Fill(104, {640}, 0);
      p.SetTextId(106, 640);
    } else {
      p.Fill(104, {526}, 0);
      p.SetNumber(2);
    }
    p.Enable({102, 103, 104, 105, 106, 1000}, false);
    return;
  }
  if (type == 2 || type == 8) {
    p.Enable({1000}, true);
    // With this switch on, PrepareTarget_Pal copies the indices and the source's palette, so the
    // pane shows the source's own count, 16 or 256, and locks the choices that would have no
    // effect.
    if (d->copyAsIs) {
      p.Select(102, 0);
      p.Fill(104, {526}, 0);
      p.SetNumber(type == 2 ? 16 : 256);
      p.Enable({102, 103, 104, 105, 106}, false);
      return;
    }
  } else if (type == 4 || type == 16) {
    p.Enable({1000}, false);
  }
  p.Enable({102, 103, 104}, true);
  if (reason != 1) p.Select(102, Clamped(d->paletteType, 0, 2));
  if (d->paletteType != 1 && d->paletteType != 2) {
    p.Enable({105, 106}, false);
    if (reason != 2) FillPaletteDithering(p, d);
    if (reason != 3) p.SetNumber(216);
    return;
  }
  int number;
  if (d->paletteType == 1) {
    p.Enable({105, 106}, true);
    number = d->numColors;
  } else {
    p.Enable({105, 106}, false);
    number = int(d->customSize);
  }
  if (reason != 2) FillPaletteDithering(p, d);
  // The run clamps to the same range, so a custom palette with one entry shows 2 here and is used
  // with 2.
  p.SetNumber(Clamped(number, 2, 256));
}

// Dithering matters to this target only while ditherTo16 is on. Control 106 carries a text here,
// not a number.
void Update24(const PaneCtl &p, ConvertData *d, int reason, int type) {
  if (!type) {
    p.Fill(104, {640}, 0);
    p.Enable({103, 104, 107}, false);
    return;
  }
  p.SetTextId(106, d->ditherTo16 ? 641 : 642);
  p.Enable({107}, true);
  // CheckDlgButton sends no click notification; otherwise the handler of control 107, which flips
  // the flag, would undo the state shown here.
  CheckDlgButton(p.window, 107 + p.shift, d->ditherTo16 ? BST_CHECKED : BST_UNCHECKED);
  if (!d->ditherTo16) {
    p.Fill(104, {640}, 0);
    p.Enable({103, 104}, false);
  } else {
    p.Enable({103, 104}, true);
    if (reason != 2) p.Fill(104, {526, 527, 528}, d->dither >= 0 && d->dither <= 2 ? d->dither : 2);
  }
}

void SetPaneTitle(HWND window, ConvertData *d) {
  // Target 16 has no case below and takes this default title.
  UINT id = 660;
  switch (d->target) {
    case 1: id = 656; break;
    case 2: id = 657; break;
    case 4: id = 658; break;
    case 8: id = 659; break;
    case 32: id = 780; break;
    case 64: id = 781; break;
  }
  char title[64];
  Text(id, title, sizeof title);
  SendMessageA(window, 1255, 1, reinterpret_cast<LPARAM>(title));
}

// WM_HELP on a pane: the help map of its accepted controls through the contents file
void PaneHelp(LVSITE *s, LPARAM lp, int shift, const DWORD (*map)[2], int count) {
  const HELPINFO *hi = reinterpret_cast<const HELPINFO *>(lp);
  if (!hi || hi->iContextType != HELPINFO_WINDOW) return;
  const int id = hi->iCtrlId - shift;
  const int accepted[] = {102, 103, 104, 105, 106, 107, 108, 1000};
  if (std::find(std::begin(accepted), std::end(accepted), id) == std::end(accepted)) return;
  // Room for eight pairs and the zero pair with which WinHelp's id list must end. A help map of
  // more than eight rows needs a larger array.
  DWORD ids[2 * 8 + 2] = {};
  for (int i = 0; i < count; ++i) ids[2 * i] = map[i][0] + DWORD(shift), ids[2 * i + 1] = map[i][1];
  char path[260];
  if (LVGetCntHelpPath(s, path, sizeof path) <= 0 || !path[0]) return;
  WinHelpA(static_cast<HWND>(hi->hItemHandle), path, HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(ids));
}

// Pairs of unshifted control id and help context. The row counts 5 and 7 are written out at the
// PaneHelp calls and must follow a change of these maps.
const DWORD kOptionsHelp[][2] = {{102, 19200}, {106, 19201}, {107, 19202}, {104, 19203}, {1000, 19204}};
const DWORD kPaletteHelp[][2] = {{103, 19205}, {102, 19206}, {104, 19207}, {105, 19208},
                                 {106, 19209}, {107, 19210}, {108, 19211}};

PALEDITINFO g_bindInfo;  // the record handed to the editor (it keeps the address)

// There is one record for the whole module and it points straight at d->custom. Binding one
// instance's palette therefore replaces the one bound before, which is why the pane binds again
// when message 1239 activates it.
void BindPaletteEditor(LVSITE *s, HWND window, ConvertData *d) {
  g_bindInfo = {WORD(std::min<DWORD>(d->customSize, 256)), d->custom, 0, 0};
  LVBindPalEditor(s, window, &g_bindInfo);
}

// For the 4-bit target the three low bits of the index switch red, green and blue: entry 5 (binary
// 101) is red 255 and blue 255. For the 8-bit target it is a 6x6x6 cube in steps of 51 with red
// running fastest: r 1, g 2, b 3 lands in entry 36 * 3 + 6 * 2 + 1 = 121 as 51, 102, 153.
void LoadUniformPalette(ConvertData *d) {
  if (d->target == 2) {
    for (int i = 0; i < 8; ++i) {
      d->custom[i].peRed = (i & 1) ? 255 : 0;
      d->custom[i].peGreen = (i & 2) ? 255 : 0;
      d->custom[i].peBlue = (i & 4) ? 255 : 0;
    }
    d->customSize = 8;
    return;
  }
  for (int b = 0; b < 6; ++b)
    for (int g = 0; g < 6; ++g)
      for (int r = 0; r < 6; ++r) {
        PALETTEENTRY &e = d->custom[36 * b + 6 * g + r];
        e.peRed = BYTE(51 * r), e.peGreen = BYTE(51 * g), e.peBlue = BYTE(51 * b);
      }
  d->customSize = 216;
}

int LoadOptimizedPalette(LVSITE *s, ConvertData *d);

// Results 1 to 5 have a text; 0 and values outside the table stay silent. The text id has to be
// pending before LVPrintError, since ConvertHelp takes the message from there in request 10.
void ReportPaletteFileError(LVSITE *s, ConvertData *d, LVTOOLINSTANCE *t, int result) {
  static const int kTexts[6] = {0, 773, 775, 774, 776, 777};
  if (result <= 0 || result > 5) return;
  SetPending(d, kTexts[result]);
  LVPrintError(s, LVE_TOOL, t);
}

// palettes from outside (files, the clipboard) of any count: at most 256 entries kept
void AfterPaletteChange(LVSITE *s, HWND window, ConvertData *d) {
  // Comes first because the calls below show customSize and bind it to the editor, while d->custom
  // holds 256 entries.
  if (d->customSize > 256) d->customSize = 256;
  UpdatePalettePane(s, window, d);
  UpdateOptionsPane(s, d, 3);
  BindPaletteEditor(s, window, d);
}

}  // namespace

// The reason says what has just changed, so that the control the user is working in is left alone:
// 0 refresh everything, 1 palette kind, 2 dithering, 3 number of colours or custom palette.
// Without an attached pane the call does nothing, so it can be made at any time.
void UpdateOptionsPane(LVSITE *s, ConvertData *d, int reason) {
  if (!d || !d->optionsPane || !d->paneWindow) return;
  const PaneCtl p = Options(s, d);
  const int type = InputType(d);
  switch (d->target) {
    case 1: Update1(p, d, reason, type); break;
    case 2:
      Update4(p, d, reason, type);
      if (d->paletteWindow) UpdatePalettePane(s, d->paletteWindow, d);
      break;
    case 4:
      Update8(p, d, reason, type);
      // The palette pane's buttons depend on the input type and copyAsIs as well.
      // UpdatePalettePane does not call back here, so the two cannot loop.
      if (d->paletteWindow) UpdatePalettePane(s, d->paletteWindow, d);
      break;
    case 16: Update24(p, d, reason, type); break;
  }
}

void UpdatePalettePane(LVSITE *s, HWND window, ConvertData *d) {
  if (!d || !d->palettePane || !window) return;
  const PaneCtl p = {window, LVGetPaneIDShift(s, d->palettePane)};
  const int type = InputType(d);
  bool active = false;
  // Active exactly where PrepareTarget_Pal would not simply keep the source's palette: a 1-bit
  // source keeps it, and so does a 4-bit or 8-bit grey source copied as it is.
  if (d->target == 2) active = type && type != 1;
  else if (d->target == 4) active = type && type != 1 && !((type == 2 || type == 8) && d->copyAsIs);
  const bool loaded = d->customSize > 0;
  EnableWindow(p.Item(101), TRUE);
  char text[64];
  if (!loaded) {
    Text(664, text, sizeof text);
  } else {
    char format[64];
    Text(665, format, sizeof format);
    // The format comes from string resource 665 and receives exactly one int, so an edited or
    // translated string must keep a single integer conversion.
    snprintf(text, sizeof text, format, int(d->customSize));
  }
  SetDlgItemTextA(window, 101 + p.shift, text);
  EnableWindow(p.Item(101), active);
  EnableWindow(p.Item(102), active && loaded);
  // Pasting depends on what the clipboard holds now; WM_DRAWCLIPBOARD runs this function again
  // whenever the contents change.
  EnableWindow(p.Item(103), active && IsClipboardFormatAvailable(CF_PALETTE));
  EnableWindow(p.Item(105), active && loaded);
  p.Enable({104, 106, 107, 108}, active);
}

namespace {

INT_PTR CALLBACK NumColorsDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      SendDlgItemMessageA(dlg, 101, CTLKIT_SETINTRANGE, 2, 256);
      SendDlgItemMessageA(dlg, 101, CTLKIT_SETINTVALUE, 0, 256);
      return 1;
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        BOOL ok = FALSE;
        const UINT v = GetDlgItemInt(dlg, 101, &ok, FALSE);
        // The cap keeps a huge entry from turning negative: 4294967295 would become -1 in a 32-bit
        // INT_PTR and read as Cancel. The range 2 to 256 is applied by the caller.
        EndDialog(dlg, ok ? INT_PTR(std::min<UINT>(v, 0x7FFFFFFF)) : -1);
        return 1;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(dlg, -1);
        return 1;
      }
      return 0;
  }
  return 0;
}

// Returns 0 when the custom palette was replaced, 1 to give up without a message, and otherwise an
// error code for LVPrintError. The custom palette stays untouched unless the result is 0.
int LoadOptimizedPalette(LVSITE *s, ConvertData *d) {
  if (!d->input) {
    SetPending(d, 779);
    return LVE_TOOL;
  }
  int n = 16;
  if (d->target != 2) {
    const INT_PTR r = DialogBoxParamA(LvThisModule(), "NUMOFCOLORS", LVGetActiveOLEFrameWnd(s), NumColorsDlgProc, 0);
    if (r == -1) return 1;
    n = int(Clamped<INT_PTR>(r, 2, 256));
  }
  PaletteRecord *rec = static_cast<PaletteRecord *>(std::calloc(1, sizeof(PaletteRecord)));
  if (!rec) return 1;
  // The null slots say that just the palette is wanted, so no colour lookup is left behind to
  // release.
  if (!BuildOptimizedPalette(d->input, n, rec, nullptr, nullptr)) {
    std::free(rec);
    return d->pendingError ? LVE_TOOL : LVE_MEMORY;
  }
  // The record was zeroed, so when the image yields fewer than n colours the rest of the n entries
  // are black. customSize becomes n, not the record's count.
  std::memcpy(d->custom, rec->entries, size_t(n) * sizeof(PALETTEENTRY));
  d->customSize = DWORD(n);
  std::free(rec);
  return 0;
}

}  // namespace

}  // namespace convtool

using namespace convtool;

extern "C" {

LVEXPORT INT_PTR ConvertDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) {
  ConvertData *d = user ? Data(s, user->tool) : nullptr;
  if (!d) return 0;
  const bool paletted = d->target == 2 || d->target == 4;
  switch (msg) {
    case WM_PANEATTACH: {
      // Pane and window must be stored first: Options takes the id shift from the pane, and
      // UpdateOptionsPane does nothing while either is null.
      d->optionsPane = reinterpret_cast<LVPANEGROUP *>(lp);
      d->paneWindow = window;
      d->toolActive = 1;
      const PaneCtl p = Options(s, d);
      if (paletted) p.Fill(102, {592, 593, 594}, Clamped(d->paletteType, 0, 2));
      if (d->target == 4) CheckDlgButton(window, 1000 + p.shift, d->copyAsIs ? BST_CHECKED : BST_UNCHECKED);
      UpdateOptionsPane(s, d, 0);
      // Three digits allow up to 999; the range is enforced when the field loses the focus.
      SendMessageA(p.Item(106), EM_LIMITTEXT, 3, 0);
      SetPaneTitle(window, d);
      if (paletted && d->paletteType == 2) LVOpenTuner(s, user->tool, 1, 2);
      return 1;
    }
    // Clearing both fields turns later updates, such as the one from ConvertSetParameter, into
    // no-ops.
    case WM_PANEDETACH:
      d->optionsPane = nullptr;
      d->paneWindow = nullptr;
      return 1;
    case 1239:
      d->toolActive = int(wp);
      if (wp) WriteKeys(s, d);
      return 0;
    case WM_HELP:
      if (d->optionsPane) PaneHelp(s, lp, LVGetPaneIDShift(s, d->optionsPane), kOptionsHelp, 5);
      return 0;
    case WM_COMMAND: {
      if (!d->optionsPane) return 0;
      const PaneCtl p = Options(s, d);
      const int id = int(LOWORD(wp)) - p.shift, code = HIWORD(wp);
      if (id == 102 && paletted) {
        if (code == CBN_SELCHANGE) {
          const int v = int(SendMessageA(p.Item(102), CB_GETCURSEL, 0, 0));
          // CB_ERR is -1, so a list without a selection counts as the standard palette.
          d->paletteType = v < 0 || v > 2 ? 0 : v;
          LVWriteProfileInt(s, kSection, "PaletteType", d->paletteType);
          UpdateOptionsPane(s, d, 1);
          if (d->paletteType == 2) LVOpenTuner(s, user->tool, 1, 2);
          else LVCloseTuner(s, user->tool, 1);
        }
        return 1;
      }
      if (id == 104 && d->target != 8) {
        if (code == CBN_SELCHANGE) {
          const int v = int(SendMessageA(p.Item(104), CB_GETCURSEL, 0, 0));
          d->dither = v < 0 || v > 20 ? 0 : v;
          LVWriteProfileInt(s, kSection, "Dither", d->dither);
          UpdateOptionsPane(s, d, 2);
        }
        return 1;
      }
      if (id == 106 && d->target != 8 && d->target != 16) {
        // The number is taken on leaving the field, not on each key; otherwise the "1" of "128"
        // would at once be raised to 2. Empty text parses as 0 and becomes 2, 999 becomes 256, and
        // the update writes the corrected value back.
        if (code == EN_KILLFOCUS) {
          char text[16] = {};
          GetDlgItemTextA(window, 106 + p.shift, text, sizeof text);
          const long v = std::strtol(text, nullptr, 10);
          d->numColors = int(Clamped<long>(v, 2, 256));
          LVWriteProfileInt(s, kSection, "NumColors", d->numColors);
          UpdateOptionsPane(s, d, 3);
        }
        return 1;
      }
      if (id == 107 && d->target == 16) {
        d->ditherTo16 = !d->ditherTo16;
        p.SetTextId(106, d->ditherTo16 ? 641 : 642);
        LVWriteProfileInt(s, kSection, "DitherTo16Bit", d->ditherTo16);
        UpdateOptionsPane(s, d, 0);
        return 1;
      }
      if (id == 1000 && d->target == 4) {
        d->copyAsIs = IsDlgButtonChecked(window, 1000 + p.shift) == BST_CHECKED;
        LVWriteProfileInt(s, kSection, "CopyAsIs", d->copyAsIs);
        UpdateOptionsPane(s, d, 0);
        return 1;
      }
      return 0;
    }
  }
  return 0;
}

LVEXPORT INT_PTR DummyDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM, LPARAM lp) {
  if (msg != WM_PANEATTACH) return 0;
  ConvertData *d = user ? Data(s, user->tool) : nullptr;
  const int shift = lp ? LVGetPaneIDShift(s, reinterpret_cast<LVPANEGROUP *>(lp)) : 0;
  ShowWindow(GetDlgItem(window, 101 + shift), SW_HIDE);
  if (d) SetPaneTitle(window, d);
  return 1;
}

LVEXPORT INT_PTR EditPaletteDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) {
  ConvertData *d = user ? Data(s, user->tool) : nullptr;
  if (!d) return 0;
  switch (msg) {
    case WM_PANEATTACH:
      d->palettePane = reinterpret_cast<LVPANEGROUP *>(lp);
      d->paletteWindow = window;
      // SetClipboardViewer sends WM_DRAWCLIPBOARD to this window before it returns, so the pane
      // and window fields are already set above.
      d->nextViewer = SetClipboardViewer(window);
      UpdatePalettePane(s, window, d);
      BindPaletteEditor(s, window, d);
      return 1;
    case WM_PANEDETACH:
      // The window has to leave the viewer chain while nextViewer is still known; the chain is
      // mended with that handle.
      ChangeClipboardChain(window, d->nextViewer);
      d->nextViewer = nullptr;
      d->palettePane = nullptr;
      d->paletteWindow = nullptr;
      return 1;
    case WM_DRAWCLIPBOARD:
      // Viewers further down the chain hear of the change only if it is passed on.
      if (d->nextViewer) SendMessageA(d->nextViewer, msg, wp, lp);
      UpdatePalettePane(s, window, d);
      return 1;
    case WM_CHANGECBCHAIN:
      // wp is the window leaving the chain and lp the one after it. If our neighbour leaves, we
      // link to its successor; otherwise the message travels on.
      if (reinterpret_cast<HWND>(wp) == d->nextViewer) d->nextViewer = reinterpret_cast<HWND>(lp);
      else if (d->nextViewer) SendMessageA(d->nextViewer, msg, wp, lp);
      return 1;
    case 1239:
      if (wp) {
        BindPaletteEditor(s, window, d);
        LVActivatePalEditor(s);
      }
      return 0;
    case 1496: {
      const PALEDITINFO *info = reinterpret_cast<const PALEDITINFO *>(lp);
      if (!info) return 1;
      // the editor's count is held to the 256 entries of the custom palette
      const DWORD count = std::min<DWORD>(info->count, 256);
      const bool sizeChanged = count != d->customSize;
      d->customSize = count;
      // The changed range uses the same indices on both sides: first 4 and number 2 copies entries
      // 4 and 5. The loop also stops at count, and without entries the message changes just the
      // size.
      if (info->entries)
        for (DWORD i = info->first; i < DWORD(info->first) + info->number && i < count; ++i)
          d->custom[i] = info->entries[i];
      if (sizeChanged) UpdateOptionsPane(s, d, 3);
      UpdatePalettePane(s, window, d);
      return 1;
    }
    // The answer goes through DWLP_MSGRESULT, because a dialog procedure's own return value tells
    // only that the message was handled. An inactive tool answers 0.
    case 1497:
      if (!wp || !d->toolActive) {
        SetWindowLongPtrA(window, DWLP_MSGRESULT, 0);
      } else {
        LVActivatePalEditor(s);
        SetWindowLongPtrA(window, DWLP_MSGRESULT, 1);
      }
      return 1;
    case WM_HELP:
      if (d->palettePane) PaneHelp(s, lp, LVGetPaneIDShift(s, d->palettePane), kPaletteHelp, 7);
      return 0;
    case WM_COMMAND: {
      if (!d->palettePane) return 0;
      const int id = int(LOWORD(wp)) - LVGetPaneIDShift(s, d->palettePane);
      switch (id) {
        case 102: Pal_CopyPalette(window, &d->customSize, d->custom); return 1;
        case 103:
          Pal_PastePalette(window, &d->customSize, d->custom);
          AfterPaletteChange(s, window, d);
          return 1;
        case 104: {
          const int r = Pal_LoadPalette(window, &d->customSize, d->custom);
          // The panes are refreshed and the palette bound again before an error is shown, whatever
          // the load returned.
          AfterPaletteChange(s, window, d);
          ReportPaletteFileError(s, d, user->tool, r);
          return 1;
        }
        case 105: {
          const int r = Pal_SavePalette(window, &d->customSize, d->custom);
          ReportPaletteFileError(s, d, user->tool, r);
          return 1;
        }
        case 106:
          LoadUniformPalette(d);
          AfterPaletteChange(s, window, d);
          return 1;
        case 107: {
          const int r = LoadOptimizedPalette(s, d);
          if (r == 0) AfterPaletteChange(s, window, d);
          else if (r != 1) LVPrintError(s, r, user->tool);
          return 1;
        }
        case 108: LVShowPalEditor(s); return 1;
      }
      return 0;
    }
  }
  return 0;
}

}  // extern "C"
