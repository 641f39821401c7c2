// dustfx: the Dust Cleaner. On the first row asked for, specks are found on a half-size grey
// copy of the output rectangle (pixels that differ from their 7 x 7 median by more than the
// gap, in clusters small enough to be dust), the found areas are enlarged and widened by one
// pixel, and their pixels are replaced by the median of a square window; every row is then
// handed back from the repaired copy.
#include <ctlkit.h>
#include <fxframe.h>
#include <hostsel.h>
#include <psclamp.h>
#include <psrepair.h>
#include <psworkarea.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dustengine.h"

using ZkWA2000::WA;
using plugsupport::Clamped;

namespace {

HINSTANCE g_module = nullptr;
// Falls back to LvThisModule while DllMain has not stored a handle.
HMODULE Module() { return g_module ? g_module : LvThisModule(); }

// Per-instance data that the host reaches through the byte offsets in the parameter table.
// ToolInit clears everything from noProgress to the end, so the order matters: src and the
// settings must stay above noProgress, run state below it.
struct DustData {
  WA *src;         // -5
  int darkLight;   // 0: 1 dark specks, 0 light ones
  int threshold;   // 1: 1..50
  int strength;    // 2: 1..10, the repair window is 2 x strength + 3 square
  int noProgress;  // -9, or 1 when no progress window could be opened
  INT_PTR progress;
  // 8 is one byte per pixel, 16 three bytes, 32 one WORD; other values are handled as three WORDs.
  int outType;
  // 1 until Repair has succeeded in this run; ToolPreprocessRow then clears it.
  int firstRow;
  HWND paneWnd;
  LVPANEGROUP *pane;
  LVRECT rect;
  // One output row, 4 bytes per pixel or 8 for wide types, reused for each row and freed in
  // EndRun.
  void *row;
  LVROWINSERTER *inserter;
  int width;
  int pendingText;  // 0 or 501
  // Allocated by Repair, which frees it itself when it fails; after a success it lives until
  // EndRun.
  BYTE *repaired;   // the rectangle in the source's pixel format, rows packed
  int bytesPerPixel;
};

// Offsets are stored as WORD, so DustData must stay below 64 KB.
#define OFF(f) WORD(offsetof(DustData, f))
const LVPARAMDEF kSrc = {LVSP_SRCWA, 0, LVPT_WA, 1, 0, OFF(src), 0};
const LVPARAMDEF kThreshold = {1, 0, 2, 1, 0, OFF(threshold), 0};
const LVPARAMDEF kStrength = {2, 0, 2, 1, 0, OFF(strength), 0};
const LVPARAMDEF kDarkLight = {0, 0, 2, 1, 0, OFF(darkLight), 0};
const LVPARAMDEF kCopy = {55, 0, LVPT_TOOL, 1, LVPF_GET | LVPF_SET, 0, 0};
#undef OFF
// The list ends at the null entry, so a new parameter goes in front of it.
const LVPARAMDEF *const kParams[] = {&kSrc, &kThreshold, &kStrength, &kDarkLight, &kCopy, nullptr};
const LVPANEDEF kPane = {0, 0, 9, 300, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
const DWORD kFrag[7] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
const DWORD kMethod[7] = {7, 7, 7, 7, 7, 7, 7};
const DWORD kCaps[7] = {0x10040, 0x10040, 0x10040, 0x10040, 0x10040, 0x10040, 0x10040};
const LVTOOLDESC kDesc = {0x300, 100, 10000, 200, WORD(sizeof(DustData)), 0x78, kFrag, kMethod, kCaps, kParams, kPanes};

DustData *Data(LVSITE *s, LVTOOLINSTANCE *t) { return t ? static_cast<DustData *>(LVGetDataAddress(s, t)) : nullptr; }

// Run after each load from the profile, before each run and when the pane attaches, because the
// values can come from outside the dialog. Repair relies on it: strength sets the window size.
void HoldSettings(DustData &d) {
  d.darkLight = d.darkLight ? 1 : 0;
  d.threshold = Clamped(d.threshold, 1, 50);
  d.strength = Clamped(d.strength, 1, 10);
}

// A progress point: true when the user stopped the run.
bool Point(LVSITE *s, DustData &d, int p) {
  // Without a progress window, progress is 0 and the run carries on unasked.
  return d.progress && LVProcessAbortProc(s, d.progress, p, 100) != 0;
}

// The median of an n x n window per channel over the source copy, at the speck pixels.
template <class T>
void MedianRepair(const T *src, T *dst, const BYTE *mask, int w, int h, int channels, int n) {
  // One buffer serves all pixels and channels; nth_element may reorder it freely because it is
  // refilled each time.
  std::vector<T> win(size_t(n) * n);
  const int r = n / 2;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Index of the pixel's first sample, counted in T units rather than bytes.
      const size_t at = (size_t(y) * w + x) * channels;
      if (mask[size_t(y) * w + x] == 255) {
        // 255 means no speck: the pixel passes through unchanged.
        for (int c = 0; c < channels; ++c) dst[at + c] = src[at + c];
        continue;
      }
      for (int c = 0; c < channels; ++c) {
        size_t k = 0;
        for (int j = -r; j <= r; ++j) {
          // Outside the rectangle the nearest edge pixel is repeated, so the window always holds n
          // x n samples.
          const int yy = Clamped(y + j, 0, h - 1);
          for (int i = -r; i <= r; ++i) {
            const int xx = Clamped(x + i, 0, w - 1);
            win[k++] = src[(size_t(yy) * w + xx) * channels + c];
          }
        }
        // Only the middle element has to be in place, which is cheaper than a full sort. For n =
        // 11 there are 121 samples and the median is at index 60. Reading from src and writing to
        // dst keeps repaired pixels out of later windows.
        std::nth_element(win.begin(), win.begin() + ptrdiff_t(k / 2), win.begin() + ptrdiff_t(k));
        dst[at + c] = win[k / 2];
      }
    }
}

// The whole rectangle: 0, 1 when stopped or refused, 16 when memory or a row runs out.
int Repair(LVSITE *s, LVTOOLINSTANCE *t, DustData &d) {
  const int w = d.rect.width, h = d.rect.height;
  // The half-size mask must be at least 15 pixels each way: the 29 x 29 window reaches 14 pixels
  // out, and 30 / 2 = 15 is the smallest side that can mirror that without clamping.
  if (w < 30 || h < 30) {
    // Set before the error is raised, so the text number is in place if help is asked for from the
    // message.
    d.pendingText = 501;
    LVPrintError(s, 512, t);
    return 1;
  }
  WAPIX *px = plugsupport::NewWAPIX(d.src, 0);
  if (!px) return LVE_MEMORY;
  d.width = w;
  const int bpp = d.src->GetBPP() / 8;
  d.bytesPerPixel = bpp;
  const size_t area = size_t(w) * h;
  const int w2 = w / 2, h2 = h / 2;
  BYTE *copy = static_cast<BYTE *>(malloc(area * bpp));
  d.repaired = static_cast<BYTE *>(malloc(area * bpp));
  BYTE *G = static_cast<BYTE *>(malloc(area));
  BYTE *S = static_cast<BYTE *>(malloc(size_t(w2) * h2));
  BYTE *med = static_cast<BYTE *>(malloc(size_t(w2) * h2));
  BYTE *M = static_cast<BYTE *>(malloc(size_t(w2) * h2));
  BYTE *F = static_cast<BYTE *>(malloc(area));
  // Leaves d.repaired alone, as it may have to outlive this call. Freeing the null pointers of
  // failed allocations is harmless.
  auto freeAll = [&] {
    free(copy), free(G), free(S), free(med), free(M), free(F);
    copy = G = S = med = M = F = nullptr;
  };
  int result = 0;
  if (!copy || !d.repaired || !G || !S || !med || !M || !F) result = LVE_MEMORY;
  for (int y = 0; y < h && !result; ++y) {
    const BYTE *row = plugsupport::GetAccessToWAPIXRow(d.rect.y + y, px);
    if (!row) result = LVE_MEMORY;
    else memcpy(copy + size_t(y) * w * bpp, row + size_t(d.rect.x) * bpp, size_t(w) * bpp);
  }
  // The pixel access is released here on success and failure alike; from now on only the copy is
  // read.
  plugsupport::DeleteWAPIX(px);
  if (!result && Point(s, d, 4)) result = 1;
  if (!result) {
    const WORD *wide = reinterpret_cast<const WORD *>(copy);
    // Grey is the plain mean of the three channels. Wide samples are first cut to their high byte,
    // so the threshold works on the same 0 to 255 scale for each type.
    for (size_t i = 0; i < area; ++i) switch (d.outType) {
        case 8: G[i] = copy[i]; break;
        case 32: G[i] = BYTE(wide[i] >> 8); break;
        case 16: G[i] = BYTE((copy[3 * i] + copy[3 * i + 1] + copy[3 * i + 2]) / 3); break;
        default: G[i] = BYTE((wide[3 * i] / 256 + wide[3 * i + 1] / 256 + wide[3 * i + 2] / 256) / 3); break;
      }
    if (Point(s, d, 7)) result = 1;
  }
  if (!result) {
    for (int r = 0; r < h2; ++r)
      for (int c = 0; c < w2; ++c) {
        const BYTE *a = G + size_t(2 * r) * w + 2 * c;
        // Each 2 x 2 block becomes its mean, rounded down: 10, 11, 12, 14 add up to 47 and give
        // 11. With an odd width or height the last column or row has no place in S.
        S[size_t(r) * w2 + c] = BYTE(((a[0] + a[1] + a[w] + a[w + 1]) / 2) / 2);
      }
    if (Point(s, d, 10)) result = 1;
  }
  if (!result) {
    // Polls on every 16th row and moves the bar from 10 to just under 80. Median7 returns false
    // only for a stop, hence result 1 and not the memory code.
    const bool ok = dust::Median7(S, w2, h2, med, [&](int r) { return r % 16 == 0 && Point(s, d, 10 + 70 * r / h2); });
    if (!ok) result = 1;
  }
  if (!result) {
    memset(M, 255, size_t(w2) * h2);
    for (size_t i = 0; i < size_t(w2) * h2; ++i) {
      // The sign picks the kind of speck. For dark ones with threshold 17 and a median of 120,
      // level 102 is marked (difference 18) but 103 is not.
      const int diff = d.darkLight ? med[i] - S[i] : S[i] - med[i];
      if (diff > d.threshold) M[i] = 0;
    }
    // Counted in half-size pixels: an isolated 5 x 5 blob has 25 and stays, one pixel more and its
    // specks are dropped as too large for dust.
    if (!dust::RejectDustClusters(M, w2, h2, 29, 0, 25)) result = LVE_MEMORY;
  }
  if (!result) {
    memset(F, 255, area);
    if (Point(s, d, 85)) result = 1;
  }
  if (!result) {
    plugsupport::repair::ExpandBlocks(F, M, w2, h2, w, 2);
    // Must follow the enlargement, so that the added rim is one full-size pixel wide; it takes in
    // speck edges that the half-size test missed.
    if (!dust::GrowDustMask(F, w, h, 0)) result = LVE_MEMORY;
    else if (Point(s, d, 90)) result = 1;
  }
  if (!result) {
    // Strength 1 gives a 5 x 5 window, 4 gives 11 x 11 and 10 gives 23 x 23; the size is always
    // odd, so the pixel sits in the centre.
    const int n = 2 * d.strength + 3;
    // The 16-bit types are filtered as WORDs, so bpp / 2 is their channel count; for byte types
    // bpp itself is.
    if (d.outType == 32 || d.outType == 64)
      MedianRepair(reinterpret_cast<const WORD *>(copy), reinterpret_cast<WORD *>(d.repaired), F, w, h, bpp / 2, n);
    else
      MedianRepair(copy, d.repaired, F, w, h, bpp, n);
    if (Point(s, d, 95)) result = 1;
  }
  freeAll();
  // No half-finished rectangle is left behind: d.repaired is non-null only after result 0.
  if (result) {
    free(d.repaired);
    d.repaired = nullptr;
  }
  return result;
}

// Converts one repaired row into d.row. r counts from the top of the rectangle and must lie inside
// it, and Repair must have set width and bytesPerPixel.
void EmitRow(DustData &d, int r) {
  const BYTE *row = d.repaired + size_t(r) * d.width * d.bytesPerPixel;
  const WORD *wide = reinterpret_cast<const WORD *>(row);
  for (int x = 0; x < d.width; ++x) switch (d.outType) {
      // The multiplication copies the grey level into three bytes: 0x80 becomes 0x808080.
      case 8: static_cast<DWORD *>(d.row)[x] = DWORD(row[x]) * 0x10101u; break;
      // Colour samples are passed in the reverse of their stored order.
      case 16: fx::PutPixel(d.row, x, false, row[3 * x + 2], row[3 * x + 1], row[3 * x]); break;
      case 32: fx::PutPixel(d.row, x, true, wide[x], wide[x], wide[x]); break;
      default: fx::PutPixel(d.row, x, true, wide[3 * x + 2], wide[3 * x + 1], wide[3 * x]); break;
    }
}

// Shared by the normal end and a failed start. The buffers are set to null after freeing, so a
// second call does not free them twice.
void EndRun(LVSITE *s, LVTOOLINSTANCE *t, DustData &d) {
  free(d.repaired);
  d.repaired = nullptr;
  free(d.row);
  d.row = nullptr;
  fx::EndInserter(s, t, d.inserter);
  fx::CloseProgress(s, d.progress);
}

}  // namespace

