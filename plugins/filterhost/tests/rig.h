// What the filter host's tests share: the test filters' module and its steering exports, and
// a runner over a catalogue of them.
#pragma once

#include <rastercore.h>
#include <windows.h>

#include <string>

#include "catalogue.h"
#include "runner.h"

namespace fht {

std::string ProgramDir();
std::string FiltersPath();  // lvtestfilters.8bf in the test modules' folder
// Runs a script beside the test with the system's python3; its exit status.
int Python(const std::string &script, const std::string &args);

// The test filters' steering exports (the module stays loaded while the rig lives).
struct Filters {
  HMODULE m = nullptr;
  void (*set)(const char *, long) = nullptr;
  void (*reset)() = nullptr;
  const char *(*log)() = nullptr;
  const uint8_t *(*data)(int, size_t *) = nullptr;
  Filters();
  ~Filters();
  std::string Log() const { return log ? log() : ""; }
};

struct Rig {
  filterhost::PluginCatalogue cat;
  filterhost::PluginInstance inst;
  Filters tf;
  Rig();
  ~Rig();
  int Id(const char *name);
};

// A work area of a pixel type filled by f(x, y, channel) (row 0 the bottom row).
template <class F>
ZkWA2000::WA *MakeWA(int type, int w, int h, F f) {
  auto *wa = new ZkWA2000::WA(type, w, h, nullptr, true);
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> a = wa->GetAccess();
  const int ch = (type == 16 || type == 64) ? 3 : 1;
  for (int y = 0; y < h; ++y) {
    BYTE *row = a->GetWriteRow(y);
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < ch; ++c) {
        const unsigned v = unsigned(f(x, y, c));
        if (type == 32 || type == 64)
          reinterpret_cast<uint16_t *>(row)[x * ch + c] = uint16_t(v);
        else
          row[x * ch + c] = uint8_t(v);
      }
  }
  return wa;
}
unsigned Sample(ZkWA2000::WA *wa, int x, int y, int c);

}  // namespace fht
