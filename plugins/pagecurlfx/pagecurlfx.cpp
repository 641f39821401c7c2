// pagecurlfx: Page Curl. One corner of the selection's rectangle rolls up into a cone: the
// roll shows the shaded back of the sheet, the part the sheet no longer covers shows the
// background colour, and the sheet beside the roll's open end is darkened. Every pixel of
// the rectangle is computed (curlgeom.cpp) and the host's inserter writes it under the
// selection.
#include <ctlkit.h>
#include <fxframe.h>
#include <hostsel.h>
#include <psclamp.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "curlgeom.h"

using ZkWA2000::WA;
using plugsupport::Clamped;

namespace {

// Renders a rolled-up page corner row by row, from settings that come from the profile, the
// parameters or the pane. ToolProcessBegin must succeed first: it fixes the output rectangle,
// opens the source, obtains the inserter and row buffer, and computes the geometry.
// ToolPreprocessRow then lets RenderRow classify and colour the pixels of one row and hand them to
// the inserter, and ToolProcessEnd releases the run's resources. All of this state lives in the
// instance data, where phase and direction are held to their valid ranges before use.
struct PageCurlData {
  COLORREF background;  // 0
  int pad0;
  WA *source;     // -5
  int phase;      // 1
  int direction;  // 2
  int pixelType;
  curl::Geometry geometry;
  HWND paneWindow;
  LVPANEGROUP *pane;
  LVROWINSERTER *inserter;
  BYTE *row;
  int rowWidth;
  LVRECT out;
  WAPIX *srcPix;
  int terminated;
  // the run's frame and the source's size
  curl::Frame frame;
  int srcW, srcH;
};

const fx::TypeArrays kArrays = fx::MakeTypeArrays(0x10040);
// Offsets and the structure's size are narrowed to WORD, so PageCurlData has to stay below 64 KB.
#define OFF(f) WORD(offsetof(PageCurlData, f))
const LVPARAMDEF kColour = {0, 0, 7, 1, 6, OFF(background), 0};
const LVPARAMDEF kSrc = {LVSP_SRCWA, 0, LVPT_WA, 1, 0, OFF(source), 0};
const LVPARAMDEF kPhase = {1, 0, 1, 1, 2, OFF(phase), 0};
const LVPARAMDEF kDirection = {2, 0, 1, 1, 2, OFF(direction), 0};
// The copy parameter has no field behind it; ToolGetParameter and ToolSetParameter handle id 55
// before the default handlers are reached.
const LVPARAMDEF kCopy = {55, 0, LVPT_TOOL, 1, LVPF_SET | LVPF_GET, 0, 0};
const LVPARAMDEF *const kParams[] = {&kCopy, &kColour, &kSrc, &kPhase, &kDirection, nullptr};
const LVPANEDEF kPane = {0, 0, 9, 300, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
const LVTOOLDESC kTool = {0x300, 100, 10000, 200, WORD(sizeof(PageCurlData)), 0x78, kArrays.fragment,
                          kArrays.method, kArrays.caps, kParams, kPanes};

const char kSection[] = "Pagec";
// Indexed by direction, in step with the buttons 1021 to 1028.
const int kIcons[8] = {1018, 1012, 1013, 1014, 1015, 1016, 1017, 1011};

PageCurlData *Data(LVSITE *s, LVTOOLINSTANCE *t) {
  return t ? static_cast<PageCurlData *>(LVGetDataAddress(s, t)) : nullptr;
}

// Phases of 100 or more break the geometry (the tangent passes a right angle); a direction
// outside 0..7 is the default one.
int HeldPhase(int a) { return Clamped(a, 1, 99); }
int HeldDirection(int d) { return d >= 0 && d <= 7 ? d : 7; }

// Source channels of pixel x (image column) of row y: grey in c[0]; colour as blue, green, red
// (the evaluation order); the column held to the source.
void Channels(PageCurlData *d, const BYTE *row, int x, int c[3]) {
  x = Clamped(x, 0, d->srcW - 1);
  switch (d->pixelType) {
    case 8: c[0] = row[x]; break;
    case 16: c[0] = row[3 * x], c[1] = row[3 * x + 1], c[2] = row[3 * x + 2]; break;
    case 32: c[0] = reinterpret_cast<const WORD *>(row)[x]; break;
    // Any other type is read as three 16-bit values per pixel, so 3 * x counts words here and not
    // bytes.
    default: {
      const WORD *w = reinterpret_cast<const WORD *>(row) + 3 * x;
      c[0] = w[0], c[1] = w[1], c[2] = w[2];
    }
  }
}

// Computes one row from left to right, an order that matters because roll pixels and smoothed
// pixels both use the value just written to their left. Where the class changes between
// neighbours, the pixel is replaced by an average to soften the border.
int RenderRow(LVSITE *s, LVTOOLINSTANCE *t, PageCurlData *d, int y) {
  const int W = d->rowWidth, n = fx::Channels(d->pixelType), wide = fx::IsWide(d->pixelType);
  const BYTE *rows[3];
  rows[1] = d->srcPix->GetAccessToRow(y);
  if (!rows[1]) return LVE_MEMORY;
  // the rows above and below, or this row where they do not exist
  rows[0] = y - 1 >= 0 ? d->srcPix->GetAccessToRow(y - 1) : nullptr;
  rows[2] = y + 1 < d->srcH ? d->srcPix->GetAccessToRow(y + 1) : nullptr;
  if (!rows[0]) rows[0] = rows[1];
  if (!rows[2]) rows[2] = rows[1];
  const COLORREF bgc = d->background;
  int bg[3] = {0, 0, 0};
  if (n == 1) {
    // A single-channel image takes the blue byte of the background as its grey level.
    bg[0] = GetBValue(bgc);
  } else {
    bg[0] = GetBValue(bgc), bg[1] = GetGValue(bgc), bg[2] = GetRValue(bgc);
  }
  if (wide)
    for (int &b : bg) b *= 256;
  // The geometry counts from the output rectangle's corner while the source is addressed in image
  // coordinates, so the two are kept apart.
  const int yr = y - d->out.y, x0 = d->out.x;
  int last[3] = {}, value[3] = {}, src[3] = {};
  // The first pixel has no left neighbour, so its own source value stands in for one.
  Channels(d, rows[1], x0, last);
  curl::CURLCLASS prev = curl::CURL_PAGE, cls = curl::CURL_PAGE;
  // Column and row offsets of seven neighbours. The left one, {-1, 0}, is absent because the sum
  // starts with last, which makes eight terms.
  static const int kSamples[7][2] = {{0, 1}, {1, 0}, {-1, 1}, {1, 1}, {0, -1}, {-1, -1}, {1, -1}};
  for (int x = 0; x < W; ++x) {
    Channels(d, rows[1], x0 + x, src);
    // The class depends on position alone, so the channels agree and the one left by the final
    // channel holds for the pixel.
    for (int k = 0; k < n; ++k) value[k] = curl::CurlPixel(src[k], last[k], bg[k], x, y - d->out.y, d->frame, &cls, wide);
    if (x == 0) {
      prev = cls;
    } else if (cls != prev) {
      // Updated at once, so that only the first pixel after a border is smoothed and not the run
      // that follows.
      prev = cls;
      int sum[3] = {last[0], last[1], last[2]};
      for (const auto &o : kSamples) {
        int sv[3] = {};
        Channels(d, rows[1 + o[1]], x0 + x + o[0], sv);
        curl::CURLCLASS ignored;
        // The sample's own source serves as its left value too, since no finished output exists
        // for these positions.
        for (int k = 0; k < n; ++k) sum[k] += curl::CurlPixel(sv[k], sv[k], bg[k], x + o[0], yr + o[1], d->frame, &ignored, wide);
      }
      // The pixel's own value is dropped: with last at 40 and seven samples of 120 the result is
      // 880 / 8 = 110.
      for (int k = 0; k < n; ++k) value[k] = sum[k] / 8;
    }
    if (n == 1) fx::PutPixel(d->row, x, wide, unsigned(value[0]), unsigned(value[0]), unsigned(value[0]));
    else fx::PutPixel(d->row, x, wide, unsigned(value[2]), unsigned(value[1]), unsigned(value[0]));
    // Takes the smoothed value where there was one, so the softening carries on into a roll that
    // starts here.
    for (int k = 0; k < n; ++k) last[k] = value[k];
  }
  return LVInsertProcessedRow(s, t, y, d->row, d->inserter);
}

}  // namespace

extern "C" {

LVEXPORT int ToolEntryPoint(LVSITE *s) { return LVRegisterTool(s, &kTool); }

LVEXPORT int ToolInit(LVSITE *s, LVTOOLINSTANCE *t) {
  PageCurlData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  d->terminated = 0;
  d->phase = HeldPhase(LVGetProfileInt(s, kSection, "A", 10));
  d->direction = HeldDirection(LVGetProfileInt(s, kSection, "Direction", 7));
  return 0;
}

LVEXPORT int ToolTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  PageCurlData *d = Data(s, t);
  if (!d) return 0;
  LVWriteProfileInt(s, kSection, "A", HeldPhase(d->phase));
  LVWriteProfileInt(s, kSection, "Direction", HeldDirection(d->direction));
  // From now on a change of parameter 0 stays in the instance and no longer sets the host's
  // background colour.
  d->terminated = 1;
  return 0;
}

LVEXPORT int ToolGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  if (id == 55) {  // the preview's copy takes the settings
    LVTOOLINSTANCE *other = value ? *static_cast<LVTOOLINSTANCE **>(value) : nullptr;
    PageCurlData *d = Data(s, t);
    // The other instance's data is about to be treated as PageCurlData, which holds only for the
    // same tool.
    if (!d || !other || LVGetToolID(s, other) != LVGetToolID(s, t)) return LVE_BADARG;
    PageCurlData *o = Data(s, other);
    // Settings alone are copied; the row buffer and other run pointers stay with their instance,
    // which releases them in ToolProcessEnd.
    o->phase = d->phase, o->direction = d->direction, o->background = d->background;
    return 0;
  }
  if (int e = LVDefGetParameter(s, t, id, index, value)) return e;
  // Replaces the stored colour just fetched with the host's current background.
  if (id == 0 && value) LVGetBackgroundColor(s, static_cast<COLORREF *>(value));
  return 0;
}