extern "C" {

LVEXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

LVEXPORT int ToolEntryPoint(LVSITE *s) { return LVRegisterTool(s, &kDesc); }

LVEXPORT int ToolHelp(LVSITE *s, int request, void *tool) {
  DustData *d = Data(s, static_cast<LVTOOLINSTANCE *>(tool));
  return plugsupport::repair::PendingTextHelp(s, Module(), request, d ? &d->pendingText : nullptr, 129);
}

LVEXPORT int ToolInit(LVSITE *s, LVTOOLINSTANCE *t) {
  DustData *d = Data(s, t);
  if (!d) return 0;
  // src lies above noProgress and is left as it is; the three settings are filled from the profile
  // just below.
  memset(&d->noProgress, 0, sizeof(DustData) - offsetof(DustData, noProgress));
  d->threshold = LVGetProfileInt(s, "Dust", "Threshold", 17);
  d->strength = LVGetProfileInt(s, "Dust", "MedianFilterStrength", 4);
  d->darkLight = LVGetProfileInt(s, "Dust", "DarkLight", 0);
  // Profile values may be out of range and are clamped before use.
  HoldSettings(*d);
  return 0;
}

LVEXPORT int ToolTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  DustData *d = Data(s, t);
  if (!d) return 0;
  // The section and key names must match those read in ToolInit, or the settings are lost between
  // sessions.
  LVWriteProfileInt(s, "Dust", "Threshold", d->threshold);
  LVWriteProfileInt(s, "Dust", "MedianFilterStrength", d->strength);
  LVWriteProfileInt(s, "Dust", "DarkLight", d->darkLight);
  return 0;
}

