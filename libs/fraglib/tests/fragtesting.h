// Small helpers shared by the fragment tests: owned fragments, mask pixels in image
// coordinates, and a way to ask the system's Python for an independent answer.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fraglib.h"

namespace fragtest {

struct FragDeleter {
  void operator()(FRAGMENT *f) const {
    if (f) DeleteFragment(f);
  }
};
using Frag = std::unique_ptr<FRAGMENT, FragDeleter>;

inline Frag Mask(int x, int y, int w, int h) {
  LVRECT r{x, y, w, h};
  return Frag(CreateEmptyMask(&r));
}

// The work area's bytes, row r of the work area (image row origin y + r) first.
struct Pixels {
  int x = 0, y = 0, w = 0, h = 0;
  std::vector<unsigned char> v;
  // value at image coordinates; -1 outside the mask
  int At(int px, int py) const {
    if (px < x || py < y || px >= x + w || py >= y + h) return -1;
    return v[(size_t)(py - y) * w + (px - x)];
  }
  int Count(int value) const {
    int n = 0;
    for (unsigned char b : v) n += b == value;
    return n;
  }
};

inline Pixels Read(FRAGMENT *mask) {
  Pixels p;
  LVRECT r;
  if (!GetMaskRect(mask, &r)) return p;
  p.x = r.x, p.y = r.y, p.w = r.width, p.h = r.height;
  p.v.resize((size_t)p.w * p.h);
  ZkWA2000::WA *wa = GetMaskWA(mask);
  {
    ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> acc = wa->GetReadAccess();
    for (int i = 0; i < p.h; ++i) std::copy_n(acc->GetReadRow(i), p.w, p.v.begin() + (size_t)i * p.w);
  }
  wa->Release();
  return p;
}

inline void Write(FRAGMENT *mask, int px, int py, unsigned char value) {
  LVRECT r;
  ASSERT_TRUE(GetMaskRect(mask, &r));
  ZkWA2000::WA *wa = GetMaskWA(mask);
  {
    ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = wa->GetAccess();
    acc->GetWriteRow(py - r.y)[px - r.x] = value;
  }
  wa->Release();
  FrgInternalDataChanged(mask);
}

inline void Fill(FRAGMENT *mask, unsigned char value) {
  Pixels p = Read(mask);
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) Write(mask, p.x + x, p.y + y, value);
}

// Whether the fragment selects the pixel, by the generic point test.
inline bool Selected(FRAGMENT *f, int x, int y) {
  POINT p{x, y};
  return (PointInFragment(f, &p) & 3) == 1;
}

// The system's Python, where Debian's numpy and shapely live.
inline const char *Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

inline bool HasPythonModule(const char *module) {
  std::string cmd = std::string(Python()) + " -c 'import " + module + "' 2>/dev/null";
  return std::system(cmd.c_str()) == 0;
}

// Runs a script with the given standard input; its standard output.
inline std::string RunPython(const std::string &script, const std::string &input) {
  char dir[] = "/tmp/fragtestXXXXXX";
  if (!mkdtemp(dir)) return "";
  std::string s = std::string(dir) + "/s.py", in = std::string(dir) + "/in.txt";
  FILE *f = std::fopen(s.c_str(), "w");
  std::fputs(script.c_str(), f);
  std::fclose(f);
  f = std::fopen(in.c_str(), "w");
  std::fputs(input.c_str(), f);
  std::fclose(f);
  std::string cmd = std::string(Python()) + " " + s + " < " + in;
  std::string out;
  if (FILE *p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  std::remove(s.c_str());
  std::remove(in.c_str());
  rmdir(dir);
  return out;
}

}  // namespace fragtest
