// coloradjustfx: registration of the four tools, the shared entries (parameters, the
// pull-style run through the host's row reader), the image-change hook of the Curves and
// Levels panes and the live colour animation through the draw context's colour correction.
#include <psclamp.h>
#include <psrowowner.h>
#include <psworkarea.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "coloradjust.h"
#include "lvpool.h"
#include "panes.h"

using ZkWA2000::WA;
using plugsupport::Clamped;



namespace {

// Registers four tools that share one record and connects them to the host for settings, runs,
// live display and histograms. A run goes from ToolProcessBegin, which takes the source picture
// and builds tables and buffers, through ToolPreprocessRow, which makes a row and publishes it, to
// ToolSetPoint, which reads pixels of that row, and ends in ToolProcessEnd. The live display uses
// one global correction object that points at the instance being shown. The kind field decides
// which overlapping section may be touched.
#define OFF(field) WORD(offsetof(AdjustColorData, field))

const DWORD kFrag[7] = {0, 0, 0, 65535, 65535, 65535, 65535};
const DWORD kMethod[7] = {0, 0, 0, 7, 7, 7, 7};
const DWORD kCaps[7] = {0, 0, 0, 64, 64, 64, 64};

const LVPARAMDEF kInput = {LVSP_INWA, 0, LVPT_WA, 1, LVPF_SET, OFF(input), 0};
const LVPARAMDEF kSource = {LVSP_SRCWA, 0, LVPT_WA, 1, 0, OFF(source), 0};
// Getting this parameter copies the settings into another instance, in ToolGetParameter;
// ToolSetParameter ignores it.
const LVPARAMDEF kCopy = {55, 0, LVPT_TOOL, 1, LVPF_GET | LVPF_SET, OFF(copySlot), 0};

// Binds a parameter number to a field by its offset. For kBC the number is also the index into
// values, so even numbers are brightness and odd ones contrast.
#define INTPARAM(id, field) {id, 0, 1, 1, 0, OFF(field), 0}
const LVPARAMDEF kBC[8] = {INTPARAM(0, bc.values[0]), INTPARAM(1, bc.values[1]), INTPARAM(2, bc.values[2]),
                           INTPARAM(3, bc.values[3]), INTPARAM(4, bc.values[4]), INTPARAM(5, bc.values[5]),
                           INTPARAM(6, bc.values[6]), INTPARAM(7, bc.values[7])};
const LVPARAMDEF *const kBCParams[] = {&kInput, &kSource, &kCopy, &kBC[0], &kBC[1], &kBC[2], &kBC[3],
                                       &kBC[4], &kBC[5], &kBC[6], &kBC[7], nullptr};

// Three numbers for each range, in the order BuildHueTable reads them: k = 2 covers 6, 7 and 8,
// the hue, saturation and lightness of yellow.
#define HS3(k) INTPARAM(3 * k, hs.values[3 * k]), INTPARAM(3 * k + 1, hs.values[3 * k + 1]), \
               INTPARAM(3 * k + 2, hs.values[3 * k + 2])
const LVPARAMDEF kHS[21] = {HS3(0), HS3(1), HS3(2), HS3(3), HS3(4), HS3(5), HS3(6)};
const LVPARAMDEF *const kHSParams[] = {
    &kInput,  &kSource, &kCopy,   &kHS[0],  &kHS[1],  &kHS[2],  &kHS[3],  &kHS[4],  &kHS[5],  &kHS[6],  &kHS[7],
    &kHS[8],  &kHS[9],  &kHS[10], &kHS[11], &kHS[12], &kHS[13], &kHS[14], &kHS[15], &kHS[16], &kHS[17], &kHS[18],
    &kHS[19], &kHS[20], nullptr};

// Five numbers a channel. The fifth is an integer in thousandths while the field is a double, so
// it names a placeholder slot and is converted in ToolGetParameter and ToolSetParameter.
#define LV5(k) INTPARAM(5 * k, levels.ch[k].inBlack), INTPARAM(5 * k + 1, levels.ch[k].inWhite), \
               INTPARAM(5 * k + 2, levels.ch[k].outBlack), INTPARAM(5 * k + 3, levels.ch[k].outWhite), \
               {5 * k + 4, 0, 1, 1, LVPF_GET | LVPF_SET, OFF(levels.exponentSlot[k]), 0}
const LVPARAMDEF kLV[20] = {LV5(0), LV5(1), LV5(2), LV5(3)};
const LVPARAMDEF *const kLevelsParams[] = {
    &kInput,  &kSource, &kCopy,   &kLV[0],  &kLV[1],  &kLV[2],  &kLV[3],  &kLV[4],  &kLV[5],  &kLV[6],  &kLV[7],
    &kLV[8],  &kLV[9],  &kLV[10], &kLV[11], &kLV[12], &kLV[13], &kLV[14], &kLV[15], &kLV[16], &kLV[17], &kLV[18],
    &kLV[19], nullptr};
// Curves has no numeric settings; parameter 55 is what carries its curves to another instance.
const LVPARAMDEF *const kCurvesParams[] = {&kInput, &kSource, &kCopy, nullptr};

const LVPANEDEF kBCPane = {0, 0, 9, 500, 100};
const LVPANEDEF kCurvesPane = {0, 0, 9, 501, 101};
const LVPANEDEF kHSPane = {0, 0, 9, 502, 102};
const LVPANEDEF kLevelsPane = {0, 0, 9, 503, 103};
const LVPANEDEF *const kBCPanes[] = {&kBCPane, nullptr};
const LVPANEDEF *const kCurvesPanes[] = {&kCurvesPane, nullptr};
const LVPANEDEF *const kHSPanes[] = {&kHSPane, nullptr};
const LVPANEDEF *const kLevelsPanes[] = {&kLevelsPane, nullptr};

// The size and the field offsets must fit a WORD, which the static_assert beside the record
// checks.
constexpr WORD kSize = WORD(sizeof(AdjustColorData));
// rows made ahead at once when the worker pool has more than one thread
constexpr int kBandRows = 64;
// The order must follow AdjustKind, since StartTunemAnimation indexes this array by kind. The
// pixel type mask 0x78 is 8 + 16 + 32 + 64; 0x50 is 16 + 64, colour alone, as in HSRowProc.
const LVTOOLDESC kTools[4] = {
    {0x300, 100, 10000, 200, kSize, 0x78, kFrag, kMethod, kCaps, kBCParams, kBCPanes},
    {0x300, 110, 10001, 220, kSize, 0x78, kFrag, kMethod, kCaps, kCurvesParams, kCurvesPanes},
    {0x300, 120, 10002, 240, kSize, 0x50, kFrag, kMethod, kCaps, kHSParams, kHSPanes},
    {0x300, 130, 10003, 260, kSize, 0x78, kFrag, kMethod, kCaps, kLevelsParams, kLevelsPanes},
};

using RowOwner = plugsupport::RowOwner<AdjustColorData>;

ULONGLONG GetGrey8(const AdjustColorData *d, int i) {
  const DWORD g = d->rowBuffer[i];
  // Grey is repeated in the three colour positions, so the result has the same layout as a colour
  // pixel.
  return g | g << 8 | g << 16;
}
// (the band has one byte more than its rows)
ULONGLONG GetColour24(const AdjustColorData *d, int i) { return RowOwner::Pack24(d->rowBuffer + 3 * size_t(i)); }
ULONGLONG GetGrey16(const AdjustColorData *d, int i) {
  const ULONGLONG v = reinterpret_cast<const WORD *>(d->rowBuffer)[i];
  return v | v << 16 | v << 32;
}
ULONGLONG GetColour48(const AdjustColorData *d, int i) {
  const WORD *p = reinterpret_cast<const WORD *>(d->rowBuffer) + 3 * size_t(i);
  // Memory holds blue, green, red; the packed value has red in the lowest 16 bits.
  return ULONGLONG(p[2]) | ULONGLONG(p[1]) << 16 | ULONGLONG(p[0]) << 32;
}

AdjustPixelGetter GetterFor(int type) {
  switch (type) {
    case 8: return GetGrey8;
    case 16: return GetColour24;
    case 32: return GetGrey16;
    case 64: return GetColour48;
    default: return nullptr;
  }
}

// Type codes are not bit depths: 32 is 16-bit grey with 2 bytes and 64 is 48-bit colour with 6. An
// unknown type gives 0.
int BytesPerPixel(int type) { return type == 8 ? 1 : type == 16 ? 3 : type == 32 ? 2 : type == 64 ? 6 : 0; }

// Builds the tables of the instance's kind for a pixel type.
void BuildTables(AdjustColorData *d, int type) {
  switch (d->kind) {
    case KIND_BC:
      // For grey types the builder turns every channel into 0, so the loop rebuilds the composite
      // four times with the same result; Levels behaves alike.
      for (int c = 0; c < 4; ++c) BuildBrightnessContrastTable(type, d, c);
      break;
    case KIND_HS: BuildHueTable(d); break;
    case KIND_LEVELS:
      for (int c = 0; c < 4; ++c) BuildLevelsTable(type, d, c);
      break;
    // Curves needs nothing here, as its row routines read the edited curves themselves.
    default: break;
  }
}

AdjustRowProc RowProcFor(int kind, int type) {
  switch (kind) {
    case KIND_BC: return BCRowProc(type);
    case KIND_CURVES: return CurvesRowProc(type);
    case KIND_HS: return HSRowProc(type);
    case KIND_LEVELS: return LevelsRowProc(type);
    default: return nullptr;
  }
}

int Init(LVSITE *s, LVTOOLINSTANCE *t, int kind) {
  AdjustColorData *d = DataOf(s, t);
  if (!d) return LVE_NOTOOL;
  d->site = s;
  d->kind = kind;
  d->channel = 0;
  d->anim.layerVisible = 1;
  switch (kind) {
    case KIND_BC: BCDefaults(d); break;
    case KIND_CURVES:
      // Must come before CurvesDefaults, which derives currentHist from it. If the allocation
      // fails the pointer stays null, and RecomputeHistogram then does nothing.
      d->curves.histogram = static_cast<DWORD *>(std::calloc(1024, sizeof(DWORD)));
      CurvesDefaults(d);
      break;
    case KIND_HS: {
      COLORREF fore = 0;
      LVGetForegroundColor(s, &fore);
      HSDefaults(d, fore);
      break;
    }
    case KIND_LEVELS:
      d->levels.histogram = static_cast<DWORD *>(std::calloc(1024, sizeof(DWORD)));
      LevelsDefaults(d);
      d->levels.currentHist = d->levels.histogram;
      break;
  }
  return 0;
}

void DropAnimationMask(AdjustColorData *d) { plugsupport::AnimationDrop(&d->anim); }

}  // namespace

