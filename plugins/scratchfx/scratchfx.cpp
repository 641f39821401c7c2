// scratchfx: Scratch Removal. On the first row asked for, the output rectangle is copied and
// searched for thin lines of chroma (colour images) and of brightness; the marked pixels are
// filled from their unmasked surroundings, and every row is handed back from the result.
#include <fxframe.h>
#include <hostsel.h>
#include <psclamp.h>
#include <psrepair.h>
#include <psworkarea.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "scratchengine.h"

using ZkWA2000::WA;
using plugsupport::Clamped;

namespace {

// Plugs the plane routines into the host as a row tool. ToolProcessBegin checks the settings and
// opens the progress indicator and the row inserter, the first ToolPreprocessRow computes the
// whole rectangle into a buffer, further calls only write rows out of it, and ToolProcessEnd frees
// the run. ScratchData carries all of this between the calls. Compute runs a chroma pass at half
// size and a brightness pass at full size, the second on the output of the first. The dialog
// procedure edits the same settings and refreshes the preview.
HINSTANCE g_module = nullptr;
HMODULE Module() { return g_module ? g_module : LvThisModule(); }

// Must stay plain data, as ToolInit clears it with memset from noProgress to the end. The three
// fields ahead of that point are left alone by the clearing, so their place in the order matters.
struct ScratchData {
  WA *src;         // -5
  int darkLight;   // 0: 0 negative, 1 positive
  int type;        // 1: 0 colour only, 1 brightness only, 2 both
  int noProgress;  // -9, or 1 when the indicator could not be opened
  INT_PTR progress;
  int outType;
  int pending;  // the repaired rectangle is still to be computed
  HWND paneWnd;
  LVPANEGROUP *pane;
  LVRECT rect;
  void *row;
  LVROWINSERTER *inserter;
  int width;
  int pendingText;  // 0, 501 or 502
  BYTE *result;
  int bytesPerPixel;
};

// The parameter tables hand fields over as 16-bit offsets. src is set nowhere in the run code; it
// arrives through kSrc.
#define OFF(f) WORD(offsetof(ScratchData, f))
const LVPARAMDEF kSrc = {LVSP_SRCWA, 0, LVPT_WA, 1, 0, OFF(src), 0};
const LVPARAMDEF kDarkLight = {0, 0, 2, 1, 0, OFF(darkLight), 0};
const LVPARAMDEF kType = {1, 0, 2, 1, 0, OFF(type), 0};
const LVPARAMDEF kCopy = {55, 0, LVPT_TOOL, 1, LVPF_GET | LVPF_SET, 0, 0};
#undef OFF
const LVPARAMDEF *const kParams[] = {&kSrc, &kDarkLight, &kType, &kCopy, nullptr};
const LVPANEDEF kPane = {0, 0, 9, 300, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
const DWORD kFrag[7] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
const DWORD kMethod[7] = {7, 7, 7, 7, 7, 7, 7};
const DWORD kCaps[7] = {0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40};
const LVTOOLDESC kDesc = {0x300, 100, 10000, 200, WORD(sizeof(ScratchData)), 0x78, kFrag, kMethod, kCaps, kParams, kPanes};

ScratchData *Data(LVSITE *s, LVTOOLINSTANCE *t) { return t ? static_cast<ScratchData *>(LVGetDataAddress(s, t)) : nullptr; }

// Called at the start of each run as well as in ToolInit, because the fields can change in
// between. Any nonzero darkLight becomes 1, and a type of 7 becomes 2.
void HoldSettings(ScratchData &d) {
  d.darkLight = d.darkLight ? 1 : 0;
  d.type = Clamped(d.type, 0, 2);
}

// Thrown to leave Compute from any depth, so its work planes are released on the way to the
// handler in RemoveScratches.
struct Aborted {};

// The computation of the repaired rectangle; throws Aborted at a stopped progress point and
// bad_alloc when memory runs out.
void Compute(LVSITE *s, ScratchData &d, std::vector<BYTE> &copy) {
  using scratch::Byte;
  // w and h round down, but BlockMean also writes the partly filled last blocks, so the buffers
  // are sized with halves rounded up: 31 columns give w = 15 and 16 blocks.
  const int W = d.rect.width, H = d.rect.height, w = W / 2, h = H / 2;
  const size_t n = size_t(W) * H, halfRoom = size_t((W + 1) / 2) * ((H + 1) / 2);
  // outType is a code, not a depth: 8 is grey bytes, 16 colour bytes, 32 grey words and 64 colour
  // words.
  const bool grey = d.outType == 8 || d.outType == 32, deep = d.outType == 32 || d.outType == 64;
  const bool colourPass = d.type != 1 && !grey, both = d.type == 2 && !grey;
  auto point = [&](int p) {
    if (d.progress && LVProcessAbortProc(s, d.progress, p, 100)) throw Aborted{};
  };
  auto sample = [&](size_t i, int c) -> int {  // channel c (0 blue, 1 green, 2 red) as 8 bits
    // Detection sees the high byte of a 16-bit value, while the fills work on the full words.
    if (deep) return reinterpret_cast<const WORD *>(copy.data())[i * (grey ? 1 : 3) + c] >> 8;
    return copy[i * (grey ? 1 : 3) + c];
  };
  point(2);
  if (colourPass) {
    std::vector<Byte> chroma(n), blue(n);
    for (size_t i = 0; i < n; ++i) {
      const int B = sample(i, 0), G = sample(i, 1), R = sample(i, 2);
      // The weights nearly cancel, so any grey lands on 128; pure blue gives 127 + 128 = 255 and
      // pure yellow -127 + 128 = 1.
      const int Cb = (500 * B - 169 * R - 332 * G) / 1000 + 128;
      // The detectors respond to lines brighter than their surroundings, so the other polarity is
      // inverted first. With darkLight set the search is for bluish lines here and for dark ones
      // in the brightness pass; otherwise for yellowish and bright ones.
      chroma[i] = Byte(Clamped(d.darkLight ? Cb : 255 - Cb, 0, 255));
      blue[i] = Byte(d.darkLight ? B : 255 - B);
    }
    point(5);
    std::vector<Byte> T(n);
    scratch::MedianTopHat(T.data(), chroma.data(), W, H, 7);
    point(d.type == 0 ? 30 : 15);
    // The product is high only where both planes are: 200 and 128 give 100.
    for (size_t i = 0; i < n; ++i) blue[i] = Byte(blue[i] * chroma[i] / 255);
    std::vector<Byte> S(halfRoom + size_t(w) + 1), L(halfRoom + 1);
    scratch::BlockMean(S.data(), blue.data(), W, H, w, 2);
    point(d.type == 0 ? 40 : 20);
    scratch::LineResponse7(L.data(), S.data(), w, h);
    plugsupport::repair::SnapToExtremes(L.data(), w * h, 128, 256);
    point(d.type == 0 ? 70 : 35);
    // S is reused, which works because LineResponse7 has finished reading it. It now holds the
    // half-size top-hat.
    scratch::BlockMean(S.data(), T.data(), W, H, w, 2);
    // Lets the top-hat through only where a line was found. With L at 255 a mean of 10 becomes 160
    // and 16 or more becomes 255; with L at 0 nothing passes.
    for (size_t i = 0; i < size_t(w) * h; ++i) S[i] = Byte(std::min(255, 16 * S[i] * L[i] / 255));
    point(d.type == 0 ? 80 : 40);
    scratch::DensityFilter(S.data(), w, h, 9, 5, 50);
    std::vector<Byte> mask(n, 0);
    plugsupport::repair::ExpandBlocks(mask.data(), S.data(), w, h, W, 2);
    // Each vote moves a long straight edge out by one pixel, three in all, while a lone 2 x 2
    // block keeps its shape: its own pixels see four set cells, those beside it at most two.
    for (int k = 0; k < 3; ++k) scratch::Vote3x3(mask.data(), W, H);
    point(d.type == 0 ? 90 : 45);
    if (deep)
      scratch::FillScratchesRgb48(reinterpret_cast<uint16_t *>(d.result), reinterpret_cast<const uint16_t *>(copy.data()),
                                  mask.data(), 3 * W, W, H, 5, 5);
    else
      scratch::FillScratchesRgb(d.result, copy.data(), mask.data(), 3 * W, W, H, 5, 5);
    // The brightness pass must start from the colour-repaired picture, since its fill writes the
    // whole result again from copy.
    memcpy(copy.data(), d.result, copy.size());
    point(d.type == 0 ? 95 : 47);
  }
  if (d.type != 0) {
    std::vector<Byte> lum(n), M(n);
    for (size_t i = 0; i < n; ++i) {
      const int v = grey ? sample(i, 0) : (sample(i, 0) + sample(i, 1) + sample(i, 2)) / 3;
      lum[i] = Byte(d.darkLight ? 255 - v : v);
    }
    scratch::LineResponse5(M.data(), lum.data(), W, H);
    plugsupport::repair::SnapToExtremes(M.data(), int(n), 128, 128);
    point(both ? 75 : 50);
    for (int k = 0; k < 5; ++k) scratch::PruneIsolated(M.data(), W, H);
    // A full one-pixel line counts m cells and passes every size. At m = 9 the range is 5 to 18,
    // so a line two wide still passes and one three wide, with 27, is dropped. Pruning runs again
    // afterwards for pixels this has cut loose.
    for (int m = 9; m <= 17; m += 2) scratch::LineCountFilter(M.data(), W, H, m, (m + 1) / 2, 2 * m);
    for (int k = 0; k < 5; ++k) scratch::PruneIsolated(M.data(), W, H);
    // Has to come last, because lines widened to three would fail the counts above. The middle of
    // such a line then finds its nearest unmasked pixel two away, still within the 5 x 5 search.
    scratch::Dilate3x3(M.data(), W, H);
    point(both ? 95 : 90);
    switch (d.outType) {
      case 8: scratch::FillScratchesGrey(d.result, copy.data(), M.data(), W, H, 5, 5); break;
      case 32:
        scratch::FillScratchesGrey16(reinterpret_cast<uint16_t *>(d.result), reinterpret_cast<const uint16_t *>(copy.data()),
                                     M.data(), W, H, 5, 5);
        break;
      case 16: scratch::FillScratchesRgb(d.result, copy.data(), M.data(), 3 * W, W, H, 5, 5); break;
      default:
        scratch::FillScratchesRgb48(reinterpret_cast<uint16_t *>(d.result), reinterpret_cast<const uint16_t *>(copy.data()),
                                    M.data(), 3 * W, W, H, 5, 5);
    }
  }
  point(97);
}

// 0, 16 (no accessor, no memory, a row missing) or 1 (stopped).
int RemoveScratches(LVSITE *s, ScratchData &d) {
  WAPIX *px = plugsupport::NewWAPIX(d.src, 0);
  if (!px) return LVE_MEMORY;
  const int W = d.rect.width, H = d.rect.height, bpp = d.src->GetBPP() / 8;
  d.bytesPerPixel = bpp;
  d.width = W;
  int result = 0;
  try {
    std::vector<BYTE> copy(size_t(W) * H * bpp);
    d.result = static_cast<BYTE *>(malloc(copy.size()));
    if (!d.result) throw std::bad_alloc();
    for (int y = 0; y < H; ++y) {
      const BYTE *row = plugsupport::GetAccessToWAPIXRow(d.rect.y + y, px);
      if (!row) throw std::bad_alloc();
      memcpy(copy.data() + size_t(y) * W * bpp, row + size_t(d.rect.x) * bpp, size_t(W) * bpp);
    }
    // Every pixel needed is now in copy, so the accessor goes before the long computation; the
    // null keeps it from being deleted twice.
    plugsupport::DeleteWAPIX(px);
    px = nullptr;
    memcpy(d.result, copy.data(), copy.size());
    Compute(s, d, copy);
  } catch (const Aborted &) {
    result = 1;
  } catch (const std::bad_alloc &) {
    result = LVE_MEMORY;
  }
  if (px) plugsupport::DeleteWAPIX(px);
  // On failure pending stays set in ToolPreprocessRow, so a further row call would start the
  // computation afresh.
  if (result) {
    free(d.result);
    d.result = nullptr;
  }
  return result;
}

void EmitRow(ScratchData &d, int r) {
  const BYTE *row = d.result + size_t(r) * d.width * d.bytesPerPixel;
  const WORD *wide = reinterpret_cast<const WORD *>(row);
  for (int x = 0; x < d.width; ++x) switch (d.outType) {
      case 8: fx::PutPixel(d.row, x, false, row[x], row[x], row[x]); break;
      // Pixels are stored blue first, while PutPixel is given red first.
      case 16: fx::PutPixel(d.row, x, false, row[3 * x + 2], row[3 * x + 1], row[3 * x]); break;
      case 32: fx::PutPixel(d.row, x, true, wide[x], wide[x], wide[x]); break;
      default: fx::PutPixel(d.row, x, true, wide[3 * x + 2], wide[3 * x + 1], wide[3 * x]); break;
    }
}

// Also called when ToolProcessBegin fails to open its rows, so result and row may be null, which
// free accepts.
void EndRun(LVSITE *s, LVTOOLINSTANCE *t, ScratchData &d) {
  free(d.result);
  d.result = nullptr;
  free(d.row);
  d.row = nullptr;
  fx::EndInserter(s, t, d.inserter);
  fx::CloseProgress(s, d.progress);
}

void ShowType(HWND dialog, int sh, int type) {
  if (type < 0 || type > 2) return;
  CheckDlgButton(dialog, 1009 + sh, type != 1 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, 1010 + sh, type != 0 ? BST_CHECKED : BST_UNCHECKED);
}

}  // namespace

extern "C" {

LVEXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

LVEXPORT int ToolEntryPoint(LVSITE *s) { return LVRegisterTool(s, &kDesc); }

LVEXPORT int ToolHelp(LVSITE *s, int request, void *tool) {
  ScratchData *d = Data(s, static_cast<LVTOOLINSTANCE *>(tool));
  return plugsupport::repair::PendingTextHelp(s, Module(), request, d ? &d->pendingText : nullptr, 33);
}

LVEXPORT int ToolInit(LVSITE *s, LVTOOLINSTANCE *t) {
  ScratchData *d = Data(s, t);
  if (!d) return 0;
  // Spares src, which stands ahead of noProgress; darkLight and type are loaded right after.
  memset(&d->noProgress, 0, sizeof(ScratchData) - offsetof(ScratchData, noProgress));
  d->darkLight = LVGetProfileInt(s, "Scratch", "DarkLight", 0);
  d->type = LVGetProfileInt(s, "Scratch", "Type", 1);
  HoldSettings(*d);
  return 0;
}

LVEXPORT int ToolTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  ScratchData *d = Data(s, t);
  if (!d) return 0;
  LVWriteProfileInt(s, "Scratch", "DarkLight", d->darkLight);
  LVWriteProfileInt(s, "Scratch", "Type", d->type);
  return 0;
}

LVEXPORT int ToolGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int, void *value) {
  return plugsupport::repair::RepairCopySettings(s, t, id, value, 2);
}

