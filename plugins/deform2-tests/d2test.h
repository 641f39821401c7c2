// What the tests of the page-curl, lens, accident and random deformations share: a test host with the modules built beside the
// program, images as plain sample arrays, a run of a tool over an image, and the Python
// references run over files in a temporary folder.
#pragma once

#include <hostapi.h>

#include <functional>
#include <string>
#include <vector>

#include "testhost.h"

namespace d2t {

// w x h pixels of `channels` samples (grey, or red, green, blue), row 0 first.
struct Image {
  int type = 8, w = 0, h = 0;
  std::vector<int> v;
  int channels() const { return type == 16 || type == 64 ? 3 : 1; }
  int maxValue() const { return type == 32 || type == 64 ? 65535 : 255; }
  int &at(int x, int y, int c = 0) { return v[(size_t(y) * w + x) * channels() + c]; }
  int at(int x, int y, int c = 0) const { return v[(size_t(y) * w + x) * channels() + c]; }
  bool operator==(const Image &o) const { return type == o.type && w == o.w && h == o.h && v == o.v; }
};

Image Make(int type, int w, int h);
Image Noise(int type, int w, int h, unsigned seed);
ZkWA2000::WA *ToWA(const Image &im);
Image FromWA(ZkWA2000::WA *wa);

struct Host {
  std::string dir;
  TestHost *host = nullptr;
  LVSITE *s = nullptr;
  explicit Host(const char *name);
  ~Host();
};

// Runs a tool over the image in place (area kind `mode`) with a selection (whole image when
// null) and an optional layer mask; `setup` sets its parameters first.
int Run(Host &h, const char *toolName, Image &im, const std::function<void(LVSITE *, LVTOOLINSTANCE *)> &setup,
        FRAGMENT *selection = nullptr, Image *layerMask = nullptr, int mode = 1);
int Set(LVSITE *s, LVTOOLINSTANCE *t, int id, int value);

void WriteImage(const std::string &path, const Image &im);
Image ReadImage(const std::string &path);
int Python(const std::string &script, const std::string &args);
std::string ProgramDir();

}  // namespace d2t