LVEXPORT int ToolSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  PageCurlData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  if (id == 55) return 0;
  if (int e = LVDefSetParameter(s, t, id, index, value)) return e;
  if (id == 0 && !d->terminated) LVSetBackgroundColor(s, d->background);
  // The default handler has already stored the raw value, so it is corrected afterwards: 150
  // becomes 99.
  if (id == 1) d->phase = HeldPhase(d->phase);
  if (id == 2) d->direction = HeldDirection(d->direction);
  return 0;
}

LVEXPORT int ToolHelp(LVSITE *s) { return LVCallStandardHelp(s, LvThisModule(), 20000); }

LVEXPORT int ToolProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  PageCurlData *d = Data(s, t);
  if (!d) return 0;
  if (d->row) GlobalFree(d->row);
  // Cleared so that a later ToolPreprocessRow is refused instead of writing to freed memory.
  d->row = nullptr;
  fx::EndInserter(s, t, d->inserter);
  fx::DeleteAccessor(d->srcPix);
  return 0;
}

LVEXPORT int ToolProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  PageCurlData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  // Cleared before the first return, so that ToolProcessEnd finds no pointers of an earlier run if
  // this one stops early.
  d->row = nullptr, d->inserter = nullptr, d->srcPix = nullptr;
  if (!d->source) return 114;
  LVGetBackgroundColor(s, &d->background);
  WA *wa = nullptr;
  if (int e = LVGetOutWA(s, t, &wa)) return e;
  if (!wa) return 114;
  d->pixelType = wa->GetType();
  FRAGMENT *frag = nullptr;
  if (int e = LVGetOutFrg(s, t, &frag)) {
    wa->Release();
    return e;
  }
  // The result is examined only after the fragment and the work area have been let go, so a
  // failure leaks neither.
  const int e = LVGetOutRect(s, frag, wa, &d->out, 1);
  if (frag) DeleteFragment(frag);
  wa->Release();
  if (e) return e;
  d->srcW = d->source->GetW(), d->srcH = d->source->GetH();
  if (d->source->GetType() != d->pixelType || d->srcW <= 0) return 114;  // rows are read as the output's type
  // From here on a failing return leaves what was obtained in the instance, and ToolProcessEnd is
  // what releases it.
  d->srcPix = new WAPIX(d->source, 0);
  if (!d->srcPix) return LVE_MEMORY;
  d->inserter = LVInitInsertProcessedRow(s, t, &d->rowWidth, 0);
  if (!d->inserter) return 114;
  // Eight bytes a pixel leave room for three 16-bit channels, and a width of 0 still allocates one
  // pixel.
  d->row = static_cast<BYTE *>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size_t(std::max(d->rowWidth, 1)) * 8));
  if (!d->row) return 114;
  // values written straight into the instance are held here
  d->phase = HeldPhase(d->phase);
  d->direction = HeldDirection(d->direction);
  // The geometry spans the output rectangle, not the source, which is why RenderRow subtracts
  // out.x and out.y.
  if (curl::PrepareCurl(&d->frame, d->phase, d->direction, d->out.width, d->out.height)) d->geometry = d->frame.g;
  return 0;
}