LVEXPORT int ToolSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  return plugsupport::repair::RepairSetParameter(s, t, id, index, value);
}

LVEXPORT int ToolProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  ScratchData *d = Data(s, t);
  if (!d) return 114;
  d->result = nullptr;
  if (!d->src) return 114;
  HoldSettings(*d);
  if (int e = plugsupport::repair::GetOutTypeAndRect(s, t, &d->outType, &d->rect)) return e;
  d->pending = 1;
  const bool grey = d->outType == 8 || d->outType == 32;
  // Grey pictures have no chroma, so colour only would leave nothing to do. The text number is set
  // before the error call so that ToolHelp can already pass it on.
  if (grey && d->type == 0) {
    d->pendingText = 502;
    LVPrintError(s, 512, t);
    return 1;
  }
  if (d->rect.width < 30 || d->rect.height < 30) {
    d->pendingText = 501;
    LVPrintError(s, 512, t);
    return 1;
  }
  d->width = d->rect.width;
  d->progress = 0;
  plugsupport::repair::OpenRunProgress(s, t, Module(), &d->noProgress, &d->progress, 129);
  if (int e = plugsupport::repair::OpenProcessedRows(s, t, d->rect.width, fx::IsWide(d->outType) ? 8 : 4,
                                                     &d->inserter, &d->row)) {
    EndRun(s, t, *d);
    return e;
  }
  return 0;
}

