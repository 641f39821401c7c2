// What the tool modules' tests share: a test host over the modules built beside the test
// program, images of the four pixel types as plain sample arrays, a run of a tool over an
// image, and the Python references run over files in a temporary folder. Each family's test
// program names its modules in its own header.
#pragma once

#include <hostapi.h>

#include <functional>
#include <string>
#include <vector>

#include "testhost.h"

namespace plugtest {

// An image as samples: w x h pixels of `channels` samples (grey, or red, green, blue), row 0
// first (the work area's row 0).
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
// pseudo-random samples from a seed (the same on every machine)
Image Noise(int type, int w, int h, unsigned seed);
ZkWA2000::WA *ToWA(const Image &im);
Image FromWA(ZkWA2000::WA *wa);

// A host over those of `modules` built beside the test (and the selection area tool that holds
// panes). Its temporary folder is removed at the end unless the environment sets `keepVariable`.
struct Host {
  std::string dir;
  TestHost *host = nullptr;
  LVSITE *s = nullptr;
  std::string keep;
  Host(const char *name, const std::vector<const char *> &modules, const char *keepVariable);
  ~Host();
  LVTOOLINSTANCE *Create(const char *toolName);
};

// Runs a tool over the image (in place) with a selection (whole image when null) and an
// optional layer mask; `setup` sets the tool's parameters first. `mode` is the run mode handed
// to LVToolExecute (0: the source is a copy of the image; 2 without an undo step, as the area
// tool runs an effect on the layer it has just grown: the image itself is the output). The
// run's result.
int Run(Host &h, const char *toolName, Image &im, const std::function<void(LVSITE *, LVTOOLINSTANCE *)> &setup,
        FRAGMENT *selection = nullptr, Image *layerMask = nullptr, int mode = 0);
int Set(LVSITE *s, LVTOOLINSTANCE *t, int id, int value);

// A tool with its pane open in a tool window: the pane's dialog window and its id shift.
struct Pane {
  LVSITE *s = nullptr;
  LVTOOLINSTANCE *tool = nullptr, *area = nullptr;
  HWND window = nullptr;
  int shift = 0;
  Pane(Host &h, const char *toolName);
  ~Pane();
  HWND Item(int id) const { return GetDlgItem(window, id + shift); }
  std::string Text(int id) const;
  // types the text into an edit as the user would (the edit then reports its change)
  void Type(int id, const char *text) const;
  // types the keys of `text` into an edit with the focus, over its whole text selected, as a
  // user types over the old value (the pane sees each key's change in turn)
  void Keys(int id, const char *text) const;
  void Command(int id, int code) const;
};

// Files of a test folder and the system Python over a reference script beside the program.
void WriteImage(const std::string &path, const Image &im);
Image ReadImage(const std::string &path);
// Runs ref/<script> with the arguments; its exit status (0 when it ran well).
int Python(const std::string &script, const std::string &args);
std::string ProgramDir();

}  // namespace plugtest
