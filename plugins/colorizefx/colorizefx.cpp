// colorizefx: every pixel of a colour image takes the hue and saturation of the foreground
// colour and keeps its own lightness; the live animation shows it on screen.
#include <psanimate.h>
#include <psclamp.h>
#include <pshsl.h>
#include <psworkarea.h>
#include <hostsel.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

using ZkWA2000::WA;

namespace {

// Recolours an image with the hue and saturation of the host's foreground colour while each pixel
// keeps its lightness. A run takes the colour in ToolProcessBegin, converts one row per
// ToolPreprocessRow call and releases its resources in ToolProcessEnd. The live animation computes
// the same 8-bit result pixel by pixel through one global colour correction, blended by the
// layer's coverage. Both paths share the hue and saturation fields of ColorizeData, which
// TakeColour fills in 8-bit or 16-bit scale.
struct ColorizeData {
  COLORREF colour;
  WA *input;  // -5
  HWND paneWindow;
  LVPANEGROUP *pane;
  LVROWINSERTER *inserter;
  BYTE *rowBuffer;
  int rowWidth;
  int is48;
  LVRECT outRect;
  WAPIX *px;
  LVSITE *site;
  int hue, saturation, lightness;
  int terminated;
  plugsupport::AnimationArea anim;
  LVTOOLINSTANCE *copySlot;
};

const DWORD kFrag[7] = {65535, 65535, 65535, 65535, 65535, 65535, 65535};
const DWORD kMethod[7] = {7, 7, 7, 7, 7, 7, 7};
const DWORD kCaps[7] = {64, 64, 64, 64, 64, 64, 64};
// Parameters are tied to ColorizeData by byte offset stored in a WORD, so the host reaches the
// fields directly and the structure has to stay below 64 KB.
const LVPARAMDEF kColour = {0, 0, 7, 1, LVPF_GET | LVPF_SET, WORD(offsetof(ColorizeData, colour)), 0};
const LVPARAMDEF kInput = {LVSP_SRCWA, 0, LVPT_WA, 1, 0, WORD(offsetof(ColorizeData, input)), 0};
const LVPARAMDEF kCopy = {55, 0, LVPT_TOOL, 1, LVPF_GET | LVPF_SET, WORD(offsetof(ColorizeData, copySlot)), 0};
const LVPARAMDEF *const kParams[] = {&kColour, &kInput, &kCopy, nullptr};
const LVPANEDEF kPane = {0, 0, 9, 300, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
const LVTOOLDESC kTool = {0x300, 100, 10000, 200, WORD(sizeof(ColorizeData)), 0x50, kFrag, kMethod, kCaps, kParams, kPanes};

// The exported functions test for null before using the result, as a missing instance yields no
// data.
ColorizeData *Data(LVSITE *s, LVTOOLINSTANCE *t) {
  return t ? static_cast<ColorizeData *>(LVGetDataAddress(s, t)) : nullptr;
}

// The wide form feeds the 16-bit conversion with components times 256, so 128 becomes 32768. The
// results come back in the order hue, lightness, saturation, unlike the usual HSL order.
void TakeColour(LVSITE *s, ColorizeData *d, bool wide) {
  COLORREF c = 0;
  LVGetForegroundColor(s, &c);
  d->colour = c & 0xFFFFFF;
  if (wide)
    plugsupport::ColourToHls16(GetRValue(c) * 256, GetGValue(c) * 256, GetBValue(c) * 256, &d->hue, &d->lightness,
                               &d->saturation);
  else
    plugsupport::ColourToHls(GetRValue(c), GetGValue(c), GetBValue(c), &d->hue, &d->lightness, &d->saturation);
}

// Works after a partly failed start as well as after a full run: each resource is tested and its
// pointer cleared, so a second call does nothing.
void FreeRun(LVSITE *s, LVTOOLINSTANCE *t, ColorizeData *d) {
  std::free(d->rowBuffer);
  d->rowBuffer = nullptr;
  if (d->inserter) LVEndInsertProcessedRow(s, t, d->inserter);
  d->inserter = nullptr;
  if (d->px) plugsupport::DeleteWAPIX(d->px);
  d->px = nullptr;
}

class Correction : public ZK_CORRECTCOLORS {
 public:
  HWND window = nullptr;
  ColorizeData *data = nullptr;
  void Begin() override {
    if (data) plugsupport::AnimationBegin(data->site, window, &data->anim);
  }
  void End() override {}
  // Called for pixels being drawn, so it exits early for 8-bit output, points outside the layer
  // and zero coverage, leaving the colour as it is.
  void CorrectPixel(int bpp, unsigned char *r, unsigned char *g, unsigned char *b, int x, int y) override {
    ColorizeData *d = data;
    if (!d || bpp == 8 || !plugsupport::AnimationInLayer(&d->anim, x, y)) return;
    const int cover = plugsupport::AnimationCoverage(&d->anim, x, y);
    if (!cover) return;
    // Lightness is the rounded mean of the largest and smallest component: 200, 100, 51 gives (200
    // + 51 + 1) >> 1 = 126. The row code uses the same formula, so screen and result agree.
    const int L = (std::max({*r, *g, *b}) + std::min({*r, *g, *b}) + 1) >> 1;
    int nr, ng, nb;
    plugsupport::HlsToColour(d->hue, L, d->saturation, &nr, &ng, &nb);
    // Coverage 255 takes the new value outright. At 128, a new 200 over an old 100 gives (25600 +
    // 12700) / 255 = 150.
    auto mix = [cover](int nw, int old) { return BYTE(cover == 255 ? nw : (cover * nw + (255 - cover) * old) / 255); };
    *r = mix(nr, *r), *g = mix(ng, *g), *b = mix(nb, *b);
  }
};
// A single object serves all instances, so its data pointer must be cleared before the instance it
// refers to goes away.
Correction g_correction;

}  // namespace

extern "C" {

LVEXPORT int ToolEntryPoint(LVSITE *s) { return LVRegisterTool(s, &kTool); }
LVEXPORT int ToolHelp(LVSITE *s, int, void *) { return LVCallStandardHelp(s, LvThisModule(), 20000); }

LVEXPORT int ToolInit(LVSITE *s, LVTOOLINSTANCE *t) {
  ColorizeData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  d->terminated = 0;
  d->site = s;
  char text[32] = {};
  LVGetProfileString(s, "Colorize", "Color", "", text, sizeof text);
  d->colour = COLORREF(std::strtoul(text, nullptr, 10) & 0xFFFFFF);
  return 0;
}

LVEXPORT int ToolTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  ColorizeData *d = Data(s, t);
  if (!d) return 0;
  char text[32];
  std::snprintf(text, sizeof text, "%ul", unsigned(d->colour));
  LVWriteProfileString(s, "Colorize", "Color", text);
  // From here on ToolSetParameter no longer changes the host's foreground colour on behalf of this
  // instance.
  d->terminated = 1;
  if (g_correction.data == d) g_correction.data = nullptr;
  plugsupport::AnimationDrop(&d->anim);
  return 0;
}

LVEXPORT int ToolGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int, void *value) {
  ColorizeData *d = Data(s, t);
  if (!d || !value) return 0;
  // The colour is read live from the host, not from d->colour, which holds the value of the last
  // TakeColour or the saved profile.
  if (id == 0) {
    COLORREF c = 0;
    LVGetForegroundColor(s, &c);
    *static_cast<COLORREF *>(value) = c;
  } else if (id == 55) {
    // For the copy parameter, value already holds the other instance on entry; the call only
    // checks that it is the same kind of tool.
    LVTOOLINSTANCE *dt = *static_cast<LVTOOLINSTANCE **>(value);
    if (!dt) return LVE_NOTOOL;
    if (LVGetToolID(s, dt) != LVGetToolID(s, t)) return LVE_BADARG;  // nothing to copy: the colour is the foreground
  }
  return 0;
}

