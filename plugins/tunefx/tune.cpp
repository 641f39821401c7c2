// Equalize and Expand: a look-up table from the luminance histogram of the selected pixels,
// applied to every pixel of the output rectangle (the host blends by the selection's
// coverage). Grey results carry transparency 0 like every other processed pixel.
#include <psclamp.h>
#include <psworkarea.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tune.h"

using plugsupport::Clamped;
using ZkWA2000::WA;

// Gives a pixel's histogram slot, 0 to 255. Colour samples lie blue, green, red; their weights 11,
// 59 and 30 add up to 100, and the 50 rounds. Blue 10, green 200, red 30 gives (11800 + 110 + 900
// + 50) / 100 = 128. White gives 25550 / 100 = 255, so the index stays within 256 slots.
int LuminanceIndex(int type, const BYTE *row, int x) {
  switch (type) {
    case 8: return row[x];
    case 16: {
      const BYTE *p = row + 3 * size_t(x);
      return (59 * p[1] + 11 * p[0] + 30 * p[2] + 50) / 100;
    }
    // The 16-bit types go by the high byte of each sample, so 256 neighbouring values share a slot
    // and the histogram has the same size at both depths.
    case 32: return reinterpret_cast<const WORD *>(row)[x] >> 8;
    case 64: {
      const WORD *p = reinterpret_cast<const WORD *>(row) + 3 * size_t(x);
      return (59 * (p[1] >> 8) + 11 * (p[0] >> 8) + 30 * (p[2] >> 8) + 50) / 100;
    }
    default: return 0;
  }
}

// Maps a level to the share of pixels strictly below it, on a scale of 256. With six pixels at 10
// and six at 200, level 10 gets 0 and level 200 gets 6 * 256 / 12 = 128. Levels above the highest
// one in use would reach 256 and are held to 255.
void EqualizeTable(const DWORD *h, int *table, int shift) {
  uint64_t total = 0;
  for (int i = 0; i < 256; ++i) total += h[i];
  // An empty histogram would divide by zero; with 1 in its place all entries come out 0.
  if (!total) total = 1;
  uint64_t cum = 0;
  table[0] = 0;
  for (int i = 1; i < 256; ++i) {
    cum += h[i - 1];
    // The product needs 64 bits: a count times 256 no longer fits 32 bits from 16777216 pixels on.
    table[i] = int(std::min<uint64_t>(255, cum * 256 / total));
  }
  for (int i = 1; i < 256; ++i) table[i] = std::max(table[i], table[i - 1]);
  if (shift)
    for (int i = 0; i < 256; ++i) table[i] <<= 8;
}

// Stretches the lowest level in use to 0 and the highest to 255. With 50 to 200 in use, 125 gives
// (31875 - 12750) / 150 = 127, the fraction cut off. Levels outside that span, which unselected
// pixels may have, are held to 0 or 255.
void ExpandTable(const DWORD *h, int *table, int shift) {
  int lo = 256, hi = -1;
  for (int i = 0; i < 256; ++i)
    if (h[i]) {
      if (lo == 256) lo = i;
      hi = i;
    }
  // With a single level the divisor would be 0, and with none there is no span at all; both cases
  // map each level to itself.
  for (int i = 0; i < 256; ++i)
    table[i] = lo == hi || hi < 0 ? i : Clamped((255 * i - 255 * lo) / (hi - lo), 0, 255);
  // For 16-bit output the result moves to the high byte, 255 becoming 65280; the index remains an
  // 8-bit level.
  if (shift)
    for (int i = 0; i < 256; ++i) table[i] <<= 8;
}

