// What the image-mode modules' tests share: the harness over this family's modules, work
// areas of every pixel type read and written pixel by pixel, and a conversion run as the
// program makes it (the layer path, or the single-image path of the paletted types).
#pragma once

#include <convtool/convtool.h>

#include <functional>
#include <string>
#include <vector>

#include "plugtest.h"

namespace modes {

struct Host : plugtest::Host {
  explicit Host(const char *name);
};

// A work area of the type (palette for the paletted types, black and white for 1 bit).
ZkWA2000::WA *NewImage(int type, int w, int h, const PALETTEENTRY *palette = nullptr);
// pixel (x, y): grey or index in c[0]; red, green, blue for colour types
void Put(ZkWA2000::WA *wa, int x, int y, int c0, int c1 = 0, int c2 = 0);
std::vector<int> Get(ZkWA2000::WA *wa, int x, int y);
std::vector<PALETTEENTRY> Palette(ZkWA2000::WA *wa);
// the text and caption of the newest message box (empty when none was shown)
std::string LastBox(std::string *caption = nullptr);

// Converts the image with the named conversion tool; options set on the instance first. The
// result (one reference for the caller) or null; the run's code in *result.
ZkWA2000::WA *Convert(Host &h, const char *tool, ZkWA2000::WA *in,
                      const std::function<void(convtool::ConvertData *)> &options, int *result = nullptr);

}  // namespace modes