LVEXPORT int ToolSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  ColorizeData *d = Data(s, t);
  if (!d || id == 55) return 0;
  if (id == 0) {
    // Writes to the host alone; d->colour catches up at the next TakeColour.
    if (value && !d->terminated) LVSetForegroundColor(s, *static_cast<COLORREF *>(value) & 0xFFFFFF);
    return 0;
  }
  return LVDefSetParameter(s, t, id, index, value);
}

LVEXPORT int ToolProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  ColorizeData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  d->site = s;
  if (!d->input) return 114;
  if (int e = LVGetOutRectE(s, t, &d->outRect)) return e;
  // Type 64 input is read as three WORDs per pixel, other input as three bytes, and this flag also
  // selects the scale of the colour and the output pixel size.
  d->is48 = d->input->GetType() == 64;
  TakeColour(s, d, d->is48);
  d->px = plugsupport::NewWAPIX(d->input, 0);
  if (!d->px) return LVE_MEMORY;
  d->inserter = LVInitInsertProcessedRow(s, t, &d->rowWidth, 0);
  if (!d->inserter) {
    FreeRun(s, t, d);
    return 114;
  }
  // Output pixels are padded to four components, 8 or 4 bytes each. The larger of the two widths
  // is taken because the row loop writes outRect.width pixels whatever width the inserter
  // reported.
  d->rowBuffer = static_cast<BYTE *>(std::calloc(size_t(std::max(d->rowWidth, d->outRect.width)) + 1, d->is48 ? 8 : 4));
  if (!d->rowBuffer) {
    FreeRun(s, t, d);
    return 114;
  }
  return 0;
}