LVEXPORT int ToolPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  PageCurlData *d = Data(s, t);
  if (!d || !d->row || !d->srcPix) return 114;
  if (y < 0 || y >= d->srcH) return LVE_MEMORY;
  return RenderRow(s, t, d, y);
}

LVEXPORT INT_PTR ColorDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) {
  PageCurlData *d = user ? Data(s, user->tool) : nullptr;
  if (!d) return 0;
  // Control ids in the pane are offset by this shift; it is 0 while no pane is attached.
  const int shift = d->pane ? LVGetPaneIDShift(s, d->pane) : 0;
  switch (msg) {
    case WM_PANEATTACH: {
      d->paneWindow = window;
      d->pane = fx::AttachedPane(s, window, user, lp);
      // Read again, because the shift above was taken before the pane was attached.
      const int sh = d->pane ? LVGetPaneIDShift(s, d->pane) : 0;
      SendMessageA(GetDlgItem(window, 1002 + sh), CTLKIT_SETINTRANGE, 1, 99);
      SetDlgItemInt(window, 1002 + sh, UINT(HeldPhase(d->phase)), FALSE);
      const int dir = HeldDirection(d->direction);
      for (int k = 0; k < 8; ++k) {
        HWND b = GetDlgItem(window, 1021 + k + sh);
        SendMessageA(b, BM_SETCHECK, k == dir ? BST_CHECKED : BST_UNCHECKED, 0);
        HICON icon = LoadIconA(LvThisModule(), MAKEINTRESOURCEA(kIcons[k]));
        if (icon) SendMessageA(b, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
      }
      return 1;
    }
    case WM_PANEDETACH:
      d->paneWindow = nullptr;
      d->pane = nullptr;
      return 1;
    case WM_COMMAND: {
      const int id = LOWORD(wp) - shift;
      if (id == 1002) {
        if (HIWORD(wp) == EN_CHANGE) {
          BOOL ok = FALSE;
          const int v = int(GetDlgItemInt(window, 1002 + shift, &ok, TRUE));
          // Text that is not a number leaves the phase alone, and a typed 150 is kept as 99.
          if (ok) d->phase = HeldPhase(v);
        }
        return 1;
      }
      if (id >= 1021 && id <= 1028) {
        // The id range already limits the result to 0..7.
        d->direction = id - 1021;
        return 1;
      }
      return 0;
    }
    case WM_HELP: {
      const fx::HelpPair pairs[1] = {{1002, 17100}};
      fx::PaneHelp(s, d->pane, lp, pairs, 1);
      return 0;
    }
  }
  return 0;
}

}  // extern "C"
