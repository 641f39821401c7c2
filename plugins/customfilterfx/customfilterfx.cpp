// customfilterfx: the custom filter tool module ("&Custom Filter" of ":6\&Enhancement"): a 5 x 5
// grid of integer coefficients over the selection, the sum divided by a norm and offset by a
// shift, channel by channel; eighteen predefined grids and filter files ("FIL") of the folder
// "Filters" chosen through the host's Gadget dialog.
#include <hostsel.h>
#include <win/replacefile.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fxframe.h>

#include "filfile.h"

using ZkWA2000::WA;

namespace {

HINSTANCE g_module = nullptr;
HMODULE Module() { return g_module ? g_module : LvThisModule(); }

// The 25 grid edits take the consecutive ids 1013 to 1037 and kLoad follows directly, so the grid
// cannot grow without renumbering.
enum { kList = 1012, kGrid = 1013, kLoad = 1038, kSave = 1039, kNorm = 1043, kShift = 1044 };

// Holds the kernel, which the host and the pane both write, and the state of a run: five
// accessors, the output row and its inserter. ToolProcessBegin makes the run's parts and EndRun
// releases them.
struct CustomData {
  WA *src;  // -5
  // Stored row by row: row r, column c is coef[r * 5 + c], so the centre is coef[12].
  int32_t coef[25];
  int32_t norm, shift;
  HWND paneWnd;
  LVPANEGROUP *pane;
  LVROWINSERTER *inserter;
  void *row;
  int rowLength;
  LVRECT rect;
  WAPIX **px;  // five accessors
  int type;
};

// raised while the module fills the pane itself (user-interface thread only)
bool g_filling = false;

struct Predefined {
  const char *name;
  int centre[9];
  int norm, shift;
};
// The grids are found by name, so names must differ. A norm equal to the sum of the weights keeps
// the brightness, as in Smooth 1 with 8 * 1 + 2 = 10. Where the weights add up to 0, as in Laplas
// 1, the shift of 128 turns an even area into middle grey.
const Predefined kPredefined[18] = {
    {"No filter", {0, 0, 0, 0, 1, 0, 0, 0, 0}, 1, 0},
    {"Smooth 1", {1, 1, 1, 1, 2, 1, 1, 1, 1}, 10, 0},
    {"Smooth 2", {1, 2, 1, 2, 4, 2, 1, 2, 1}, 16, 0},
    {"Smooth 3", {2, 1, 2, 1, 4, 1, 2, 1, 2}, 16, 0},
    {"Sharp 1", {0, -1, 0, -1, 5, -1, 0, -1, 0}, 1, 0},
    {"Sharp 2", {-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1, 0},
    {"Sharp 3", {1, -2, 1, -2, 5, -2, 1, -2, 1}, 1, 0},
    {"North", {1, 1, 1, 1, -2, 1, -1, -1, -1}, 1, 128},
    {"North-East", {1, 1, 1, -1, -2, 1, -1, -1, 1}, 1, 128},
    {"East", {-1, 1, 1, -1, -2, 1, -1, 1, 1}, 1, 128},
    {"South-East", {-1, -1, 1, -1, -2, 1, 1, 1, 1}, 1, 128},
    {"South", {-1, -1, -1, 1, -2, 1, 1, 1, 1}, 1, 128},
    {"South-West", {1, -1, -1, 1, -2, -1, 1, 1, 1}, 1, 128},
    {"West", {1, 1, -1, 1, -2, -1, 1, 1, -1}, 1, 128},
    {"North-West", {1, 1, 1, 1, -2, -1, 1, -1, -1}, 1, 128},
    {"Laplas 1", {0, -1, 0, -1, 4, -1, 0, -1, 0}, 1, 128},
    {"Laplas 2", {-1, -1, -1, -1, 8, -1, -1, -1, -1}, 1, 128},
    {"Laplas 3", {1, -2, 1, -2, 4, -2, 1, -2, 1}, 1, 128},
};

CustomData &Data(LVSITE *s, LVTOOLINSTANCE *t) { return *static_cast<CustomData *>(LVGetDataAddress(s, t)); }

// Writes the values into the pane's edits (their change handling stores them, clamped).
void Show(LVSITE *s, CustomData &d, const FilterValues &v) {
  // stored as if typed: clamped to -255..255, a norm of 0 taken as 1
  for (int k = 0; k < 25; ++k) d.coef[k] = std::clamp(v.coef[k], -255, 255);
  d.norm = std::clamp(v.norm, -255, 255);
  // The norm is a divisor.
  if (d.norm == 0) d.norm = 1;
  d.shift = std::clamp(v.shift, -255, 255);
  // Without a pane the values are stored all the same; only the display is left out.
  if (!d.pane) return;
  const int shift = LVGetPaneIDShift(s, d.pane);
  // The old state is put back and not simply cleared, because callers may have raised the flag
  // already and still need it after this returns.
  const bool keep = g_filling;
  g_filling = true;
  // Each write makes its edit send EN_CHANGE. With the flag up the handler stores the value again
  // but does not refresh the preview, which would otherwise happen for each of the 27 edits.
  for (int k = 0; k < 25; ++k) SetDlgItemInt(d.paneWnd, kGrid + k + shift, UINT(d.coef[k]), TRUE);
  SetDlgItemInt(d.paneWnd, kNorm + shift, UINT(d.norm), TRUE);
  SetDlgItemInt(d.paneWnd, kShift + shift, UINT(d.shift), TRUE);
  g_filling = keep;
}

FilterValues PredefinedValues(const Predefined &p) {
  FilterValues v = {};
  // Puts the 3 by 3 grid in the middle of the 5 by 5 one: its first weight goes to index 6 and its
  // centre to 12. The outer ring stays 0 from the initialiser.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) v.coef[(r + 1) * 5 + c + 1] = p.centre[r * 3 + c];
  v.norm = p.norm, v.shift = p.shift;
  return v;
}

// The match is exact. An empty or unknown name changes nothing and returns false, which callers
// use to skip the refresh.
bool ApplyPredefined(LVSITE *s, CustomData &d, const char *name) {
  for (const Predefined &p : kPredefined)
    if (strcmp(p.name, name) == 0) {
      Show(s, d, PredefinedValues(p));
      return true;
    }
  return false;
}

// Asks the user for a filter file, to load if mode is nonzero and to save if it is 0. True means
// the dialog was confirmed and path is not empty.
bool GadgetPath(LVSITE *s, CustomData &d, int mode, char path[260]) {
  char caption[64] = {}, folder[64] = {}, ext[16] = {};
  fx::LoadText(mode ? 20003 : 20004, caption, sizeof caption);
  fx::LoadText(20001, folder, sizeof folder);
  fx::LoadText(20002, ext, sizeof ext);
  path[0] = 0;
  return LVOpenGadgetDialog(s, d.paneWnd, caption, mode, folder, ext, path, 260, 0) == 1 && path[0];
}

bool LoadFile(LVSITE *s, CustomData &d) {
  char path[260];
  if (!GadgetPath(s, d, 1, path)) return false;
  HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  unsigned char bytes[kFilterFileSize] = {};
  DWORD got = 0;
  const BOOL ok = ReadFile(f, bytes, sizeof bytes, &got, nullptr);
  CloseHandle(f);
  FilterValues v;
  // The file is parsed in full before anything is shown, so a short or malformed one leaves the
  // present kernel as it was. The parser gets the number of bytes really read.
  if (!ok || !ParseFilterFile(bytes, got, &v)) return false;
  Show(s, d, v);
  return true;
}

void SaveFile(LVSITE *s, CustomData &d) {
  char path[260];
  if (!GadgetPath(s, d, 0, path)) return;
  FilterValues v;
  std::copy_n(d.coef, 25, v.coef);
  v.norm = d.norm, v.shift = d.shift;
  unsigned char bytes[kFilterFileSize];
  FormatFilterFile(v, bytes);
  // the filter file that is there stays until the new one is whole
  LvReplaceFile out;
  HANDLE f = out.Begin(path) ? CreateFileA(out.TempPath(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)
                             : INVALID_HANDLE_VALUE;
  DWORD put = 0;
  // A write can succeed with fewer bytes than asked, so the count is checked too.
  bool ok = f != INVALID_HANDLE_VALUE && WriteFile(f, bytes, sizeof bytes, &put, nullptr) && put == sizeof bytes;
  // CloseHandle stands first so that the file is closed even after a failed write. It has to be
  // closed before Commit, as it was opened without sharing.
  if (f != INVALID_HANDLE_VALUE) ok = CloseHandle(f) && ok;
  ok = ok && out.Commit();
  if (!ok) {
    char caption[64] = {};
    fx::LoadText(20004, caption, sizeof caption);
    char text[400];
    snprintf(text, sizeof text, "Unable to write the filter file '%s'.", path);
    MessageBoxA(d.paneWnd, text, caption, MB_OK | MB_ICONERROR);
  }
}

// A row's pixels of one kind: S the sample type, C the channels.
template <class S, int C>
void Convolve(CustomData &d, const BYTE *const rows[5], const int32_t grid[25]) {
  const int w = d.rect.width;
  const bool deep = sizeof(S) == 2;
  // The host can write the norm straight into the block, past the pane's check, so 0 is taken as 1
  // here as well.
  const int64_t norm = d.norm ? d.norm : 1;
  // The shift is given on the 8-bit scale: 128 becomes 32768 for 16-bit samples.
  const int64_t add = deep ? int64_t(d.shift) * 256 : d.shift;
  const int64_t top = deep ? 65535 : 255;
  for (int x = 0; x < w; ++x) {
    int64_t out[3] = {0, 0, 0};
    for (int ch = 0; ch < C; ++ch) {
      int64_t sum = 0;
      for (int r = 0; r < 5; ++r) {
        // grid row r weights source row y + 2 - r, fetched as rows[4 - r]
        const S *line = reinterpret_cast<const S *>(rows[4 - r]);
        // A source row that could not be fetched adds nothing to the sum.
        if (!line) continue;
        for (int c = 0; c < 5; ++c) {
          const int xx = x + c - 2;
          // Columns outside the rectangle add nothing either, so the read stays within the row;
          // the norm is not adjusted for them.
          if (xx < 0 || xx >= w) continue;
          sum += int64_t(grid[r * 5 + c]) * line[size_t(xx) * C + ch];
        }
      }
      // The division drops the fraction toward zero, then the shift is added and the result held
      // to the sample range. Smooth 1 over an even 100 gives 1000 / 10 + 0 = 100.
      out[ch] = std::clamp<int64_t>(sum / norm + add, 0, top);
    }
    if (C == 1) fx::PutPixel(d.row, x, deep, unsigned(out[0]), unsigned(out[0]), unsigned(out[0]));
    else fx::PutPixel(d.row, x, deep, unsigned(out[2]), unsigned(out[1]), unsigned(out[0]));
  }
}

#define OFF(f) WORD(offsetof(CustomData, f))
const LVPARAMDEF kSrc = {LVSP_SRCWA, 0, LVPT_WA, 1, 0, OFF(src), 0};
// Each coefficient is a host parameter whose id is its index. The 4 is the size of an int32_t, so
// coefficient 12 lies 48 bytes into coef.
#define COEF(k) const LVPARAMDEF kC##k = {k, 0, 1, 1, 0, WORD(OFF(coef) + 4 * k), 0};
COEF(0) COEF(1) COEF(2) COEF(3) COEF(4) COEF(5) COEF(6) COEF(7) COEF(8) COEF(9) COEF(10) COEF(11) COEF(12)
COEF(13) COEF(14) COEF(15) COEF(16) COEF(17) COEF(18) COEF(19) COEF(20) COEF(21) COEF(22) COEF(23) COEF(24)
#undef COEF
const LVPARAMDEF kNormP = {25, 0, 1, 1, 0, OFF(norm), 0};
const LVPARAMDEF kShiftP = {26, 0, 1, 1, 0, OFF(shift), 0};
const LVPARAMDEF kCopy = {55, 0, LVPT_TOOL, 1, LVPF_SET | LVPF_GET, 0, 0};
#undef OFF
const LVPARAMDEF *const kParams[] = {&kSrc, &kC0, &kC1, &kC2, &kC3, &kC4, &kC5, &kC6, &kC7, &kC8, &kC9,
                                     &kC10, &kC11, &kC12, &kC13, &kC14, &kC15, &kC16, &kC17, &kC18, &kC19,
                                     &kC20, &kC21, &kC22, &kC23, &kC24, &kNormP, &kShiftP, &kCopy, nullptr};
const LVPANEDEF kPane = {0, 0, 9, 300, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
const fx::TypeArrays kArrays = fx::MakeTypeArrays(0x40);
const LVTOOLDESC kDesc = {0x300, 100, 10000, 200, WORD(sizeof(CustomData)), 0x78, kArrays.fragment,
                          kArrays.method, kArrays.caps, kParams, kPanes};

// Also copes with a run that ToolProcessBegin gave up halfway: the accessor array is zeroed when
// made, and deleting or freeing a null pointer does nothing. The pointers it clears make a second
// call harmless.
void EndRun(LVSITE *s, LVTOOLINSTANCE *t, CustomData &d) {
  free(d.row);
  d.row = nullptr;
  fx::EndInserter(s, t, d.inserter);
  if (d.px) {
    for (int k = 0; k < 5; ++k) delete d.px[k];
    free(d.px);
    d.px = nullptr;
  }
}

}  // namespace

extern "C" {

LVEXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}
LVEXPORT int ToolEntryPoint(LVSITE *s) { return LVRegisterTool(s, &kDesc); }
LVEXPORT int ToolHelp(LVSITE *s, int, void *) { return LVCallStandardHelp(s, Module(), 20000); }
// Init and Terminate: one function under both names; no settings
LVEXPORT int ToolInit(LVSITE *, LVTOOLINSTANCE *) { return 0; }
LVEXPORT int ToolTerminate(LVSITE *, LVTOOLINSTANCE *) __attribute__((alias("ToolInit")));

LVEXPORT int ToolGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int, void *value) {
  if (id != 55 || !value) return 0;
  LVTOOLINSTANCE *other = *static_cast<LVTOOLINSTANCE **>(value);
  if (!other) return 0;
  CustomData &d = Data(s, t), &o = Data(s, other);
  // Copies the settings alone; accessors, row and inserter stay with the instance that made them.
  std::copy_n(d.coef, 25, o.coef);
  o.norm = d.norm, o.shift = d.shift;
  return 0;
}
LVEXPORT int ToolSetParameter(LVSITE *, LVTOOLINSTANCE *, int, int, void *) { return 0; }

LVEXPORT int ToolProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  CustomData &d = Data(s, t);
  if (!d.src) return 114;
  if (int e = fx::OutType(s, t, &d.type)) return e;
  if (int e = LVGetOutRectE(s, t, &d.rect)) return e;
  if (!(d.px = static_cast<WAPIX **>(calloc(5, sizeof(WAPIX *))))) return LVE_MEMORY;
  // One accessor for each of the five source rows, so that five row pointers can be held at the
  // same time.
  for (int k = 0; k < 5; ++k)
    if (!(d.px[k] = NewWAPIX(d.src, 0))) return LVE_MEMORY;
  int length = 0;
  if (!(d.inserter = LVInitInsertProcessedRow(s, t, &length, 0))) return 114;
  d.rowLength = std::max(length, 1);
  // Convolve writes rect.width pixels whatever length the inserter reports, so the buffer takes
  // the larger of the two.
  if (!(d.row = calloc(size_t(std::max(d.rowLength, d.rect.width)), size_t(fx::ProcessedBytes(d.type))))) return 114;
  return 0;
}

LVEXPORT int ToolPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  CustomData &d = Data(s, t);
  if (!d.row || !d.px) return 0;
  int32_t grid[25];
  // The row works on its own copy, so a coefficient changed in the pane meanwhile does not alter
  // the grid halfway along.
  std::copy_n(d.coef, 25, grid);
  const BYTE *rows[5];
  const int bytes = fx::PixelBytes(d.type), srcW = d.src->GetW();
  // Checked before the row pointers are moved to the rectangle's left edge, since Convolve tests
  // columns against the rectangle and not against the source.
  if (d.rect.x < 0 || d.rect.x + d.rect.width > srcW) return LVE_BADARG;
  for (int k = 0; k < 5; ++k) {
    // Fetches rows y - 2 to y + 2, with the row itself in rows[2]. A null row stays null, as
    // adding the offset would hide it from Convolve's test.
    const BYTE *r = GetWAPIXRow(y - 2 + k, d.px[k]);
    rows[k] = r ? r + size_t(d.rect.x) * bytes : nullptr;
  }
  switch (d.type) {
    case 8: Convolve<BYTE, 1>(d, rows, grid); break;
    case 16: Convolve<BYTE, 3>(d, rows, grid); break;
    case 32: Convolve<WORD, 1>(d, rows, grid); break;
    default: Convolve<WORD, 3>(d, rows, grid); break;
  }
  return LVInsertProcessedRow(s, t, y, d.row, d.inserter);
}

