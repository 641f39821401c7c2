// lenscorrectfx: Spherical and Trapezoid lens correction. The whole output rectangle is
// corrected on the first row request (lensmap.cpp) and handed to the host row by row. The
// pane edits the strengths and the retain flag, picks the centre with a click into an image
// window and shows a live preview in its own control class "PREVIEWLENSCORRCLASS".
#include <ctlkit.h>
#include <fxframe.h>
#include <hostsel.h>
#include <psclamp.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "lensmap.h"

using ZkWA2000::WA;
using plugsupport::Clamped;

namespace {

// Runs two lens correction tools on one set of callbacks; the spherical flag set at initialisation
// selects the mapping and the profile section. ToolProcessBegin checks types and opens the row
// inserter, the first ToolPreprocessRow copies the source and corrects everything, later calls
// only deliver rows, and ToolProcessEnd frees the buffers. The pane procedure changes the same
// LensData and calls PostRender, which invalidates the preview and posts a message to its control.
// The preview applies the same mapping to a thumbnail, so both paths share the limits on the
// strengths.
const int kNoCentre = int(0x80000000u);

// One per tool instance, in storage obtained from the host. The parameter definitions address
// members by offsetof, so it has to stay a plain structure, and its size and offsets must fit a
// WORD.
struct LensData {
  WA *source;  // -5
  int cx, cy;  // 0, 1: the centre in image coordinates
  int strengthH, strengthV;  // 2, 3
  int retain;                // 4
  COLORREF background;       // 5
  WA *runMask;               // -27
  WA *input;                 // -4
  WA *inputMask;             // -26
  int value59;               // 59
  int value28;               // -28
  // firstRow stays 1 until the correction has succeeded. maskPresent decides whether the two mask
  // buffers exist, and picking is set while the pane has captured the mouse for choosing a centre.
  int spherical, firstRow, pixelType, terminated, picking, maskPresent, noProgress;
  INT_PTR progress;
  // Blue, green, red with padded rows, bottom row first. Allocated when the pane attaches and
  // freed when it detaches, so it is null without a pane.
  BYTE *preview;
  // 0 asks the next render to compute the picture again; otherwise the buffer is just painted.
  int previewValid;
  HWND paneWindow;
  LVPANEGROUP *pane;
  int reserved;
  LVRECT out;
  // One output row with transparency, 4 bytes a pixel or 8 for word samples; it comes from
  // GlobalAlloc and must go back through GlobalFree.
  BYTE *outRow;
  LVROWINSERTER *inserter;
  void *srcCopy;     // 3 channels a pixel, bytes or words
  BYTE *maskCopy;
  void *result;      // blue, green, red
  BYTE *resultMask;
  int rowWidth;
  int sources[2];  // the status-bar sources of this instance
  int previewW, previewH;  // the preview buffer's size
};

const fx::TypeArrays kArrays = fx::MakeTypeArrays(0x90040);
// A renamed or moved member is picked up automatically here, but the parameter numbers beside it
// are fixed in the table.
#define OFF(f) WORD(offsetof(LensData, f))
const LVPARAMDEF kSrc = {LVSP_SRCWA, 0, LVPT_WA, 1, 0, OFF(source), 0};
const LVPARAMDEF kP0 = {0, 0, 1, 1, 0, OFF(cx), 0};
const LVPARAMDEF kP1 = {1, 0, 1, 1, 0, OFF(cy), 0};
const LVPARAMDEF kP2 = {2, 0, 1, 1, 0, OFF(strengthH), 0};
const LVPARAMDEF kP3 = {3, 0, 1, 1, 0, OFF(strengthV), 0};
const LVPARAMDEF kP4 = {4, 0, 2, 1, 0, OFF(retain), 0};
const LVPARAMDEF kP5 = {5, 0, 7, 1, 0, OFF(background), 0};
const LVPARAMDEF kRunMask = {LVSP_SRCMASKWA, 0, LVPT_WA, 1, 0, OFF(runMask), 0};
const LVPARAMDEF kIn = {LVSP_INWA, 0, LVPT_WA, 1, 0, OFF(input), 0};
const LVPARAMDEF kInMask = {LVSP_INMASKWA, 0, LVPT_WA, 1, 0, OFF(inputMask), 0};
// 57 and 55 have no member behind them: ToolGetParameter answers both in its own code.
const LVPARAMDEF k57 = {57, 0, 9, 1, 4, 0, 0};
const LVPARAMDEF k59 = {59, 0, 2, 1, 0, OFF(value59), 0};
const LVPARAMDEF k28 = {LVSP_OUTOPTION, 0, 0, 1, 0, OFF(value28), 0};
const LVPARAMDEF kCopy = {55, 0, LVPT_TOOL, 1, LVPF_SET | LVPF_GET, 0, 0};
const LVPARAMDEF *const kParams[] = {&kCopy, &kSrc, &kP0, &kP1, &kP2, &kP3, &kP4, &kP5, &kRunMask, &kIn, &kInMask,
                                     &k57, &k59, &k28, nullptr};
const LVPANEDEF kPane = {0, 0, 9, 300, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
// The two entries differ only in their numbers; structure, parameters and pane are shared.
const LVTOOLDESC kTools[2] = {
    {0x300, 100, 10000, 200, WORD(sizeof(LensData)), 0x78, kArrays.fragment, kArrays.method, kArrays.caps, kParams,
     kPanes},
    {0x300, 110, 10001, 220, WORD(sizeof(LensData)), 0x78, kArrays.fragment, kArrays.method, kArrays.caps, kParams,
     kPanes},
};

const char kPreviewClass[] = "PREVIEWLENSCORRCLASS";
// Private message of the preview control: render if needed, then paint.
const UINT kRender = 0x412;

LRESULT CALLBACK LensPreviewWndProc(HWND, UINT, WPARAM, LPARAM);

// The preview class lives while the module is loaded (DllMain below).
void RegisterPreviewClass(HINSTANCE module) {
  WNDCLASSA wc = {};
  // CS_GLOBALCLASS makes the class visible to the whole process, so a dialog can create the
  // control even when another module instantiates it.
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS;
  wc.lpfnWndProc = LensPreviewWndProc;
  wc.cbWndExtra = 2 * sizeof(LONG_PTR);  // the tool instance, the site
  wc.hInstance = module;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  wc.lpszClassName = kPreviewClass;
  RegisterClassA(&wc);
}

LensData *Data(LVSITE *s, LVTOOLINSTANCE *t) { return t ? static_cast<LensData *>(LVGetDataAddress(s, t)) : nullptr; }

// Each tool remembers its strengths in its own section. It reads the spherical flag, so that must
// be set first.
const char *Section(const LensData *d) { return d->spherical ? "SphericalCorrection" : "TrapezoidCorrection"; }

// Strengths beyond -50..50 break the mapping (the Trapezoid divisor reaches 0 at 250, the
// Spherical tangent passes a right angle): they are held there wherever they come from.
int Held(int v) { return Clamped(v, -50, 50); }

// The types with 16-bit samples: 32 has one a pixel, 64 has three. Types 8 and 16 are their byte
// counterparts.
bool Wide(int type) { return type == 32 || type == 64; }

int Init(LVSITE *s, LVTOOLINSTANCE *t, int spherical) {
  LensData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  // Both coordinates at this value mean that no centre was picked, and the middle of the rectangle
  // is used.
  d->cx = d->cy = kNoCentre;
  // Must precede the profile reads, because Section chooses by it.
  d->spherical = spherical;
  d->strengthH = Held(LVGetProfileInt(s, Section(d), "HorizontalStrength", 0));
  d->strengthV = Held(LVGetProfileInt(s, Section(d), "VerticalStrength", 0));
  d->retain = LVGetProfileInt(s, Section(d), "RetainAll", 0) != 0;
  d->background = 0;
  d->terminated = 0;
  d->picking = 0;
  d->sources[0] = LVRegisterSBSource(s, 0, 1, 1);
  d->sources[1] = LVRegisterSBSource(s, 1, 1, 1);
  d->value59 = 0;
  d->value28 = 1;
  d->progress = 0;
  d->preview = nullptr;
  d->paneWindow = nullptr;
  d->pane = nullptr;
  return 0;
}

// Clearing each pointer after free makes a second call harmless.
void FreeBuffers(LensData *d) {
  for (void **p : {&d->srcCopy, reinterpret_cast<void **>(&d->maskCopy), &d->result,
                   reinterpret_cast<void **>(&d->resultMask)}) {
    free(*p);
    *p = nullptr;
  }
}

// The mapping of a w x h rectangle whose first column and row are at (x0, y0) of the image.
void MappingFor(const LensData *d, int x0, int y0, int w, int h, lens::Mapping *m) {
  int cx, cyUp;
  // Both must hold the marker; a picked centre may lie outside the rectangle and have negative
  // coordinates.
  if (d->cx == kNoCentre && d->cy == kNoCentre) {
    cx = w / 2, cyUp = h / 2;
  } else {
    // A centre outside the rectangle is moved to its nearest edge.
    cx = Clamped(d->cx - x0, 0, w - 1);
    // cyUp counts rows from the opposite end to cy: with h = 100 and cy - y0 = 30 it is 69.
    cyUp = h - 1 - Clamped(d->cy - y0, 0, h - 1);
  }
  lens::SetUp(m, d->spherical != 0, Held(d->strengthH), Held(d->strengthV), w, h, cx, cyUp, d->retain != 0);
}

// Corrects rows [from, to) of the rectangle into the result buffers.
template <class T>
void CorrectRows(LensData *d, const lens::Mapping &m, int from, int to) {
  const int w = d->out.width, h = d->out.height, top = Wide(d->pixelType) ? 65535 : 255;
  // Background components are bytes and are scaled up for word samples: 200 becomes 51200.
  const int scale = Wide(d->pixelType) ? 256 : 1;
  const int bg[3] = {GetBValue(d->background) * scale, GetGValue(d->background) * scale,
                     GetRValue(d->background) * scale};
  const T *src = static_cast<const T *>(d->srcCopy);
  T *res = static_cast<T *>(d->result);
  const bool clamp = d->maskPresent != 0;
  // Threads run this at the same time on different row ranges. They share the source copy for
  // reading and write only their own rows, so no lock is needed.
  for (int y = from; y < to; ++y) {
    T *o = res + size_t(y) * w * 3;
    for (int x = 0; x < w; ++x) {
      double fx, fy;
      // The mapping goes from output pixel to source position, so each output pixel gets a value
      // and no holes appear.
      lens::SamplePosition(m, x, y, &fx, &fy);
      int c[3];
      if constexpr (sizeof(T) == 2) lens::SampleRGB16Bilinear(src, w, h, fx, fy, bg, clamp, c, top);
      else lens::SampleRGB8Bilinear(src, w, h, fx, fy, bg, clamp, c);
      o[3 * x] = T(c[0]), o[3 * x + 1] = T(c[1]), o[3 * x + 2] = T(c[2]);
      // The mask is sampled at the same position as the colours, so it is distorted exactly like
      // the image.
      if (clamp) d->resultMask[size_t(y) * w + x] = BYTE(lens::SampleGreyBilinear(d->maskCopy, w, h, fx, fy));
    }
  }
}

// Rows of a band are shared among threads; the band ends where the user may stop the run.
template <class T>
void CorrectBand(LensData *d, const lens::Mapping &m, int from, int to) {
  // hardware_concurrency may report 0, which the lower limit turns into one thread.
  const int n = std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
  const int rows = to - from;
  // Small bands are not worth starting threads for. A full band of 31 rows stays on one thread up
  // to a width of 645 (19995 pixels).
  if (n == 1 || rows < 2 || size_t(rows) * d->out.width < 20000) return CorrectRows<T>(d, m, from, to);
  std::vector<std::thread> pool;
  // Rounded up, so at most n shares arise: 31 rows and 8 threads give shares of 4 rows, the last
  // one having 3.
  const int step = (rows + n - 1) / n;
  // The lambda copies the mapping and the bounds. The calling thread takes the first share itself.
  for (int a = from + step; a < to; a += step) pool.emplace_back([=] { CorrectRows<T>(d, m, a, std::min(a + step, to)); });
  CorrectRows<T>(d, m, from, std::min(from + step, to));
  // Waiting here is essential: the caller may abort afterwards, and the buffers are then freed.
  for (std::thread &t : pool) t.join();
}

template <class T>
int CorrectAll(LVSITE *s, LensData *d) {
  const int w = d->out.width, h = d->out.height;
  lens::Mapping m;
  MappingFor(d, d->out.x, d->out.y, w, h, &m);
  // progress is asked after rows 0, 31, 62, ...: the rows up to each of them are one band
  for (int y = 0; y < h;) {
    // From y = 1 this gives (0 + 1) * 31 + 1 = 32, from y = 32 it gives 63, so after row 0 the
    // bands have 31 rows and the last may be shorter.
    const int end = y == 0 ? 1 : std::min(h, (y / 31 + 1) * 31 + 1);
    CorrectBand<T>(d, m, y, end);
    const int last = end - 1;
    // A shorter last band generally ends off the multiples of 31 and is not reported. Without a
    // progress handle the run cannot be stopped here.
    if (last % 31 == 0 && d->progress && LVProcessAbortProc(s, d->progress, last, h)) return LVE_ABORT;
    y = end;
  }
  return 0;
}

template <class T>
bool CopySource(LensData *d, WAPIX &px, WAPIX *mpx) {
  const int w = d->out.width, h = d->out.height, type = d->pixelType;
  const int srcW = d->source->GetW(), srcH = d->source->GetH();
  // An empty source has no last row or column to repeat, and the clamping below would have no
  // valid range.
  if (srcW <= 0 || srcH <= 0) return false;
  T *dst = static_cast<T *>(d->srcCopy);
  for (int y = 0; y < h; ++y) {
    // a rectangle reaching past the source repeats its last row and column
    const BYTE *row = px.GetAccessToRow(Clamped(d->out.y + y, 0, srcH - 1));
    if (!row) return false;
    T *o = dst + size_t(y) * w * 3;
    for (int x = 0; x < w; ++x) {
      const int X = Clamped(d->out.x + x, 0, srcW - 1);
      // Grey types are spread over three equal channels, so the correction only ever handles
      // three-channel pixels.
      switch (type) {
        case 8: o[3 * x] = o[3 * x + 1] = o[3 * x + 2] = row[X]; break;
        case 16: o[3 * x] = row[3 * X], o[3 * x + 1] = row[3 * X + 1], o[3 * x + 2] = row[3 * X + 2]; break;
        // FirstRow picks WORD for this type and for 64, so the cast to T loses nothing.
        case 32: o[3 * x] = o[3 * x + 1] = o[3 * x + 2] = T(reinterpret_cast<const WORD *>(row)[X]); break;
        default: {
          const WORD *p = reinterpret_cast<const WORD *>(row) + 3 * X;
          o[3 * x] = T(p[0]), o[3 * x + 1] = T(p[1]), o[3 * x + 2] = T(p[2]);
        }
      }
    }
    if (mpx) {
      // The mask is clamped to its own size, which need not be that of the source.
      const int mW = d->runMask->GetW(), mH = d->runMask->GetH();
      const BYTE *mrow = mH > 0 ? mpx->GetAccessToRow(Clamped(d->out.y + y, 0, mH - 1)) : nullptr;
      if (!mrow) return false;
      for (int x = 0; x < w; ++x) d->maskCopy[size_t(y) * w + x] = mrow[Clamped(d->out.x + x, 0, mW - 1)];
    }
  }
  return true;
}

int FirstRow(LVSITE *s, LensData *d) {
  const int w = d->out.width, h = d->out.height;
  const size_t cell = Wide(d->pixelType) ? 2 : 1, n = size_t(w) * size_t(h);
  // Three samples a pixel whatever the type: 1000 x 800 word pixels take 4,800,000 bytes in each
  // of the two buffers.
  d->srcCopy = malloc(n * 3 * cell);
  d->result = malloc(n * 3 * cell);
  if (d->maskPresent) {
    d->maskCopy = static_cast<BYTE *>(malloc(n));
    d->resultMask = static_cast<BYTE *>(malloc(n));
  }
  // On failure the buffers already obtained stay in LensData, where FreeBuffers finds them.
  if (!d->srcCopy || !d->result || (d->maskPresent && (!d->maskCopy || !d->resultMask))) return LVE_MEMORY;
  {
    // The enclosing block ends the pixel accessors before the long correction starts; from then on
    // only the private copies are used.
    WAPIX px(d->source, 0);
    WAPIX *mpx = d->maskPresent ? new WAPIX(d->runMask, 0) : nullptr;
    if (d->maskPresent && !mpx) return LVE_MEMORY;
    const bool ok = cell == 2 ? CopySource<WORD>(d, px, mpx) : CopySource<BYTE>(d, px, mpx);
    delete mpx;
    if (!ok) return LVE_MEMORY;
  }
  return cell == 2 ? CorrectAll<WORD>(s, d) : CorrectAll<BYTE>(s, d);
}

void PostRender(LensData *d, LVSITE *s) {
  d->previewValid = 0;
  // Posting lets the caller go on without waiting for the render. If several messages queue up,
  // the first one computes the picture and the others find it valid.
  if (d->paneWindow && d->pane)
    PostMessageA(GetDlgItem(d->paneWindow, 108 + LVGetPaneIDShift(s, d->pane)), kRender, 0, 0);
}

// --- the preview control ---

COLORREF Face() { return GetSysColor(COLOR_3DFACE); }
// Rows of a DIB are padded to a multiple of four bytes: a width of 101 needs 303 and gets 304.
int Stride(int cw) { return (cw * 3 + 3) & ~3; }

void FillFace(LensData *d) {
  const COLORREF f = Face();
  for (int y = 0; y < d->previewH; ++y) {
    BYTE *r = d->preview + size_t(y) * Stride(d->previewW);
    for (int x = 0; x < d->previewW; ++x) r[3 * x] = GetBValue(f), r[3 * x + 1] = GetGValue(f), r[3 * x + 2] = GetRValue(f);
  }
}

void PaintDIB(HWND w, LensData *d) {
  HDC dc = GetDC(w);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = d->previewW;
  // A positive height makes it a bottom-up bitmap: row 0 of the buffer appears at the lower edge
  // of the control.
  bi.bmiHeader.biHeight = d->previewH;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(dc, 0, 0, DWORD(d->previewW), DWORD(d->previewH), 0, 0, 0, UINT(d->previewH), d->preview, &bi,
                    DIB_RGB_COLORS);
  ReleaseDC(w, dc);
}

void RenderLensPreview(HWND w, LVSITE *s, LVTOOLINSTANCE *t) {
  LensData *d = Data(s, t);
  // Messages can still arrive after the pane has detached, when the buffer is gone.
  if (!d || !d->preview) return;
  RECT rc;
  GetClientRect(w, &rc);
  const int cw = d->previewW, ch = d->previewH;
  int quiet = 0;
  LVGetParameter(s, t, LVSP_NOPROGRESS, 0, &quiet);
  // Without an input, or when the host asks for no progress, the control shows the plain dialog
  // colour.
  if (!d->input || quiet) {
    FillFace(d);
    PaintDIB(w, d);
    return;
  }
  const int W = d->input->GetW(), H = d->input->GetH(), type = d->input->GetType();
  int tw, th, ox, oy;
  // Wide images use the full width and are centred vertically: 400 x 200 in a 100 x 100 control
  // becomes 100 x 50 at oy = 25.
  if (W > H) {
    tw = cw, th = H * cw / W, ox = 0, oy = ch / 2 - th / 2;
  } else {
    // the thumbnail's width follows the control's height
    th = ch, tw = W * ch / H, oy = 0, ox = std::max(cw / 2 - tw / 2, 0);
  }
  tw = std::min(tw, cw), th = std::min(th, ch);
  if (d->previewValid) {
    PaintDIB(w, d);
    return;
  }
  FillFace(d);
  if (tw > 0 && th > 0 && W > 0 && H > 0) {
    std::vector<BYTE> thumb(size_t(tw) * th * 3);
    {
      WAPIX px(d->input, 0);
      WAPIX *mpx = d->inputMask ? new WAPIX(d->inputMask, 0) : nullptr;
      const int bg[3] = {GetBValue(d->background), GetGValue(d->background), GetRValue(d->background)};
      for (int r = 0; r < th; ++r) {
        // Nearest source row, with a 64-bit product so that large images do not overflow.
        const int sy = int(int64_t(r) * H / th);
        const BYTE *row = px.GetAccessToRow(sy);
        const BYTE *mrow = mpx ? mpx->GetAccessToRow(sy) : nullptr;
        // The thumbnail starts zeroed, so an unreadable row stays black.
        if (!row) continue;
        for (int c = 0; c < tw; ++c) {
          const int sx = int(int64_t(c) * W / tw);
          int v[3];
          switch (type) {
            case 8: v[0] = v[1] = v[2] = row[sx]; break;
            case 16: v[0] = row[3 * sx], v[1] = row[3 * sx + 1], v[2] = row[3 * sx + 2]; break;
            // Word samples are cut to their high byte, since the preview has 8 bits a channel.
            case 32: v[0] = v[1] = v[2] = reinterpret_cast<const WORD *>(row)[sx] >> 8; break;
            default: {
              const WORD *p = reinterpret_cast<const WORD *>(row) + 3 * sx;
              v[0] = p[0] >> 8, v[1] = p[1] >> 8, v[2] = p[2] >> 8;
            }
          }
          BYTE *o = &thumb[(size_t(r) * tw + c) * 3];
          // The mask blends the pixel with the background: value 200, background 0 and mask 128
          // give 25600 / 255 = 100.
          for (int k = 0; k < 3; ++k) o[k] = BYTE(mrow ? (v[k] * mrow[sx] + bg[k] * (255 - mrow[sx])) / 255 : v[k]);
        }
      }
      delete mpx;
    }
    lens::Mapping m;
    int cx, cyUp;
    if (d->cx == kNoCentre && d->cy == kNoCentre) {
      cx = tw / 2, cyUp = th / 2;
    } else {
      // The picked centre is scaled from image to thumbnail: 200 of 400 columns becomes 50 of 100.
      cx = d->cx < 0 ? 0 : d->cx >= W ? tw - 1 : int(int64_t(d->cx) * tw / W);
      // Scaled and reversed as in MappingFor. With H = 200 and th = 50, cy = 0 gives 49 and cy =
      // 199 gives 0, the same ends the two limits use.
      cyUp = d->cy < 0 ? th - 1 : d->cy >= H ? 0 : int(int64_t(H - d->cy - 1) * th / H);
    }
    lens::SetUp(&m, d->spherical != 0, Held(d->strengthH), Held(d->strengthV), tw, th, cx, cyUp, d->retain != 0);
    const int bg[3] = {GetBValue(d->background), GetGValue(d->background), GetRValue(d->background)};
    for (int r = 0; r < th; ++r) {
      BYTE *o = d->preview + size_t(oy + r) * Stride(cw) + size_t(ox) * 3;
      for (int c = 0; c < tw; ++c) {
        double fx, fy;
        lens::SamplePosition(m, c, r, &fx, &fy);
        int v[3];
        // The clamp argument is false because the mask has already been blended into the
        // thumbnail.
        lens::SampleRGB8Bilinear(thumb.data(), tw, th, fx, fy, bg, false, v);
        o[3 * c] = BYTE(v[0]), o[3 * c + 1] = BYTE(v[1]), o[3 * c + 2] = BYTE(v[2]);
      }
    }
    d->previewValid = 1;
    PaintDIB(w, d);
    HDC dc = GetDC(w);
    // SetPixel counts down from the top while buffer rows count up from the bottom, so the
    // reversed cyUp can be added directly.
    const int mx = ox + cx, my = oy + cyUp;
    const POINT plus[5] = {{mx, my}, {mx - 1, my}, {mx + 1, my}, {mx, my - 1}, {mx, my + 1}};
    for (const POINT &p : plus) SetPixel(dc, p.x, p.y, RGB(255, 0, 0));
    ReleaseDC(w, dc);
    return;
  }
  d->previewValid = 1;
  PaintDIB(w, d);
}

LRESULT CALLBACK LensPreviewWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The empty BeginPaint and EndPaint pair validates the window; without it Windows would keep
      // sending WM_PAINT. The drawing follows in the posted message through GetDC.
      BeginPaint(w, &ps);
      EndPaint(w, &ps);
      PostMessageA(w, kRender, 0, 0);
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(w);
      return 0;
    case kRender: {
      auto *t = reinterpret_cast<LVTOOLINSTANCE *>(GetWindowLongPtrA(w, 0));
      auto *s = reinterpret_cast<LVSITE *>(GetWindowLongPtrA(w, sizeof(LONG_PTR)));
      // Both window words are zero until the pane has attached, and nothing is drawn before that.
      if (t && s) RenderLensPreview(w, s, t);
      return 0;
    }
  }
  return DefWindowProcA(w, msg, wp, lp);
}

