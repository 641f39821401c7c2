// Shared pieces of the tool modules' tests.
#include "plugtest.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using ZkWA2000::WA;

namespace plugtest {

Image Make(int type, int w, int h) {
  Image im;
  im.type = type, im.w = w, im.h = h;
  im.v.assign(size_t(w) * h * im.channels(), 0);
  return im;
}

Image Noise(int type, int w, int h, unsigned seed) {
  Image im = Make(type, w, h);
  // An xorshift state of 0 would stay 0 for good; the + 1 starts seed 0 at 1.
  unsigned x = seed * 2654435761u + 1;
  for (int &s : im.v) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    // The remainder spans the full sample range, 0 to 255 or 0 to 65535.
    s = int(x % unsigned(im.maxValue() + 1));
  }
  return im;
}

// The caller owns the returned work area and must release it.
WA *ToWA(const Image &im) {
  WA *wa = NewWA(im.type, im.w, im.h, nullptr);
  WAPIX px(wa, 1);
  const int c = im.channels();
  for (int y = 0; y < im.h; ++y) {
    BYTE *r = px.GetAccessToRow(y);
    for (int x = 0; x < im.w; ++x)
      for (int k = 0; k < c; ++k) {
        // colour samples are stored blue, green, red
        const int s = im.at(x, y, c == 3 ? 2 - k : 0);
        // Types 32 and 64 have 16-bit samples, so the row is indexed in WORDs, not bytes.
        if (im.type == 32 || im.type == 64) reinterpret_cast<WORD *>(r)[x * c + k] = WORD(s);
        else r[x * c + k] = BYTE(s);
      }
  }
  return wa;
}

// Reverses ToWA, including the colour order: the stored sample k = 0 is blue and goes to channel
// 2.
Image FromWA(WA *wa) {
  Image im = Make(wa->GetType(), wa->GetW(), wa->GetH());
  WAPIX px(wa, 0);
  const int c = im.channels();
  for (int y = 0; y < im.h; ++y) {
    const BYTE *r = px.GetAccessToRow(y);
    for (int x = 0; x < im.w; ++x)
      for (int k = 0; k < c; ++k) {
        const int s = (im.type == 32 || im.type == 64) ? reinterpret_cast<const WORD *>(r)[x * c + k] : r[x * c + k];
        im.at(x, y, c == 3 ? 2 - k : 0) = s;
      }
  }
  return im;
}

// Modules that were not built are left out without an error; a test that needs one finds out when
// it creates the tool.
Host::Host(const char *name, const std::vector<const char *> &modules, const char *keepVariable)
    : keep(keepVariable) {
  dir = TestTempDir(name);
  std::vector<std::string> present = {"testmodules/lvtm_area.so"};  // the selection area tool holding panes
  for (const char *m : modules)
    if (std::filesystem::exists(ProgramDir() + "/" + m)) present.push_back(m);
  host = new TestHost(dir + "/LVEXDB.DAT", present);
  host->Start();
  // s points into the host object, so it must not be used after the Host is gone.
  s = &host->site;
}

// The host is stopped and deleted before its folder, which holds its database file.
Host::~Host() {
  host->Stop();
  delete host;
  if (!getenv(keep.c_str())) std::filesystem::remove_all(dir);
}

LVTOOLINSTANCE *Host::Create(const char *toolName) {
  return LVCreateToolByIDNumber(s, LVGetRegToolIDNumber(s, toolName));
}

int Set(LVSITE *s, LVTOOLINSTANCE *t, int id, int value) { return LVSetParameter(s, t, id, 0, &value); }

// The image goes in and comes back through im, and the layer mask likewise through layerMask.
// Returns -1, with both untouched, when the tool can't be created.
int Run(Host &h, const char *toolName, Image &im, const std::function<void(LVSITE *, LVTOOLINSTANCE *)> &setup,
        FRAGMENT *selection, Image *layerMask, int mode) {
  LVSITE *s = h.s;
  LVTOOLINSTANCE *t = h.Create(toolName);
  if (!t) return -1;
  WA *wa = ToWA(im);
  WA *mask = layerMask ? ToWA(*layerMask) : nullptr;
  FRAGMENT *all = selection ? selection : CreateEmptyFrg(1);
  // The share balances the DeleteFragment at the end, so the caller's selection outlives the run.
  if (selection) ShareFragment(selection);
  int inPlace = 1;
  LVSetParameter(s, t, LVSP_INWA, 0, &wa);
  if (mask) LVSetParameter(s, t, LVSP_INMASKWA, 0, &mask);
  LVSetParameterByRef(s, t, LVSP_INFRG, 0, &all);
  LVSetParameter(s, t, LVSP_OUTMODE, 0, &inPlace);
  if (setup) setup(s, t);
  // mode 0: a run that reuses a copy of the image as its source, as the program does
  int r = LVToolExecute(s, t, 0, mode, nullptr, nullptr);
  // The pixels are read back whatever the result of the run, and before the work areas are
  // released.
  im = FromWA(wa);
  if (layerMask) *layerMask = FromWA(mask);
  LVDeleteTool(s, t);
  DeleteFragment(all);
  wa->Release();
  if (mask) mask->Release();
  return r;
}