// ---------------------------------------------------------------------------------------
// The live animation: the one colour-correction object of the module.
class TunemCorrection : public ZK_CORRECTCOLORS {
 public:
  LVTOOLINSTANCE *tool = nullptr;
  HWND window = nullptr;
  // Borrowed, not owned: ToolTerminate and EndTunemAnimation clear it, and CorrectPixel leaves
  // pixels alone while it is null.
  AdjustColorData *data = nullptr;
  // The colour of the latest pixel before adjustment, which the mix below needs as its old value.
  int red = 0, green = 0, blue = 0;

  void Begin() override {
    if (data) plugsupport::AnimationBegin(data->site, window, &data->anim);
  }
  void End() override {}
  void CorrectPixel(int bpp, unsigned char *r, unsigned char *g, unsigned char *b, int x, int y) override {
    AdjustColorData *d = data;
    if (!d || !plugsupport::AnimationInLayer(&d->anim, x, y)) return;
    const int cover = plugsupport::AnimationCoverage(&d->anim, x, y);
    if (cover == 0) return;
    const bool grey = bpp == 8;
    // For 8-bit pixels only r is read and written; green and blue repeat it so that the values are
    // defined.
    red = *r, green = grey ? *r : *g, blue = grey ? *r : *b;
    int nr = red, ng = green, nb = blue;
    AnimatePixel(d, grey, &nr, &ng, &nb);
    // Coverage runs from 0 to 255 and blends at soft selection edges: cover 128 with new 200 and
    // old 100 gives 38300 / 255 = 150.
    auto mix = [cover](int nw, int old) { return BYTE(cover == 255 ? nw : (cover * nw + (255 - cover) * old) / 255); };
    *r = mix(nr, red);
    if (!grey) {
      *g = mix(ng, green);
      *b = mix(nb, blue);
    }
  }
};