LVEXPORT int ToolProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  EndRun(s, t, Data(s, t));
  return 0;
}

LVEXPORT INT_PTR Sigma12DlgProc(LVSITE *s, HWND dialog, LVTUNERDATA *user, UINT message, WPARAM wp, LPARAM lp) {
  if (!user) return 0;
  LVTOOLINSTANCE *t = user->tool;
  CustomData &d = Data(s, t);
  switch (message) {
    case WM_PANEATTACH: {
      d.paneWnd = dialog;
      d.pane = fx::AttachedPane(s, dialog, user, lp);
      HWND list = fx::PaneItem(s, dialog, d.pane, kList);
      SendMessageA(list, CB_RESETCONTENT, 0, 0);
      for (const Predefined &p : kPredefined) SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.name));
      SendMessageA(list, CB_SETCURSEL, 0, 0);
      // Entry 0 is selected just above, so its grid is applied to match. Attaching the pane
      // therefore replaces the kernel the instance held.
      ApplyPredefined(s, d, "No filter");
      // the preview's copy of the instance was taken before: it held no kernel yet (a norm of
      // 0, which shows every pixel black) until a setting changed
      LVPreview_Refresh(s, t);
      return 1;
    }
    case WM_PANEDETACH:
      d.paneWnd = nullptr;
      d.pane = nullptr;
      return 1;
    case WM_COMMAND: {
      if (!d.pane) return 0;
      const int id = fx::CommandId(s, d.pane, wp), shifted = id + LVGetPaneIDShift(s, d.pane);
      if ((id >= kGrid && id < kGrid + 25) || id == kNorm || id == kShift) {
        if (HIWORD(wp) != EN_CHANGE) return 1;
        int v = 0;
        // Text that is not yet a number leaves the stored value alone.
        if (!fx::ReadInt(dialog, shifted, &v)) return 1;
        int c = std::clamp(v, -255, 255);
        if (id == kNorm && c == 0) c = 1;
        (id == kNorm ? d.norm : id == kShift ? d.shift : d.coef[id - kGrid]) = c;
        // Writing the corrected value makes the edit send EN_CHANGE again. That second pass finds
        // nothing to correct and does the refresh, so typing 300 stores 255 and refreshes once.
        if (c != v) SetDlgItemInt(dialog, shifted, UINT(c), TRUE);
        else if (!g_filling) LVPreview_Refresh(s, t);
        return 1;
      }
      if (id == kList) {
        HWND list = GetDlgItem(dialog, shifted);
        // A notice that comes while the list is closed is ignored; only a choice from the open
        // list loads a grid.
        if (!SendMessageA(list, CB_GETDROPPEDSTATE, 0, 0)) return 1;
        const LRESULT sel = SendMessageA(list, CB_GETCURSEL, 0, 0);
        char name[64] = {};
        // CB_GETLBTEXT knows nothing of the buffer's size, so the length is asked first. If it
        // does not fit, the name stays empty and matches no grid.
        if (sel >= 0 && SendMessageA(list, CB_GETLBTEXTLEN, WPARAM(sel), 0) < LRESULT(sizeof name))
          SendMessageA(list, CB_GETLBTEXT, WPARAM(sel), reinterpret_cast<LPARAM>(name));
        g_filling = true;
        const bool applied = ApplyPredefined(s, d, name);
        g_filling = false;
        // The flag held back the refreshes of the single edits; one refresh now covers the whole
        // grid.
        if (applied) LVPreview_Refresh(s, t);
        return 1;
      }
      if (id == kLoad) {
        // Raised across the dialog and the load, so the edits filled by Show cause no refresh of
        // their own.
        g_filling = true;
        const bool loaded = LoadFile(s, d);
        g_filling = false;
        if (loaded) LVPreview_Refresh(s, t);
        return 1;
      }
      if (id == kSave) {
        SaveFile(s, d);
        return 1;
      }
      return 0;
    }
    case WM_HELP: {
      if (!d.pane) return 0;
      // Exactly 30 entries: 25 grid edits and five other controls. Another control needs a larger
      // table.
      fx::HelpPair table[30];
      int n = 0;
      for (int k = 0; k < 25; ++k) table[n++] = {kGrid + k, 15400};
      table[n++] = {kNorm, 15401};
      table[n++] = {kShift, 15402};
      table[n++] = {kLoad, 15403};
      table[n++] = {kSave, 15404};
      table[n++] = {kList, 15405};
      return fx::PaneHelp(s, d.pane, lp, table, n) ? 1 : 0;
    }
    default:
      return 0;
  }
}

}  // extern "C"