// Common end of picking for a click, a right click, Escape and the detaching of the pane: it gives
// the mouse back and clears both status-bar texts.
void StopPicking(LVSITE *s, LensData *d) {
  d->picking = 0;
  ReleaseCapture();
  LVDeleteSBMessage(s, d->sources[0], 0);
  LVDeleteSBMessage(s, d->sources[1], 0);
}

// The image window under a point of the pane's client area, null when there is none.
HWND ImageWindowAt(LVSITE *s, HWND pane, POINT client, POINT *inImage) {
  POINT p = client;
  ClientToScreen(pane, &p);
  // The point may hit a child of an image window, so the search climbs through the parents.
  // inImage is set only when a window is returned.
  for (HWND w = WindowFromPoint(p); w; w = GetParent(w)) {
    if (!LVIsImageWnd(s, w)) continue;
    if (IsIconic(w)) return nullptr;
    POINT c = p;
    ScreenToClient(w, &c);
    *inImage = c;
    return w;
  }
  return nullptr;
}

}  // namespace

extern "C" {

LVAPI_C BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) RegisterPreviewClass(instance);
  // Windows does not remove a DLL's classes when it unloads, and a class left behind would point
  // to a window procedure that is no longer there.
  if (reason == DLL_PROCESS_DETACH) UnregisterClassA(kPreviewClass, instance);
  return TRUE;
}

