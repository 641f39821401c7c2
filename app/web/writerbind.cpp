// The web output's own writers and colour reduction as the default image writers of the
// slice files (a test or a caller may set others through SetWebWriters).
#include "webpage.h"
#include "webwriters.h"

namespace {

int BindBuildPalette(ZkWA2000::WA *wa, int depth, int optimized, void **dither, PALETTEENTRY *palette) {
  HDITHEROBJ obj = nullptr;
  int r = BuildWebPalette(wa, depth, optimized, &obj, palette);
  *dither = obj;
  return r;
}

ZkWA2000::WA *BindReduce(ZkWA2000::WA *wa, int depth, int optimized, int dither, void *obj, PALETTEENTRY *palette) {
  return ReduceColors(wa, depth, optimized, dither, static_cast<HDITHEROBJ>(obj), palette);
}

void BindDestroy(void *obj) { DitherDestroyObject(static_cast<HDITHEROBJ>(obj)); }

int BindGif(LPCSTR path, ZkWA2000::WA *wa, PALETTEENTRY *palette, int transparent, CProgress *p) {
  return WriteGIFFile(path, wa, palette, transparent, p);
}

}  // namespace

WebWriters DefaultWebWriters() {
  WebWriters w;
  w.buildPalette = BindBuildPalette;
  w.reduce = BindReduce;
  w.destroyDither = BindDestroy;
  w.writeGIF = BindGif;
  w.writePNG = [](LPCSTR path, ZkWA2000::WA *wa, PALETTEENTRY *palette, int depth, int interlace, int transparent,
                  COLORREF color, CProgress *p) {
    return WritePNGFile(path, wa, palette, depth, interlace, transparent, color, p);
  };
  w.writeJPEG = [](LPCSTR path, ZkWA2000::WA *wa, int quality, int progressive, int optimize, CProgress *p) {
    return WriteJPEGFile(path, wa, quality, progressive, optimize, p);
  };
  return w;
}