namespace {

TuneData *TuneDataOf(LVSITE *s, LVTOOLINSTANCE *t) { return t ? static_cast<TuneData *>(LVGetDataAddress(s, t)) : nullptr; }

// Whether an instance is one of Equalize and Expand (the module's exports are called for
// Calibrate instances too, whose data are not TuneData).
bool IsTuneTool(LVSITE *s, LVTOOLINSTANCE *t) {
  char name[32] = {};
  // An instance whose name cannot be read counts as neither tool, so StartTunemAnimation leaves
  // its data alone.
  if (!t || LVGetToolText(s, t, 0, name, sizeof name) <= 0) return false;
  return !std::strcmp(name, "Tune_Equ") || !std::strcmp(name, "Tune_Exp");
}

void BuildTable(TuneData *d, int shift) {
  if (d->kind == TUNE_EXPAND) ExpandTable(d->histogram, d->table, shift);
  else EqualizeTable(d->histogram, d->table, shift);
}

// Releases what TuneProcessBeginEX set up. Each pointer is cleared after its release, so a second
// call, as when TuneProcessEndEX follows a failed start, finds nothing left to do.
void FreeRun(LVSITE *s, LVTOOLINSTANCE *t, TuneData *d) {
  if (d->px) plugsupport::DeleteWAPIX(d->px);
  d->px = nullptr;
  std::free(d->rowBuffer);
  d->rowBuffer = nullptr;
  if (d->inserter) LVEndInsertProcessedRow(s, t, d->inserter);
  d->inserter = nullptr;
}

// Hung on a window's draw context while an animation runs, it changes pixels as they are drawn.
// StartTunemAnimation fills in the fields; while data is null, Begin and CorrectPixel do nothing.
class TuneCorrection : public ZK_CORRECTCOLORS {
 public:
  LVTOOLINSTANCE *tool = nullptr;
  HWND window = nullptr;
  TuneData *data = nullptr;
  void Begin() override {
    if (data) plugsupport::AnimationBegin(data->site, window, &data->anim);
  }
  void End() override {}
  void CorrectPixel(int bpp, unsigned char *r, unsigned char *g, unsigned char *b, int x, int y) override {
    TuneData *d = data;
    if (!d || !plugsupport::AnimationInLayer(&d->anim, x, y)) return;
    const int cover = plugsupport::AnimationCoverage(&d->anim, x, y);
    if (!cover) return;
    // Blends by coverage, 255 taking the new value alone: new 200 over old 100 at coverage 128
    // gives (128 * 200 + 127 * 100) / 255 = 150.
    auto mix = [cover](int nw, int old) { return BYTE(cover == 255 ? nw : (cover * nw + (255 - cover) * old) / 255); };
    *r = mix(d->table[*r] & 255, *r);
    if (bpp != 8) {
      *g = mix(d->table[*g] & 255, *g);
      *b = mix(d->table[*b] & 255, *b);
    }
  }
};
// One object serves the whole module, so it holds one animation at a time: a new start overwrites
// the fields of the one before.
TuneCorrection g_correction;

}  // namespace