LVEXPORT int ToolEntryPoint(LVSITE *s) {
  for (const LVTOOLDESC &t : kTools) LVRegisterTool(s, &t);
  return 0;
}

LVEXPORT int ToolSInit(LVSITE *s, LVTOOLINSTANCE *t) { return Init(s, t, 1); }
LVEXPORT int ToolTInit(LVSITE *s, LVTOOLINSTANCE *t) { return Init(s, t, 0); }

LVEXPORT int ToolTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  LensData *d = Data(s, t);
  if (!d) return 0;
  // Init reads these back, so the next instance of the same tool starts with them. The centre is
  // not stored.
  LVWriteProfileInt(s, Section(d), "HorizontalStrength", Held(d->strengthH));
  LVWriteProfileInt(s, Section(d), "VerticalStrength", Held(d->strengthV));
  LVWriteProfileInt(s, Section(d), "RetainAll", d->retain != 0);
  // From now on ToolSetParameter no longer passes a background colour on to the host.
  d->terminated = 1;
  for (int &src : d->sources) {
    if (src) LVUnregisterSBSource(s, src);
    src = 0;
  }
  return 0;
}

LVEXPORT int ToolGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int, void *out) {
  if (id == 55) {  // the preview's copy takes the settings
    // The out argument points to the instance that receives the settings; t is the one they come
    // from.
    LVTOOLINSTANCE *other = out ? *static_cast<LVTOOLINSTANCE **>(out) : nullptr;
    LensData *d = Data(s, t);
    // Only instances of the same tool are accepted, so the spherical flag already agrees and need
    // not be copied.
    if (!d || !other || LVGetToolID(s, other) != LVGetToolID(s, t)) return LVE_BADARG;
    LensData *o = Data(s, other);
    o->cx = d->cx, o->cy = d->cy, o->strengthH = d->strengthH, o->strengthV = d->strengthV;
    o->retain = d->retain, o->background = d->background;
    return 0;
  }
  if (id == 57) {
    WA *wa = nullptr;
    if (int e = LVGetOutWA(s, t, &wa)) return e;
    // The output area is reported with its origin at (0, 0), and is empty when there is no output.
    LVRECT r = {0, 0, wa ? wa->GetW() : 0, wa ? wa->GetH() : 0};
    if (wa) wa->Release();
    return LVCopyParameter(s, out, &r, 9, 0);
  }
  if (id == 5 && out) LVGetBackgroundColor(s, static_cast<COLORREF *>(out));
  return 0;
}

