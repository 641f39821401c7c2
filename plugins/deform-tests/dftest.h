// What the deformation modules' tests share: a test host with the modules built beside the
// program, images as plain sample arrays, a run of a tool over an image, and the Python
// references run over files in a temporary folder.
#pragma once

#include <hostapi.h>

#include <functional>
#include <string>
#include <vector>

#include <drawctx.h>

#include "testhost.h"

namespace dft {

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

// The view's own colour and the overlay's dotted pattern (black and white).
inline const COLORREF kGrey = RGB(128, 128, 128);
inline bool Dotted(COLORREF c) { return c == RGB(0, 0, 0) || c == RGB(255, 255, 255); }

// An image window for the on-image editors: a view at the bottom of the hook chain painting
// grey, a draw context over the document's image (client pixels are image pixels), the tool's
// pane open in a tool window. Points are client coordinates of the view.
struct EditorView {
  Host &h;
  HWND view = nullptr;
  ZkWA2000::WA *image = nullptr;
  ZK_DRAWCONTEXT *dc = nullptr;
  HLVHOOK viewHook = nullptr;
  LVTOOLINSTANCE *area = nullptr, *tool = nullptr;
  HWND pane = nullptr;
  int shift = 0;
  EditorView(Host &h, const char *toolName, int w, int hgt);
  ~EditorView();
  void CloseTool();
  HWND Item(int id) const { return GetDlgItem(pane, id + shift); }
  void Command(int id, int code = 0) const;
  void Paint() const;  // the whole view painted now
  COLORREF Pixel(int x, int y) const;
  POINT Screen(int x, int y) const;
  void Drag(int x0, int y0, int x1, int y1, int steps = 4) const;
  void Press(int button, bool down, int x, int y) const;
  void Timer() const;  // a tick of the main window's timer through the hook chain
  static int ViewClicks();  // left button presses that reached the view's own hook
};

void WriteImage(const std::string &path, const Image &im);
Image ReadImage(const std::string &path);
int Python(const std::string &script, const std::string &args);
std::string ProgramDir();

}  // namespace dft