// Goes from the area tool to the tool it holds, then to that tool's window and pane. A missing
// step ends the constructor early and leaves the later members null, so a test should check window
// first.
Pane::Pane(Host &h, const char *toolName) : s(h.s) {
  area = LVCreateToolInstance(s, toolName, nullptr);
  if (!area) return;
  LVGetParameter(s, area, 1, 0, &tool);
  if (!tool) return;
  LVTOOLWND *w = nullptr;
  LVGetParameter(s, tool, LVSP_TOOLWND, 0, &w);
  if (!w) return;
  window = LVGetPaneDialogWindow(s, w);
  // The window may hold panes of several tools. The one whose data names this tool gives the shift
  // that Item and Command add to the ids.
  for (LVPANEGROUP *g = LVGetNextPane(s, w, nullptr); g; g = LVGetNextPane(s, w, g)) {
    LVTUNERDATA *data = LVGetPaneData(s, g);
    if (data && data->tool == tool) shift = LVGetPaneIDShift(s, g);
  }
  LVReleaseToolWnd(w);
}

// The held tool is deleted before the area tool that holds it; either may be null after an early
// return.
Pane::~Pane() {
  if (tool) LVDeleteTool(s, tool);
  if (area) LVDeleteTool(s, area);
}

std::string Pane::Text(int id) const {
  char buf[256] = {};
  GetWindowTextA(Item(id), buf, sizeof buf);
  return buf;
}

void Pane::Type(int id, const char *text) const { SetWindowTextA(Item(id), text); }

void Pane::Keys(int id, const char *text) const {
  SetFocus(Item(id));
  SendMessageA(Item(id), EM_SETSEL, 0, -1);
  LvDriverType(text);
  LvDriverPump(nullptr);
}

// The dialog knows its controls by shifted ids, so the shift is added here as in Item.
// SendMessageA returns only after the pane has handled the command.
void Pane::Command(int id, int code) const {
  SendMessageA(window, WM_COMMAND, MAKEWPARAM(id + shift, code), reinterpret_cast<LPARAM>(Item(id)));
}

// The file is four ints (type, width, height, channels) followed by the samples as ints, row by
// row in the machine's byte order. The reference scripts must use the same layout.
void WriteImage(const std::string &path, const Image &im) {
  std::ofstream f(path, std::ios::binary);
  int head[4] = {im.type, im.w, im.h, im.channels()};
  f.write(reinterpret_cast<const char *>(head), sizeof head);
  f.write(reinterpret_cast<const char *>(im.v.data()), std::streamsize(im.v.size() * sizeof(int)));
}

Image ReadImage(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  int head[4] = {};
  f.read(reinterpret_cast<char *>(head), sizeof head);
  // The channel count in head[3] is not used, as Make derives it from the type.
  Image im = Make(head[0], head[1], head[2]);
  f.read(reinterpret_cast<char *>(im.v.data()), std::streamsize(im.v.size() * sizeof(int)));
  // A missing or short file gives an image without samples, which can't equal one that has pixels.
  if (!f) im.v.clear();
  return im;
}

std::string ProgramDir() {
  char buf[4096] = {};
  // readlink writes no closing zero, so the length comes from n. A failure gives an empty path.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string p(buf, n > 0 ? size_t(n) : 0);
  return p.substr(0, p.rfind('/'));
}

int Python(const std::string &script, const std::string &args) {
  const char *py = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  // The line goes through the shell, which splits args at spaces; a path with spaces needs its own
  // quotes.
  std::string cmd = std::string(py) + " " + ProgramDir() + "/" + script + " " + args;
  return system(cmd.c_str());
}

}  // namespace plugtest