namespace {
// There is a single object, so one live display exists at a time and a later start takes it over.
TunemCorrection g_correction;

void RedrawAnimated(LVSITE *s, HWND window, ZK_DRAWCONTEXT *dc) { plugsupport::AnimationRedraw(s, window, dc); }
}  // namespace

// Expects tables built for 8-bit data, as StartTunemAnimation does even for 16-bit pictures. The
// order is that of the row routines, channel first and composite second.
void AnimatePixel(const AdjustColorData *d, int grey, int *r, int *g, int *b) {
  switch (d->kind) {
    case KIND_BC: {
      const BYTE *t0 = d->bc.table[0];
      if (grey) {
        *r = t0[*r];
      } else {
        *r = t0[d->bc.table[1][*r]];
        *g = t0[d->bc.table[2][*g]];
        *b = t0[d->bc.table[3][*b]];
      }
      break;
    }
    case KIND_CURVES: {
      const BYTE *c0 = d->curves.curves[0];
      if (grey) {
        *r = c0[*r];
      } else {
        *r = c0[d->curves.curves[1][*r]];
        *g = c0[d->curves.curves[2][*g]];
        *b = c0[d->curves.curves[3][*b]];
      }
      break;
    }
    case KIND_HS:
      // Grey passes through unchanged, matching the lack of a grey row routine for this tool.
      if (!grey) AdjustPixelHS(d, r, g, b);
      break;
    case KIND_LEVELS: {
      const WORD *t0 = d->levels.ch[0].table;
      // Levels entries are WORDs, so they are masked to a byte before they index the composite
      // table.
      if (grey) {
        *r = t0[*r] & 255;
      } else {
        *r = t0[d->levels.ch[1].table[*r] & 255] & 255;
        *g = t0[d->levels.ch[2].table[*g] & 255] & 255;
        *b = t0[d->levels.ch[3].table[*b] & 255] & 255;
      }
      break;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Histograms of the Curves and Levels panes over the active image (the selection as a mask).
void RecomputeHistogram(AdjustColorData *d, WA *wa) {
  DWORD *hist = d->kind == KIND_CURVES ? d->curves.histogram : d->kind == KIND_LEVELS ? d->levels.histogram : nullptr;
  if (!hist) return;
  // 4096 bytes are four tables of 256 counts. Clearing comes before the test for a null picture,
  // so a call with null empties the histogram.
  std::memset(hist, 0, 4096);
  LVSITE *s = d->site;
  if (!wa) return;
  const int type = wa->GetType();
  if (type != 8 && type != 16 && type != 32 && type != 64) return;
  // Paired with the call that ends this function; a return added in between would leave the
  // preview switched off.
  LVPreview_Enable(s, 0, 0);
  // the channel tables of the current settings give the composite bins of colour images
  if (d->kind == KIND_LEVELS)
    for (int c = 0; c < 4; ++c) BuildLevelsTable(type, d, c);
  auto composite = [&](int r, int g, int b, bool wide) -> int {
    if (d->kind == KIND_CURVES) {
      const BYTE *cr = d->curves.curves[1], *cg = d->curves.curves[2], *cb = d->curves.curves[3];
      if (wide) r >>= 8, g >>= 8, b >>= 8;
      // Weights are 4 for green, 2 for red and 1 for blue, and adding 3 rounds the division by 7:
      // with identity curves red 200, green 100 and blue 50 fall into bin 853 / 7 = 121.
      return (cb[b] + 4 * cg[g] + 2 * cr[r] + 3) / 7;
    }
    const WORD *lr = d->levels.ch[1].table, *lg = d->levels.ch[2].table, *lb = d->levels.ch[3].table;
    // The 2048-entry tables are indexed by the top 11 bits and hold 16-bit levels, so the divisor
    // is 7 * 256; white gives 458748 / 1792 = 255.
    if (wide) return Clamped((lb[b >> 5] + 4 * lg[g >> 5] + 2 * lr[r >> 5] + 3) / 1792, 0, 255);
    return Clamped((lb[b] + 4 * lg[g] + 2 * lr[r] + 3) / 7, 0, 255);
  };
  // A sign of -1 takes a pixel out again, which is valid just for pixels already counted.
  auto count = [&](const BYTE *row, int x, int sign) {
    switch (type) {
      case 8: hist[row[x]] += sign; break;
      case 32: hist[reinterpret_cast<const WORD *>(row)[x] >> 8] += sign; break;
      case 16: {
        const BYTE *p = row + 3 * size_t(x);
        // Table 0 is the composite; red, green and blue follow at 256, 512 and 768, while the
        // pixel itself is stored blue first.
        hist[256 + p[2]] += sign, hist[512 + p[1]] += sign, hist[768 + p[0]] += sign;
        hist[composite(p[2], p[1], p[0], false)] += sign;
        break;
      }
      case 64: {
        const WORD *p = reinterpret_cast<const WORD *>(row) + 3 * size_t(x);
        hist[256 + (p[2] >> 8)] += sign, hist[512 + (p[1] >> 8)] += sign, hist[768 + (p[0] >> 8)] += sign;
        hist[composite(p[2], p[1], p[0], true)] += sign;
        break;
      }
    }
  };
  WAPIX *px = plugsupport::NewWAPIX(wa, 0);
  FRAGMENT *sel = LVGetImageFrg(s, LVGetActiveImageWnd(s), 0, 0);
  FRAGMENT *mask = nullptr;
  // An empty, inverted selection means the whole picture and is handled like no selection, without
  // a mask.
  if (sel && !(GetFragmentType(sel) == FRGT_EMPTY && IsFrgInverted(sel) == 1)) mask = CreateMaskIndirect(sel, nullptr);
  const bool inverted = mask && IsFrgInverted(mask) == 1;
  const int w = wa->GetW(), h = wa->GetH();
  // With an inverted mask the whole picture is counted first and the masked pixels are subtracted
  // below: 10000 pixels less 300 masked ones leave 9700.
  if (px && (!mask || inverted))
    for (int y = 0; y < h; ++y)
      if (const BYTE *row = plugsupport::GetWAPIXRow(y, px))
        for (int x = 0; x < w; ++x) count(row, x, 1);
  if (px && mask) {
    LVRECT mr;
    WA *mwa = GetMaskWA(mask);
    WAPIX *mpx = plugsupport::NewWAPIX(mwa, 0);
    if (mpx && GetMaskRect(mask, &mr)) {
      // The mask has its own origin at mr and may reach past the picture, so the loops run over
      // the overlap and subtract mr.x and mr.y for the mask.
      for (int y = std::max(0, mr.y); y < std::min(h, mr.y + mr.height); ++y) {
        const BYTE *mrow = plugsupport::GetWAPIXRow(y - mr.y, mpx);
        const BYTE *row = plugsupport::GetWAPIXRow(y, px);
        if (!mrow || !row) continue;
        for (int x = std::max(0, mr.x); x < std::min(w, mr.x + mr.width); ++x)
          if (mrow[x - mr.x]) count(row, x, inverted ? -1 : 1);
      }
    }
    if (mpx) plugsupport::DeleteWAPIX(mpx);
    if (mwa) mwa->Release();
    DeleteFragment(mask);
  }
  if (px) plugsupport::DeleteWAPIX(px);
  LVPreview_Enable(s, 1, 0);
}

int ImageChangeHook(LVSITE *s, MSG *m, DWORD user, int *value);

extern "C" {

LVEXPORT int ToolEntryPoint(LVSITE *s) {
  for (const LVTOOLDESC &t : kTools)
    if (int e = LVRegisterTool(s, &t)) return e;
  return 0;
}

LVEXPORT int BCInit(LVSITE *s, LVTOOLINSTANCE *t) { return Init(s, t, KIND_BC); }
// The entries named Gamma belong to the Curves tool.
LVEXPORT int GammaInit(LVSITE *s, LVTOOLINSTANCE *t) { return Init(s, t, KIND_CURVES); }
LVEXPORT int HSInit(LVSITE *s, LVTOOLINSTANCE *t) { return Init(s, t, KIND_HS); }
LVEXPORT int LevelsInit(LVSITE *s, LVTOOLINSTANCE *t) { return Init(s, t, KIND_LEVELS); }

LVEXPORT int BCToolHelp(LVSITE *s, int, void *) { return LVCallStandardHelp(s, LvThisModule(), 20000); }
LVEXPORT int GammaToolHelp(LVSITE *s, int, void *) { return LVCallStandardHelp(s, LvThisModule(), 20001); }
LVEXPORT int HSToolHelp(LVSITE *s, int, void *) { return LVCallStandardHelp(s, LvThisModule(), 20002); }
LVEXPORT int LevelsToolHelp(LVSITE *s, int, void *) { return LVCallStandardHelp(s, LvThisModule(), 20003); }

LVEXPORT int ToolTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  AdjustColorData *d = DataOf(s, t);
  if (!d) return 0;
  // The tool sections overlap in memory, so a histogram pointer may be read just for the kind that
  // owns one.
  if (d->kind == KIND_CURVES) {
    std::free(d->curves.histogram);
    d->curves.histogram = d->curves.currentHist = nullptr;
  } else if (d->kind == KIND_LEVELS) {
    std::free(d->levels.histogram);
    d->levels.histogram = d->levels.currentHist = nullptr;
    if (d->levels.gradient) d->levels.gradient->Release();
    d->levels.gradient = nullptr;
  }
  // Painting may still reach the correction object, so it must let go of this record. The window
  // stays set, which lets EndTunemAnimation still detach the object from the draw context.
  if (g_correction.data == d) {
    g_correction.data = nullptr;
    g_correction.tool = nullptr;
  }
  RowOwner::Forget(d);
  DropAnimationMask(d);
  return 0;
}

LVEXPORT int ToolGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int, void *value) {
  AdjustColorData *d = DataOf(s, t);
  if (!d || !value) return 0;
  if (id == 55) {
    // For this number value is an input: it names the instance to copy into, and t is the one
    // copied from.
    LVTOOLINSTANCE *dt = *static_cast<LVTOOLINSTANCE **>(value);
    if (!dt) return LVE_NOTOOL;
    if (LVGetToolID(s, dt) != LVGetToolID(s, t)) return LVE_BADARG;  // only into the same tool
    AdjustColorData *o = DataOf(s, dt);
    if (!o || o == d) return 0;
    switch (d->kind) {
      // This section holds no pointers, so a plain assignment is enough; the other kinds copy
      // field by field to keep the target's own pointers and windows.
      case KIND_BC: o->bc = d->bc; break;
      case KIND_CURVES:
        std::memcpy(o->curves.curves, d->curves.curves, sizeof d->curves.curves);
        std::memcpy(o->curves.words, d->curves.words, sizeof d->curves.words);
        std::memcpy(o->curves.styles, d->curves.styles, sizeof d->curves.styles);
        break;
      case KIND_HS:
        std::memcpy(o->hs.values, d->hs.values, sizeof d->hs.values);
        std::memcpy(o->hs.used, d->hs.used, sizeof d->hs.used);
        std::memcpy(o->hs.light, d->hs.light, sizeof d->hs.light);
        std::memcpy(o->hs.hue, d->hs.hue, sizeof d->hs.hue);
        o->hs.hueLimits[0] = d->hs.hueLimits[0], o->hs.hueLimits[1] = d->hs.hueLimits[1];
        break;
      case KIND_LEVELS:
        std::memcpy(o->levels.ch, d->levels.ch, sizeof d->levels.ch);
        // The pointer is carried over as an index, so it lands in the target's own array; a null
        // one selects the composite.
        o->levels.current = &o->levels.ch[d->levels.current ? d->levels.current - d->levels.ch : 0];
        break;
    }
    o->channel = d->channel;
    o->kind = d->kind;
    o->pixelType = d->pixelType;
    // Needs the channel and pixel type copied just above to aim the pointers at the target's own
    // curves.
    if (o->kind == KIND_CURVES) PointCurvesAtChannel(o);
    return 0;
  }
  // Numbers 4, 9, 14 and 19 are the exponents, with id / 5 as the channel: 14 is green. An
  // exponent of 2.2 is reported as 2200.
  if (d->kind == KIND_LEVELS && id >= 4 && id <= 19 && id % 5 == 4) {
    *static_cast<int *>(value) = int(ClampExponent(d->levels.ch[id / 5].exponent) * 1000 + 0.5);
    return 0;
  }
  return 0;
}

LVEXPORT int ToolSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  AdjustColorData *d = DataOf(s, t);
  if (!d || id == 55) return 0;
  if (d->kind == KIND_LEVELS && id >= 4 && id <= 19 && id % 5 == 4) {
    if (!value) return LVE_BADARG;
    // The reverse of the conversion in ToolGetParameter: 2200 gives 2.2, and 50 gives 0.05, which
    // is raised to 0.1.
    d->levels.ch[id / 5].exponent = ClampExponent(*static_cast<int *>(value) * 0.001);
    return 0;
  }
  if (int e = LVDefSetParameter(s, t, id, index, value)) return e;
  if (d->input) {
    // Runs after any parameter the default handler stored, so the type follows the input picture
    // that is set at that moment.
    d->pixelType = d->input->GetType();
    if (d->pane) {
      d->width = d->input->GetW();
      d->height = d->input->GetH();
      LVSendMessageToPane(s, d->pane, 1043, WPARAM(d->pixelType), 0);
    }
    // Counting reads the whole picture, so it is done just when the input itself is set and a pane
    // is there to show it.
    if (id == LVSP_INWA && d->pane && (d->kind == KIND_CURVES || d->kind == KIND_LEVELS)) {
      RecomputeHistogram(d, d->input);
      PaneHistogramChanged(d);
    }
  }
  return 0;
}

LVEXPORT int ToolProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  AdjustColorData *d = DataOf(s, t);
  if (!d) return LVE_NOTOOL;
  d->site = s;
  RowOwner::Forget(d);  // no row of an earlier band is served from here on
  if (!d->source) return 114;
  d->runInput = d->source;
  // The run holds its own reference until fail or ToolProcessEnd releases it.
  d->runInput->AddRef();
  d->width = d->runInput->GetW();
  d->height = d->runInput->GetH();
  d->pixelType = d->runInput->GetType();
  d->getter = GetterFor(d->pixelType);
  // Built for the source's type, because the tables may still be the 8-bit ones of the live
  // display.
  BuildTables(d, d->pixelType);
  d->rowProc = RowProcFor(d->kind, d->pixelType);
  // Undoes the reference alone; a caller that has already allocated the band must free it first,
  // as the reader's failure path does.
  auto fail = [d](int code) {
    d->runInput->Release();
    d->runInput = nullptr;
    return code;
  };
  if (int e = LVGetOutRectE(s, t, &d->outRect)) return fail(e);
  if (d->outRect.width <= 0 || d->outRect.height <= 0) return fail(1);
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and get 16.
  const size_t bytes = (size_t(d->outRect.width) * BytesPerPixel(d->pixelType) + 3) & ~size_t(3);
  d->rowBytes = bytes ? bytes : 4;
  d->bandCapacity = lvpool::Threads() > 1 ? std::min(kBandRows, d->outRect.height) : 1;
  // With no rows in the band the first request cannot match, so it fills the band whatever
  // bandNext holds.
  d->bandRows = 0;
  d->band = static_cast<BYTE *>(std::calloc(d->rowBytes * size_t(d->bandCapacity) + 1, 1));
  if (!d->band) return fail(LVE_MEMORY);
  d->rowBuffer = d->band;
  if (!LVInitGetWARow(s, d->runInput, &d->reader)) {
    d->reader = nullptr;
    std::free(d->band);
    d->band = d->rowBuffer = nullptr;
    return fail(LVE_MEMORY);
  }
  return 0;
}