LVEXPORT int ToolGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int, void *value) {
  return plugsupport::repair::RepairCopySettings(s, t, id, value, 3);
}

LVEXPORT int ToolSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  return plugsupport::repair::RepairSetParameter(s, t, id, index, value);
}

LVEXPORT int ToolProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  DustData *d = Data(s, t);
  if (!d) return 114;
  // Cleared before the first early return, so EndRun cannot free a stale pointer.
  d->repaired = nullptr;
  if (!d->src) return 114;
  HoldSettings(*d);  // values the host wrote straight into the data
  if (int e = plugsupport::repair::GetOutTypeAndRect(s, t, &d->outType, &d->rect)) return e;
  // The heavy work waits for the first ToolPreprocessRow call; here only the type, rectangle,
  // progress and row buffer are set up.
  d->firstRow = 1;
  d->progress = 0;
  plugsupport::repair::OpenRunProgress(s, t, Module(), &d->noProgress, &d->progress, 128);
  // Needs outType and rect from the call above: they decide the length of the row buffer.
  if (int e = plugsupport::repair::OpenProcessedRows(s, t, d->rect.width, fx::IsWide(d->outType) ? 8 : 4,
                                                     &d->inserter, &d->row)) {
    EndRun(s, t, *d);
    return e;
  }
  return 0;
}