LVEXPORT int ToolSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  LensData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  if (id == 55) return 0;
  if (id == 5 && value && !d->terminated) LVSetBackgroundColor(s, *static_cast<COLORREF *>(value));
  const int e = LVDefSetParameter(s, t, id, index, value);
  // The default handler may have stored any value in the members, so the limits are applied after
  // it.
  d->strengthH = Held(d->strengthH), d->strengthV = Held(d->strengthV);
  return e;
}

LVEXPORT int ToolSHelp(LVSITE *s) { return LVCallStandardHelp(s, LvThisModule(), 20000); }
LVEXPORT int ToolTHelp(LVSITE *s) { return LVCallStandardHelp(s, LvThisModule(), 20001); }

LVEXPORT int ToolProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  LensData *d = Data(s, t);
  if (!d) return 0;
  FreeBuffers(d);
  if (d->outRow) GlobalFree(d->outRow);
  d->outRow = nullptr;
  fx::EndInserter(s, t, d->inserter);
  fx::CloseProgress(s, d->progress);
  // A run may have changed the input image, so an open pane shows a fresh preview.
  if (d->pane) PostRender(d, s);
  return 0;
}

LVEXPORT int ToolProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  LensData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  // Cleared before the first early return, so ToolProcessEnd cannot free pointers left from a
  // previous run.
  d->srcCopy = d->result = nullptr, d->maskCopy = d->resultMask = nullptr;
  d->outRow = nullptr, d->inserter = nullptr, d->progress = 0;
  if (!d->source) return 114;
  if (int e = fx::OutType(s, t, &d->pixelType)) return e;
  if (d->source->GetType() != d->pixelType) return 114;  // rows are read as the output's type
  if (int e = LVGetOutRectE(s, t, &d->out)) return e;
  d->strengthH = Held(d->strengthH), d->strengthV = Held(d->strengthV);
  // Bit 0 of value59 switches an existing mask off.
  d->maskPresent = d->runMask && !(d->value59 & 1);
  d->firstRow = 1;
  fx::OpenProgress(s, t, LvThisModule(), &d->noProgress, &d->progress);
  d->inserter = LVInitInsertProcessedRow(s, t, &d->rowWidth, 0);
  if (!d->inserter) return 114;
  // At least one pixel is allocated, so an empty rectangle does not count as a failure here.
  d->outRow = static_cast<BYTE *>(GlobalAlloc(GMEM_FIXED, size_t(std::max(d->out.width, 1)) * (Wide(d->pixelType) ? 8 : 4)));
  if (!d->outRow) return 114;
  LVGetBackgroundColor(s, &d->background);
  return 0;
}