LVEXPORT int ToolPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  AdjustColorData *d = DataOf(s, t);
  if (!d || !d->band || !d->runInput || !d->reader || !d->rowProc) return 0;
  // Without a second thread the band is one row, and rowBuffer has pointed at it since
  // ToolProcessBegin.
  if (d->bandCapacity == 1) {
    LVGetWARow(s, y, d->band, d->runInput, d->outRect.x, d->outRect.width, d->reader);
    d->rowProc(d, d->band, d->outRect.width);
  } else {
    // the host asks each row once, from top to bottom: a row is served from the band only as
    // the one after the last served, else the band is made again from it
    if (!(y == d->bandNext && y >= d->bandFirst && y < d->bandFirst + d->bandRows)) {
      // Near the bottom fewer rows remain than the band holds: an output of 100 rows is made as 64
      // and then 36.
      const int rows = std::clamp(d->outRect.y + d->outRect.height - y, 1, d->bandCapacity);
      for (int j = 0; j < rows; ++j)
        LVGetWARow(s, y + j, d->band + d->rowBytes * size_t(j), d->runInput, d->outRect.x, d->outRect.width,
                   d->reader);
      // The reads above share one reader and so stay in order on this thread. The row routines can
      // run in parallel because each writes its own row and only reads the record.
      lvpool::ParallelFor(rows, 1, [d](int first, int last) {
        for (int j = first; j < last; ++j) d->rowProc(d, d->band + d->rowBytes * size_t(j), d->outRect.width);
      });
      d->bandFirst = y;
      d->bandRows = rows;
    }
    d->rowBuffer = d->band + d->rowBytes * size_t(y - d->bandFirst);
    // The next request must be this row to be served from the band; a repeated or skipped row
    // makes a new band.
    d->bandNext = y + 1;
  }
  // the common kind without a call (GetColour24's read)
  RowOwner::Current() = {d, d->getter == GetColour24 ? d->rowBuffer : nullptr, d->outRect.x,
                         unsigned(std::max(d->outRect.width, 0))};
  return 0;
}