LVEXPORT int ToolPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  ColorizeData *d = Data(s, t);
  if (!d || !d->px || !d->rowBuffer || !d->inserter) return 0;
  const BYTE *row = plugsupport::GetAccessToWAPIXRow(y, d->px);
  if (!row) return LVE_MEMORY;
  for (int i = 0; i < d->outRect.width; ++i) {
    // The source row is indexed by image column and the buffer from 0: with outRect.x at 10, the
    // first output pixel reads from component 30.
    const int x = d->outRect.x + i;
    int r, g, b;
    if (d->is48) {
      const WORD *p = reinterpret_cast<const WORD *>(row) + 3 * size_t(x);
      const int L = (std::max({p[0], p[1], p[2]}) + std::min({p[0], p[1], p[2]}) + 1) >> 1;
      plugsupport::HlsToColour16(d->hue, L, d->saturation, &r, &g, &b);
      reinterpret_cast<ULONGLONG *>(d->rowBuffer)[i] = ULONGLONG(r) | ULONGLONG(g) << 16 | ULONGLONG(b) << 32;
    } else {
      const BYTE *p = row + 3 * size_t(x);
      const int L = (std::max({p[0], p[1], p[2]}) + std::min({p[0], p[1], p[2]}) + 1) >> 1;
      plugsupport::HlsToColour(d->hue, L, d->saturation, &r, &g, &b);
      // Red goes in the lowest byte and the top byte stays 0: 1, 2, 3 packs to 0x030201. The
      // 16-bit branch does the same with WORDs.
      reinterpret_cast<DWORD *>(d->rowBuffer)[i] = DWORD(r) | DWORD(g) << 8 | DWORD(b) << 16;
    }
  }
  return LVInsertProcessedRow(s, t, y, d->rowBuffer, d->inserter);
}

LVEXPORT int ToolProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  ColorizeData *d = Data(s, t);
  if (!d) return 0;
  FreeRun(s, t, d);
  // A running animation still needs its area, so it is dropped only when this instance is not the
  // one on screen.
  if (g_correction.data != d) plugsupport::AnimationDrop(&d->anim);
  return 0;
}

LVEXPORT INT_PTR ColorDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM, LPARAM) {
  ColorizeData *d = user ? Data(s, user->tool) : nullptr;
  if (!d) return 0;
  switch (msg) {
    case WM_PANEATTACH:
      d->paneWindow = window;
      return 1;
    case WM_PANEDETACH:
      d->paneWindow = nullptr;
      d->pane = nullptr;
      return 1;
    case 0x4E1:  // the application's colours changed
      LVPreview_Refresh(s, user->tool);
      return 1;
  }
  return 0;
}

LVEXPORT int StartTunemAnimation(LVSITE *s, LVTOOLINSTANCE *t, HWND window, FRAGMENT *fragment) {
  ColorizeData *d = Data(s, t);
  if (!d) return 0;
  d->site = s;
  plugsupport::AnimationSetFragment(&d->anim, fragment);
  // The narrow scale, because CorrectPixel works on 8-bit components.
  TakeColour(s, d, false);
  ZK_DRAWCONTEXT *dc = LVGetImageDrawContext(s, window);
  // Data and window are set before the correction is installed, since drawing may call it as soon
  // as the context knows it.
  g_correction.data = d;
  g_correction.window = window;
  if (dc) dc->SetColorCorrection(&g_correction);
  plugsupport::AnimationRedraw(s, window, dc);
  return 0;
}

LVEXPORT int EndTunemAnimation(LVSITE *s, LVTOOLINSTANCE *, int redraw) {
  HWND window = g_correction.window;
  if (!window || !LVIsImageWnd(s, window)) return 0;
  // The instance is taken from the global before it is cleared, because the area still has to be
  // dropped below.
  ColorizeData *d = g_correction.data;
  g_correction.window = nullptr;
  g_correction.data = nullptr;
  ZK_DRAWCONTEXT *dc = LVGetImageDrawContext(s, window);
  // Removes only this tool's own correction; one that something else has installed since stays in
  // place. The redraw comes last so that it shows the image without the effect.
  if (dc && dc->GetColorCorrection() == &g_correction) dc->SetColorCorrection(nullptr);
  if (d) plugsupport::AnimationDrop(&d->anim);
  if (redraw) plugsupport::AnimationRedraw(s, window, dc);
  return 0;
}

}  // extern "C"