LVEXPORT int ToolPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int row) {
  LensData *d = Data(s, t);
  if (!d || !d->outRow || !d->inserter) return 114;
  if (d->out.width <= 0 || d->out.height <= 0) return 0;
  if (d->firstRow) {
    // An abort or an error is passed on with firstRow still set, so no row is delivered from
    // incomplete buffers.
    if (int e = FirstRow(s, d)) return e;
    d->firstRow = 0;
  }
  // Host rows are image rows and the buffers start at the rectangle: with out.y = 20, row 25 is
  // buffer row 5. Rows outside are accepted and ignored.
  const int j = row - d->out.y;
  if (j < 0 || j >= d->out.height) return 0;
  const int w = d->out.width;
  const bool wide = Wide(d->pixelType), grey = d->pixelType == 8 || d->pixelType == 32;
  for (int x = 0; x < w; ++x) {
    const size_t at = (size_t(j) * w + x) * 3;
    unsigned b, g, r;
    if (wide) {
      const WORD *p = static_cast<const WORD *>(d->result) + at;
      b = p[0], g = p[1], r = p[2];
    } else {
      const BYTE *p = static_cast<const BYTE *>(d->result) + at;
      b = p[0], g = p[1], r = p[2];
    }
    // The three channels started out equal for grey types; taking one guarantees that the output
    // is grey.
    if (grey) r = g = b;
    // The output carries transparency, the inverse of the mask: 255 in the mask gives 0. Times 257
    // stretches it to words, with 255 becoming 65535.
    unsigned tr = d->maskPresent ? 255u - d->resultMask[size_t(j) * w + x] : 0;
    if (wide) tr = tr * 257;
    fx::PutPixel(d->outRow, x, wide, r, g, b, tr);
  }
  return LVInsertProcessedRow(s, t, row, d->outRow, d->inserter);
}