LVEXPORT ULONGLONG ToolSetPoint(int x) {
  // The host passes no instance here, so the row comes from what ToolPreprocessRow published last.
  const RowOwner::Row &r = RowOwner::Current();
  if (r.colour24) return RowOwner::Colour24(r, x);
  const AdjustColorData *d = r.owner;
  if (!d || !d->rowBuffer) return 0;
  const unsigned i = unsigned(x) - unsigned(d->outRect.x);  // a column left of the row wraps
  // One unsigned comparison covers both sides: x = 9 with a row starting at 10 becomes 4294967295
  // and fails like a column past the right edge.
  if (i >= unsigned(d->outRect.width)) return 0;
  return d->getter ? d->getter(d, int(i)) : 0;
}

LVEXPORT int ToolProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  AdjustColorData *d = DataOf(s, t);
  if (!d) return 0;
  // Pointers are tested or may be null, and are cleared afterwards, so this also works after a
  // failed start or a second call.
  std::free(d->band);
  d->band = d->rowBuffer = nullptr;
  d->bandRows = 0;
  // The reader was made on runInput, so it is closed before that reference is released.
  if (d->reader) LVEndGetWARow(s, d->reader);
  d->reader = nullptr;
  if (d->runInput) d->runInput->Release();
  d->runInput = nullptr;
  // The published row can point into the band freed above and must be dropped before another pixel
  // is asked for.
  RowOwner::Forget(d);
  return 0;
}