LVEXPORT int ToolPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  DustData *d = Data(s, t);
  if (!d || !d->row) return 0;
  if (d->firstRow) {
    // On failure firstRow stays set and the code goes straight back to the host, so no row is
    // inserted.
    if (int e = Repair(s, t, *d)) return e;
    d->firstRow = 0;
  }
  if (!d->repaired) return LVE_MEMORY;
  // y is in source coordinates while the repaired copy starts at 0: with rect.y = 40, row 45 is
  // row 5. Rows outside the rectangle are skipped without an error.
  const int r = y - d->rect.y;
  if (r < 0 || r >= d->rect.height) return 0;
  EmitRow(*d, r);
  return LVInsertProcessedRow(s, t, y, d->row, d->inserter);
}

LVEXPORT int ToolProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  if (DustData *d = Data(s, t)) EndRun(s, t, *d);
  return 0;
}

// Edits go straight into DustData, with no apply step.
LVEXPORT INT_PTR DespeckleDlgProc(LVSITE *s, HWND dialog, LVTUNERDATA *user, UINT message, WPARAM wp, LPARAM lp) {
  if (!user) return 0;
  DustData *pd = Data(s, user->tool);
  if (!pd) return 0;
  DustData &d = *pd;
  switch (message) {
    case WM_PANEATTACH: {
      d.paneWnd = dialog;
      d.pane = fx::AttachedPane(s, dialog, user, lp);
      // The host may shift the pane's control IDs, so each ID used here is offset by sh.
      const int sh = d.pane ? LVGetPaneIDShift(s, d.pane) : 0;
      // Comes before the fields are filled, so that they show values within the ranges set below.
      HoldSettings(d);
      SetDlgItemInt(dialog, 1002 + sh, UINT(d.threshold), FALSE);
      SetDlgItemInt(dialog, 1001 + sh, UINT(d.strength), FALSE);
      CheckRadioButton(dialog, 1004 + sh, 1005 + sh, (d.darkLight ? 1004 : 1005) + sh);
      SendMessageA(GetDlgItem(dialog, 1002 + sh), CTLKIT_SETINTRANGE, 1, 50);
      SendMessageA(GetDlgItem(dialog, 1002 + sh), CTLKIT_SETINTVALUE, 0, d.threshold);
      SendMessageA(GetDlgItem(dialog, 1001 + sh), CTLKIT_SETINTRANGE, 1, 10);
      SendMessageA(GetDlgItem(dialog, 1001 + sh), CTLKIT_SETINTVALUE, 0, d.strength);
      return 1;
    }
    case WM_PANEDETACH:
      d.paneWnd = nullptr;
      d.pane = nullptr;
      return 1;
    case WM_COMMAND: {
      // Notifications that arrive before attaching or after detaching are ignored.
      if (!d.pane) return 0;
      const int sh = LVGetPaneIDShift(s, d.pane);
      const int id = LOWORD(wp) - sh;
      if (id == 1001 || id == 1002) {
        if (HIWORD(wp) != EN_CHANGE) return 1;
        BOOL ok = FALSE;
        const UINT v = GetDlgItemInt(dialog, id + sh, &ok, FALSE);
        // An empty or non-numeric field keeps the last good setting, so the user can clear it and
        // type anew.
        if (!ok) return 1;
        const int hi = id == 1002 ? 50 : 10;
        // Clamped while still unsigned: 4000000000 becomes 50, whereas converting it to int first
        // would make it negative and give 1.
        const int held = int(std::min<UINT>(std::max<UINT>(v, 1), UINT(hi)));
        (id == 1002 ? d.threshold : d.strength) = held;
        // Rewritten only when the value changed, so the change notice this causes finds a value in
        // range and goes no further. Typing 75 as threshold shows 50.
        if (UINT(held) != v) SetDlgItemInt(dialog, id + sh, UINT(held), FALSE);
        return 1;
      }
      if (id == 1004 || id == 1005) {
        d.darkLight = id == 1004;
        return 1;
      }
      return 0;
    }
    case WM_MOUSEMOVE: {
      RECT rc;
      GetClientRect(dialog, &rc);
      // The cast to short keeps the sign, as coordinates can be negative while the mouse is
      // captured.
      const int x = short(LOWORD(lp)), y = short(HIWORD(lp));
      // The about box needs both buttons held over the 3 x 3 pixels in the bottom right corner.
      if ((wp & (MK_LBUTTON | MK_RBUTTON)) == (MK_LBUTTON | MK_RBUTTON) && x >= rc.right - 3 && y >= rc.bottom - 3)
        MessageBoxA(dialog, "Dust Cleaner\nBuilt by the Lumivex team.", "About Dust Cleaner", MB_OK | MB_ICONINFORMATION);
      return 0;
    }
    case WM_HELP: {
      if (!d.pane) return 0;
      // Pairs of unshifted control ID and help number; the count passed below must match the
      // table.
      static const fx::HelpPair kHelp[] = {{1002, 11000}, {1001, 11001}, {1004, 11002}, {1005, 11003}};
      fx::PaneHelp(s, d.pane, lp, kHelp, 4);
      return 0;
    }
    default:
      return 0;
  }
}

}  // extern "C"