LVEXPORT INT_PTR LDistDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) {
  LensData *d = user ? Data(s, user->tool) : nullptr;
  if (!d) return 0;
  const int shift = d->pane ? LVGetPaneIDShift(s, d->pane) : 0;
  switch (msg) {
    case WM_PANEATTACH: {
      d->paneWindow = window;
      d->pane = fx::AttachedPane(s, window, user, lp);
      // The shift is taken again because the one above was computed before d->pane was set for
      // this window.
      const int sh = d->pane ? LVGetPaneIDShift(s, d->pane) : 0;
      HWND preview = GetDlgItem(window, 108 + sh);
      // LensPreviewWndProc reads these two words to find its tool; they must agree with
      // cbWndExtra.
      SetWindowLongPtrA(preview, 0, reinterpret_cast<LONG_PTR>(user->tool));
      SetWindowLongPtrA(preview, sizeof(LONG_PTR), reinterpret_cast<LONG_PTR>(s));
      for (int id : {1011, 1012}) {
        HWND e = GetDlgItem(window, id + sh);
        const int v = Held(id == 1011 ? d->strengthH : d->strengthV);
        SendMessageA(e, CTLKIT_SETINTRANGE, WPARAM(-50), LPARAM(50));
        SendMessageA(e, CTLKIT_SETINTVALUE, 0, LPARAM(v));
      }
      CheckDlgButton(window, 1013 + sh, d->retain ? BST_CHECKED : BST_UNCHECKED);
      d->picking = 0;
      RECT rc = {};
      GetClientRect(preview, &rc);
      // Releases the buffer of an earlier attachment, if there was one; Init sets the pointer to
      // null for the first.
      free(d->preview);
      d->previewW = std::max(int(rc.right), 0), d->previewH = std::max(int(rc.bottom), 0);
      // The extra 4 bytes keep the request above zero when the control has no area.
      d->preview = static_cast<BYTE *>(malloc(size_t(Stride(d->previewW)) * d->previewH + 4));
      if (d->preview) FillFace(d);
      d->previewValid = 0;
      LVGetBackgroundColor(s, &d->background);
      return 1;
    }
    case WM_PANEDETACH:
      // Closing the pane while picking must release the capture, or the mouse would stay tied to
      // it.
      if (d->picking) StopPicking(s, d);
      d->paneWindow = nullptr;
      d->pane = nullptr;
      free(d->preview);
      d->preview = nullptr;
      return 1;
    case 0x4E1:
      LVGetBackgroundColor(s, &d->background);
      PostRender(d, s);
      return 0;
    case WM_COMMAND: {
      const int id = LOWORD(wp) - shift;
      if (id == 1011 || id == 1012) {
        if (HIWORD(wp) == EN_CHANGE) {
          BOOL ok = FALSE;
          const int v = int(GetDlgItemInt(window, id + shift, &ok, TRUE));
          // An empty field or a lone minus sign does not parse, and the former strength stays
          // while the user is typing.
          if (ok) {
            const int held = Held(v);
            (id == 1011 ? d->strengthH : d->strengthV) = held;
            // Typing 75 stores 50 and puts 50 back into the field. An acceptable value is not
            // rewritten, so a notification caused by the correction ends here.
            if (held != v) SendMessageA(GetDlgItem(window, id + shift), CTLKIT_SETINTVALUE, 0, LPARAM(held));
            PostRender(d, s);
            LVPreview_Refresh(s, user->tool);
          }
        }
        return 1;
      }
      if (id == 1013) {
        // Toggled rather than read from the button, which works because the pane sets the button
        // from the same flag when it attaches.
        d->retain = !d->retain;
        PostRender(d, s);
        LVPreview_Refresh(s, user->tool);
        return 1;
      }
      if (id == 1014) {
        // The capture brings mouse messages from outside the pane here, so the click can land in
        // an image window.
        SetCapture(window);
        d->picking = 1;
        SetCursor(LoadCursorA(LvThisModule(), MAKEINTRESOURCEA(101)));
        char text[128] = {};
        fx::LoadText(1000, text, sizeof text);
        LVSetSBMessage(s, d->sources[0], text);
        return 1;
      }
      return 0;
    }
    case WM_HELP: {
      const fx::HelpPair pairs[4] = {{1014, 20800}, {1011, 20801}, {1012, 20802}, {1013, 20803}};
      return fx::PaneHelp(s, d->pane, lp, pairs, 4) ? 1 : 0;
    }
    case WM_MOUSEMOVE: {
      if (!d->picking) return 0;
      // Captured positions can be left of or above the pane. The cast to short restores the sign:
      // 65531 becomes -5.
      POINT p = {short(LOWORD(lp)), short(HIWORD(lp))}, c;
      HWND img = ImageWindowAt(s, window, p, &c);
      POINT at = p;
      ClientToScreen(window, &at);
      // Coordinates are shown only over the client area, not over the title bar or frame of an
      // image window.
      if (img && SendMessageA(img, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y)) == HTCLIENT) {
        WA *wa = LVGetImageWA(s, img, 0);
        const int H = wa ? wa->GetH() : 0;
        if (wa) wa->Release();
        LVClientToWA(s, img, &c, 0x20);
        char text[64];
        // The row is shown counted from the opposite end to the stored one: in 200 rows, 0 reads
        // as 199.
        snprintf(text, sizeof text, "(%d,%d)", int(c.x), int(H - 1 - c.y));
        LVSetSBMessage(s, d->sources[1], text);
      } else {
        LVDeleteSBMessage(s, d->sources[1], 0);
      }
      return 0;
    }
    case WM_LBUTTONDOWN: {
      if (!d->picking) return 0;
      // Any left click ends the picking; one that misses the images only beeps and leaves the old
      // centre.
      StopPicking(s, d);
      POINT p = {short(LOWORD(lp)), short(HIWORD(lp))}, c;
      HWND img = ImageWindowAt(s, window, p, &c);
      if (!img) {
        MessageBeep(MB_ICONHAND);
        return 0;
      }
      LVClientToWA(s, img, &c, 0x20);
      const POINT org = LVGetImageOrg(s, img);
      // The image's origin turns the position into image coordinates, from which MappingFor
      // subtracts the rectangle's origin.
      d->cx = c.x + org.x, d->cy = c.y + org.y;
      PostRender(d, s);
      LVPreview_Refresh(s, user->tool);
      return 1;
    }
    case WM_RBUTTONDOWN:
      if (!d->picking) return 0;
      StopPicking(s, d);
      return 1;
    case WM_KEYDOWN:
      if (!d->picking || wp != VK_ESCAPE) return 0;
      StopPicking(s, d);
      return 1;
  }
  return 0;
}

}  // extern "C"
