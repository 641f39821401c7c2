// The image-mode modules' test harness.
#include "modestest.h"

#include <psworkarea.h>

using ZkWA2000::WA;

namespace modes {

// Wraps the plug-in calls that the image-mode tests repeat: making an image, touching one pixel,
// reading a palette or message box, and running a conversion. Put and Get open a pixel accessor
// for a single call and delete it again. Convert hands its input to a fresh tool instance and to
// the host's document, and clears both before it returns. Images returned by NewImage and Convert
// are the caller's to release.
Host::Host(const char *name)
    : plugtest::Host(name, {"convtool.so", "calctool.so", "stitchfx.so", "texturefx.so", "splittool.so", "combinetool.so"},
                     "MODES_KEEP") {}

WA *NewImage(int type, int w, int h, const PALETTEENTRY *palette) {
  PALETTEENTRY pal[256] = {};
  // With no palette given, types 2 and 4 get 256 black entries, so their tests must pass their
  // own.
  if (!palette && type == 1) pal[1] = {255, 255, 255, 0};
  if (!palette && type == 8)
    for (int i = 0; i < 256; ++i) pal[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
  return plugsupport::CreateWA(type, w, h, palette ? palette : pal);
}

void Put(WA *wa, int x, int y, int c0, int c1, int c2) {
  WAPIX *px = plugsupport::NewWAPIX(wa, 1);
  plugsupport::SetWAPIXPixel(x, y, (unsigned short)c0, (unsigned short)c1, (unsigned short)c2, px);
  plugsupport::DeleteWAPIX(px);
}

std::vector<int> Get(WA *wa, int x, int y) {
  WAPIX *px = plugsupport::NewWAPIX(wa, 0);
  unsigned short c[3] = {};
  plugsupport::GetWAPIXPixel(x, y, &c[0], &c[1], &c[2], px);
  plugsupport::DeleteWAPIX(px);
  const int t = wa->GetType();
  if (t == 16 || t == 64) return {c[0], c[1], c[2]};
  return {c[0]};
}

std::vector<PALETTEENTRY> Palette(WA *wa) {
  const int t = wa->GetType();
  const int n = t == 1 ? 2 : t == 2 ? 16 : 256;
  std::vector<PALETTEENTRY> p(static_cast<size_t>(n));
  wa->GetPaletteEntries(0, WORD(n), p.data());
  return p;
}

std::string LastBox(std::string *caption) {
  const int n = LvGetMessageBoxCount();
  LVMSGBOXRECORD r = {};
  if (n <= 0 || !LvGetMessageBox(n - 1, &r)) return {};
  if (caption) *caption = r.caption;
  return r.text;
}

WA *Convert(Host &h, const char *tool, WA *in, const std::function<void(convtool::ConvertData *)> &options,
            int *result) {
  LVSITE *s = h.s;
  LVTOOLINSTANCE *t = h.Create(tool);
  if (!t) return nullptr;
  auto *d = static_cast<convtool::ConvertData *>(LVGetDataAddress(s, t));
  if (options) options(d);
  int target = d->target;
  const int type = in->GetType();
  // If either side is of type 1, 2 or 4, the tool writes into an image made here. Otherwise it
  // replaces the image of layer 0, and the result is picked up there after the run.
  const bool single = type == 1 || type == 2 || type == 4 || target == 1 || target == 2 || target == 4;
  FRAGMENT *all = CreateEmptyFrg(1);
  int mode = 1;
  LVSetParameter(s, t, LVSP_INWA, 0, &in);
  LVSetParameterByRef(s, t, LVSP_INFRG, 0, &all);
  LVSetParameter(s, t, LVSP_OUTMODE, 0, &mode);
  h.host->ClearLayers();
  h.host->SetImage(in);
  h.host->AddLayer(in, nullptr, {0, 0});
  WA *out = nullptr;
  if (single) {
    out = NewImage(target, in->GetW(), in->GetH());
    LVSetParameter(s, t, LVSP_OUTWA, 0, &out);
  }
  const int r = LVToolExecute(s, t, 0, 0, nullptr, nullptr);
  if (result) *result = r;
  // The extra reference must be taken before ClearLayers below drops the layer's own. A layer
  // still holding the input counts as no result.
  if (!single && !h.host->doc.layers.empty() && h.host->doc.layers[0].image != in) {
    out = h.host->doc.layers[0].image;
    out->AddRef();
  }
  LVDeleteTool(s, t);
  DeleteFragment(all);
  h.host->ClearLayers();
  h.host->SetImage(nullptr);
  if (r && out) {
    out->Release();
    out = nullptr;
  }
  return out;
}

}  // namespace modes