LVEXPORT int EndTunemAnimation(LVSITE *s, LVTOOLINSTANCE *t, int redraw);

LVEXPORT int StartTunemAnimation(LVSITE *s, LVTOOLINSTANCE *t, HWND window, FRAGMENT *fragment) {
  AdjustColorData *d = DataOf(s, t);
  if (!d) return 0;
  d->site = s;
  // a picture of a kind the tool does not adjust (a paletted one; grey for Hue/Saturation)
  // shows as it is: its tables are not built for the colours the screen shows of it, and Apply
  // refuses it
  if (WA *image = LVGetImageWA(s, window, 0)) {
    const int type = image->GetType();
    image->Release();
    // The kind is range-checked before it indexes kTools.
    if (d->kind >= 0 && d->kind < 4 && !(type & kTools[d->kind].pixelTypes)) {
      // A display already running on this window is ended with a redraw, so that the adjusted
      // colours do not stay on screen.
      if (g_correction.window == window) EndTunemAnimation(s, t, 1);
      return 0;
    }
  }
  plugsupport::AnimationSetFragment(&d->anim, fragment);
  // The display works on 8-bit channels, so 48-bit colour gets the tables of type 16 and every
  // other type those of 8. This must precede SetColorCorrection, after which painting can read the
  // tables.
  BuildTables(d, d->pixelType == 16 || d->pixelType == 64 ? 16 : 8);
  ZK_DRAWCONTEXT *dc = LVGetImageDrawContext(s, window);
  g_correction.tool = t;
  g_correction.data = d;
  g_correction.window = window;
  if (dc) dc->SetColorCorrection(&g_correction);
  RedrawAnimated(s, window, dc);
  return 0;
}