LVEXPORT int ToolPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  ScratchData *d = Data(s, t);
  if (!d || !d->row) return 0;
  if (d->pending) {
    // Runs for whichever row comes first, even one outside the rectangle, and pending is cleared
    // only on success.
    if (int e = RemoveScratches(s, *d)) return e;
    d->pending = 0;
  }
  const int r = y - d->rect.y;
  // Rows outside the rectangle are skipped without an error: with rect.y = 10 and height 50, y =
  // 60 gives r = 50 and is left out.
  if (r < 0 || r >= d->rect.height || !d->result) return 0;
  EmitRow(*d, r);
  return LVInsertProcessedRow(s, t, y, d->row, d->inserter);
}

LVEXPORT int ToolProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  if (ScratchData *d = Data(s, t)) EndRun(s, t, *d);
  return 0;
}

LVEXPORT INT_PTR ScratchDlgProc(LVSITE *s, HWND dialog, LVTUNERDATA *user, UINT message, WPARAM wp, LPARAM lp) {
  if (!user) return 0;
  LVTOOLINSTANCE *t = user->tool;
  ScratchData *pd = Data(s, t);
  if (!pd) return 0;
  ScratchData &d = *pd;
  switch (message) {
    case WM_PANEATTACH: {
      d.paneWnd = dialog;
      d.pane = fx::AttachedPane(s, dialog, user, lp);
      const int sh = d.pane ? LVGetPaneIDShift(s, d.pane) : 0;
      CheckRadioButton(dialog, 1004 + sh, 1005 + sh, (d.darkLight ? 1004 : 1005) + sh);
      ShowType(dialog, sh, d.type);
      return 1;
    }
    case WM_PANEDETACH:
      d.paneWnd = nullptr;
      d.pane = nullptr;
      return 1;
    case WM_COMMAND: {
      if (!d.pane) return 0;
      const int sh = LVGetPaneIDShift(s, d.pane);
      switch (LOWORD(wp) - sh) {
        case 1004:
          if (!d.darkLight) d.darkLight = 1;
          break;
        case 1005: d.darkLight = 0; break;
        case 1009:
          // Toggles colour but keeps at least one box ticked: from colour only it switches to
          // brightness only, otherwise between brightness only and both. The case for 1010 mirrors
          // this for brightness.
          d.type = d.type == 0 ? 1 : d.type == 1 ? 2 : d.type == 2 ? 1 : d.type;
          ShowType(dialog, sh, d.type);
          break;
        case 1010:
          d.type = d.type == 0 ? 2 : (d.type == 1 || d.type == 2) ? 0 : d.type;
          ShowType(dialog, sh, d.type);
          break;
        default: return 0;
      }
      LVPreview_Refresh(s, t);
      return 1;
    }
    case WM_HELP: {
      if (!d.pane) return 0;
      static const fx::HelpPair kHelp[] = {{1004, 20400}, {1005, 20401}, {1009, 20402}, {1010, 20403}};
      fx::PaneHelp(s, d.pane, lp, kHelp, 4);
      return 0;
    }
    default:
      return 0;
  }
}

}  // extern "C"