extern "C" {

LVEXPORT int TuneHelpE(LVSITE *s, int, void *) { return LVCallStandardHelp(s, LvThisModule(), 2001); }
LVEXPORT int TuneHelpX(LVSITE *s, int, void *) { return LVCallStandardHelp(s, LvThisModule(), 2002); }

// From here on kind tells the two tools apart: BuildTable and the pane's title go by it, while the
// row and end exports are shared.
static int TuneInit(LVSITE *s, LVTOOLINSTANCE *t, int kind) {
  TuneData *d = TuneDataOf(s, t);
  if (!d) return LVE_NOTOOL;
  d->kind = kind;
  d->noProgress = 0;
  d->site = s;
  return 0;
}
LVEXPORT int TuneInitE(LVSITE *s, LVTOOLINSTANCE *t) { return TuneInit(s, t, TUNE_EQUALIZE); }
LVEXPORT int TuneInitX(LVSITE *s, LVTOOLINSTANCE *t) { return TuneInit(s, t, TUNE_EXPAND); }

LVEXPORT int TuneTerminateEX(LVSITE *s, LVTOOLINSTANCE *t) {
  TuneData *d = TuneDataOf(s, t);
  // The correction must let go of the data before the instance is gone, or later drawing would
  // reach it through CorrectPixel. The window stays set, so EndTunemAnimation can still take the
  // correction off the draw context.
  if (d && g_correction.data == d) g_correction.data = nullptr;
  if (d) plugsupport::AnimationDrop(&d->anim);
  return 0;
}
LVEXPORT int TuneGetParameterEX(LVSITE *, LVTOOLINSTANCE *, int, int, void *) { return 0; }

// Counts the whole output area and builds the table before a row is written, since each result
// depends on all the counted pixels. TunePreprocessRowEX then needs the accessor, row buffer and
// inserter opened here.
LVEXPORT int TuneProcessBeginEX(LVSITE *s, LVTOOLINSTANCE *t) {
  TuneData *d = TuneDataOf(s, t);
  if (!d) return LVE_NOTOOL;
  d->site = s;
  WA *src = nullptr;
  LVGetParameterByRef(s, t, LVSP_SRCWA, 0, &src);
  if (!src) return 114;
  d->pixelType = src->GetType();
  FRAGMENT *frg = nullptr;
  // The source is held by a reference from here on. Exits above the fail lambda release it by
  // hand; those below go through fail, which also undoes the rest.
  if (int e = LVGetOutFrg(s, t, &frg)) {
    src->Release();
    return e;
  }
  if (!frg) {
    src->Release();
    return 114;
  }
  if (int e = LVGetOutRectE(s, t, &d->outRect)) {
    DeleteFragment(frg);
    src->Release();
    return e;
  }
  FRAGMENT *mask = nullptr;
  const int ftype = GetFragmentType(frg);
  // A plain rectangle needs no test per pixel, and an empty fragment is settled by its inverted
  // flag. Other shapes, an inverted rectangle among them, become a mask for PointInFragment.
  if (!((ftype == FRGT_RECT && IsFrgInverted(frg) != 1) || ftype == FRGT_EMPTY)) mask = CreateMaskIndirect(frg, nullptr);
  auto fail = [&](int code) {
    if (mask) DeleteFragment(mask);
    DeleteFragment(frg);
    FreeRun(s, t, d);
    src->Release();
    return code;
  };
  d->inserter = LVInitInsertProcessedRow(s, t, &d->rowWidth, 0);
  if (!d->inserter) return fail(114);
  // 8 bytes a pixel is the size of the 16-bit output, the larger of the two formats. The extra
  // element keeps the request above zero bytes.
  d->rowBuffer = static_cast<BYTE *>(std::calloc(size_t(std::max(d->rowWidth, d->outRect.width)) + 1, 8));
  if (!d->rowBuffer) return fail(114);
  d->px = plugsupport::NewWAPIX(src, 0);
  if (!d->px) return fail(LVE_MEMORY);
  int noProgress = 0;
  LVGetParameter(s, t, LVSP_NOPROGRESS, 0, &noProgress);
  d->noProgress = noProgress;
  INT_PTR progress = 0;
  // The indicator needs both sides above 200 pixels. Without it the loop makes no abort check, so
  // a small run is counted to its end.
  if (d->outRect.width > 200 && d->outRect.height > 200 && !noProgress)
    progress = LVOpenProgressIndicator(s, LvThisModule(), 411);
  std::memset(d->histogram, 0, sizeof d->histogram);
  bool aborted = false;
  for (int r = 0; r < d->outRect.height && !aborted; ++r) {
    const int y = d->outRect.y + r;
    const BYTE *row = plugsupport::GetAccessToWAPIXRow(y, d->px);
    if (row)
      for (int x = d->outRect.x; x < d->outRect.x + d->outRect.width; ++x) {
        if (mask) {
          const POINT p = {x, y};
          // A pixel counts when the low two bits of the answer are 1. Others stay out of the
          // histogram, though TunePreprocessRowEX still maps them.
          if ((PointInFragment(mask, &p) & 3) != 1) continue;
        } else if (ftype == FRGT_EMPTY && IsFrgInverted(frg) != 1) {
          continue;
        }
        ++d->histogram[LuminanceIndex(d->pixelType, row, x)];
      }
    if (progress && LVProcessAbortProc(s, progress, r + 1, d->outRect.height)) aborted = true;
  }
  if (progress) LVCloseProgressIndicator(s, progress);
  BuildTable(d, d->pixelType == 32 || d->pixelType == 64);
  if (mask) DeleteFragment(mask);
  DeleteFragment(frg);
  src->Release();  // the accessor holds its own accesses
  // After an abort the table is built from the rows counted so far. With either result the
  // accessor, row buffer and inserter stay in d until TuneProcessEndEX releases them.
  return aborted ? 1 : 0;
}

LVEXPORT int TunePreprocessRowEX(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  TuneData *d = TuneDataOf(s, t);
  if (!d || !d->px || !d->rowBuffer || !d->inserter) return 0;
  const BYTE *row = plugsupport::GetAccessToWAPIXRow(y, d->px);
  if (!row) return LVE_MEMORY;
  const int w = d->outRect.width;
  DWORD *out32 = reinterpret_cast<DWORD *>(d->rowBuffer);
  ULONGLONG *out64 = reinterpret_cast<ULONGLONG *>(d->rowBuffer);
  for (int i = 0; i < w; ++i) {
    const int x = d->outRect.x + i;
    switch (d->pixelType) {
      case 8: {
        const DWORD v = DWORD(d->table[row[x]]);
        // Three equal channels with the top byte 0 as transparency: level 128 gives 0x00808080.
        out32[i] = v | v << 8 | v << 16;
        break;
      }
      case 16: {
        const BYTE *p = row + 3 * size_t(x);
        // The source has blue first, the output red in its lowest byte, so the samples are taken
        // in reverse.
        out32[i] = DWORD(d->table[p[2]]) | DWORD(d->table[p[1]]) << 8 | DWORD(d->table[p[0]]) << 16;
        break;
      }
      case 32: {
        // The high byte picks the entry, which BuildTable has already shifted for this depth, so
        // each channel fills 16 bits.
        const ULONGLONG v = ULONGLONG(d->table[reinterpret_cast<const WORD *>(row)[x] >> 8]);
        out64[i] = v | v << 16 | v << 32;
        break;
      }
      case 64: {
        const WORD *p = reinterpret_cast<const WORD *>(row) + 3 * size_t(x);
        out64[i] = ULONGLONG(d->table[p[2] >> 8]) | ULONGLONG(d->table[p[1] >> 8]) << 16 |
                   ULONGLONG(d->table[p[0] >> 8]) << 32;
        break;
      }
    }
  }
  return LVInsertProcessedRow(s, t, y, d->rowBuffer, d->inserter);
}

LVEXPORT int TuneProcessEndEX(LVSITE *s, LVTOOLINSTANCE *t) {
  TuneData *d = TuneDataOf(s, t);
  if (!d) return 0;
  FreeRun(s, t, d);
  // If the animation is still showing this instance, its animation state is kept, because
  // CorrectPixel reads it while drawing.
  if (g_correction.data != d) plugsupport::AnimationDrop(&d->anim);
  return 0;
}

LVEXPORT INT_PTR TuneDlgProcEX(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM, LPARAM) {
  TuneData *d = user ? TuneDataOf(s, user->tool) : nullptr;
  if (!d) return 0;
  if (msg == WM_PANEATTACH) {
    char title[64] = {};
    LoadStringA(LvThisModule(), d->kind == TUNE_EXPAND ? 410 : 409, title, sizeof title);
    SetWindowTextA(window, title);
    return 1;
  }
  if (msg == WM_PANEDETACH) {
    d->pane = nullptr;
    return 1;
  }
  return 0;
}

LVEXPORT int StartTunemAnimation(LVSITE *s, LVTOOLINSTANCE *t, HWND window, FRAGMENT *fragment) {
  if (!IsTuneTool(s, t)) return 0;  // Calibrate does not animate
  TuneData *d = TuneDataOf(s, t);
  d->site = s;
  // Has to come before the count, which goes by d->anim.fragment.
  plugsupport::AnimationSetFragment(&d->anim, fragment);
  // the histogram of what the screen shows: the active layer inside the selection
  RECT layer = {};
  void *doc = LVGetImageObj(s, window);
  const int active = doc ? LVGetActiveLayer(s, doc) : -1;
  const bool haveLayer = active >= 0 && LVGetLayerRect(s, doc, active, &layer);
  if (doc) LVReleaseObj(s, doc);
  WA *wa = LVGetImageWA(s, window, 0);
  // Without an active layer or an image there is nothing to count, and g_correction is left as it
  // was.
  if (!haveLayer || !wa) {
    if (wa) wa->Release();
    return 0;
  }
  FRAGMENT *f = d->anim.fragment, *mask = nullptr;
  const int ftype = f ? GetFragmentType(f) : -1;
  // A fragment that is a mask already is used as it is and still belongs to d->anim; one made here
  // is deleted after the count. The comparison of mask with f below keeps the two apart.
  if (f && ftype == FRGT_MASK) {
    mask = f;
  } else if (f && !((ftype == FRGT_RECT && IsFrgInverted(f) != 1) || ftype == FRGT_EMPTY)) {
    mask = CreateMaskIndirect(f, nullptr);
  }
  // Starts from the whole layer. An inverted fragment keeps that area, as its selected pixels lie
  // outside its bounds.
  RECT area = layer;
  LVRECT b;
  if (f && IsFrgInverted(f) != 1 && GetFragmentBoundRect(f, &b)) {
    RECT fr = {b.x, b.y, b.x + b.width, b.y + b.height};
    IntersectRect(&area, &layer, &fr);
  }
  std::memset(d->histogram, 0, sizeof d->histogram);
  const int type = wa->GetType();
  if (WAPIX *px = plugsupport::NewWAPIX(wa, 0)) {
    // A layer can reach past the image, so the loops are cut to the image's own size.
    for (int y = std::max<int>(0, area.top); y < std::min<int>(wa->GetH(), area.bottom); ++y) {
      const BYTE *row = plugsupport::GetAccessToWAPIXRow(y, px);
      if (!row) continue;
      for (int x = std::max<int>(0, area.left); x < std::min<int>(wa->GetW(), area.right); ++x) {
        if (f) {
          const POINT p = {x - layer.left, y - layer.top};
          if (ftype == FRGT_EMPTY ? IsFrgInverted(f) != 1 : (PointInFragment(mask ? mask : f, &p) & 3) != 1) continue;
        }
        ++d->histogram[LuminanceIndex(type, row, x)];
      }
    }
    plugsupport::DeleteWAPIX(px);
  }
  if (mask && mask != f) DeleteFragment(mask);
  wa->Release();
  // No shift here, even for a 16-bit image: CorrectPixel looks up and writes 8-bit channels.
  BuildTable(d, 0);
  ZK_DRAWCONTEXT *dc = LVGetImageDrawContext(s, window);
  g_correction.tool = t;
  g_correction.data = d;
  g_correction.window = window;
  if (dc) dc->SetColorCorrection(&g_correction);
  // The redraw comes last, when table, fields and draw context are all in place, so the window is
  // drawn with the finished correction.
  plugsupport::AnimationRedraw(s, window, dc);
  return 0;
}

LVEXPORT int EndTunemAnimation(LVSITE *s, LVTOOLINSTANCE *, int redraw) {
  HWND window = g_correction.window;
  if (!window || !LVIsImageWnd(s, window)) return 0;
  TuneData *d = g_correction.data;
  // The fields are cleared first, so drawing from here on finds no data; the local copies of
  // window and data then serve to detach the correction and drop the animation state.
  g_correction = TuneCorrection();
  ZK_DRAWCONTEXT *dc = LVGetImageDrawContext(s, window);
  if (dc && dc->GetColorCorrection()) dc->SetColorCorrection(nullptr);
  if (d) plugsupport::AnimationDrop(&d->anim);
  if (redraw) plugsupport::AnimationRedraw(s, window, dc);
  return 0;
}

}  // extern "C"