LVEXPORT int EndTunemAnimation(LVSITE *s, LVTOOLINSTANCE *t, int redraw) {
  HWND window = g_correction.window;
  if (!window || !LVIsImageWnd(s, window)) return 0;
  // The live display may belong to another instance than t, and then that one's mask has to be
  // dropped.
  AdjustColorData *d = g_correction.data ? g_correction.data : DataOf(s, t);
  // Cleared before the redraw below, so that a pixel corrected in the meantime finds no data and
  // stays as it is.
  g_correction.window = nullptr;
  g_correction.tool = nullptr;
  g_correction.data = nullptr;
  ZK_DRAWCONTEXT *dc = LVGetImageDrawContext(s, window);
  // Removes the correction just when it is this module's own; one set by others stays in place.
  if (dc && dc->GetColorCorrection() == &g_correction) dc->SetColorCorrection(nullptr);
  if (d) DropAnimationMask(d);
  if (redraw) RedrawAnimated(s, window, dc);
  return 0;
}

}  // extern "C"

// The image-change hook of the Curves and Levels panes: its user word is the tool's
// number in the module's table of attached panes, never an address.
int ImageChangeHook(LVSITE *s, MSG *m, DWORD user, int *value) {
  AdjustColorData *d = PaneDataByNumber(user);
  if (!m) return 2;
  // Answered before the test of d, so these two notices get their reply even when the number no
  // longer leads to a tool.
  if (m->message == HOOKMSG_INSTALLED || m->message == HOOKMSG_REMOVED) {
    if (value) *value = 0;
    return 1;
  }
  if (!d) return 2;
  // only the image windows' class (4) carries the view and image notices
  if (m->message == 0x4DC || m->message == 0x4DD) {
    if (m->message == 0x4DD && m->wParam == 2) {
      // A null picture clears the counts, and the pane is then told to show the empty histogram.
      RecomputeHistogram(d, nullptr);
      PaneHistogramChanged(d);
    } else if (m->message == 0x4DC || m->wParam == 0 || m->wParam == 4 || m->wParam == 6) {
      WA *wa = LVGetImageWA(s, LVGetActiveImageWnd(s), 0);
      if (m->message == 0x4DD && wa && d->paneWindow)
        LVSendMessageToPane(s, d->pane, 1043, WPARAM(wa->GetType()), 0);
      RecomputeHistogram(d, wa);
      PaneHistogramChanged(d);
      if (wa) wa->Release();
    }
  }
  return 2;
}
