// The colour modules' tests: images in and out of work areas, runs through the test host,
// and the independent tools (ImageMagick, Python) that give the references.
#pragma once

#include <gtest/gtest.h>
#include <hostapi.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "testhost.h"

using ZkWA2000::WA;

inline const char *Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }
inline bool HaveTool(const char *probe) { return std::system((std::string(probe) + " >/dev/null 2>&1").c_str()) == 0; }

// Samples of a work area in reading order: grey one a pixel, colour red, green, blue.
inline std::vector<int> Samples(WA *wa) {
  std::vector<int> v;
  WAPIX px(wa, 0);
  const int type = wa->GetType(), w = wa->GetW();
  for (int y = 0; y < wa->GetH(); ++y) {
    const BYTE *r = px.GetAccessToRow(y);
    const WORD *r16 = reinterpret_cast<const WORD *>(r);
    for (int x = 0; x < w; ++x) {
      switch (type) {
        case 8: v.push_back(r[x]); break;
        case 32: v.push_back(r16[x]); break;
        case 16: v.insert(v.end(), {r[3 * x + 2], r[3 * x + 1], r[3 * x]}); break;
        case 64: v.insert(v.end(), {r16[3 * x + 2], r16[3 * x + 1], r16[3 * x]}); break;
      }
    }
  }
  return v;
}

// A work area of the type from samples in the order of Samples.
inline WA *MakeWA(int type, int w, int h, const std::vector<int> &s) {
  WA *wa = NewWA(type, w, h, nullptr);
  WAPIX px(wa, 1);
  size_t i = 0;
  for (int y = 0; y < h; ++y) {
    BYTE *r = px.GetAccessToRow(y);
    WORD *r16 = reinterpret_cast<WORD *>(r);
    for (int x = 0; x < w; ++x) {
      switch (type) {
        case 8: r[x] = BYTE(s[i++]); break;
        case 32: r16[x] = WORD(s[i++]); break;
        case 16: r[3 * x + 2] = BYTE(s[i]), r[3 * x + 1] = BYTE(s[i + 1]), r[3 * x] = BYTE(s[i + 2]), i += 3; break;
        case 64: r16[3 * x + 2] = WORD(s[i]), r16[3 * x + 1] = WORD(s[i + 1]), r16[3 * x] = WORD(s[i + 2]), i += 3; break;
      }
    }
  }
  return wa;
}

// Netpbm files (PGM or PPM, 8 or 16 bits) of samples in the order of Samples.
inline void WritePnm(const std::string &path, int w, int h, int channels, int maxval, const std::vector<int> &s) {
  std::ofstream f(path, std::ios::binary);
  f << (channels == 1 ? "P5" : "P6") << "\n" << w << " " << h << "\n" << maxval << "\n";
  for (int v : s) {
    if (maxval > 255) f.put(char(v >> 8));
    f.put(char(v & 255));
  }
}

inline std::vector<int> ReadPnm(const std::string &path, int *maxvalOut = nullptr) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  f >> magic >> w >> h >> maxval;
  f.get();
  const int channels = magic == "P6" ? 3 : 1;
  std::vector<int> v(size_t(w) * h * channels);
  for (int &x : v) {
    x = f.get();
    if (maxval > 255) x = x << 8 | f.get();
  }
  if (maxvalOut) *maxvalOut = maxval;
  return f ? v : std::vector<int>();
}

inline std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, sizeof path);
  return std::filesystem::path(path).parent_path().string();
}

// The test host with the colour modules registered.
struct ColourHost : ::testing::Test {
  std::string dir;
  TestHost *host = nullptr;
  LVSITE *s = nullptr;
  COLORREF foreground = 0x0000FF;

  void SetUp() override {
    dir = TestTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::vector<std::string> modules;
    for (const char *m : {"coloradjustfx.so", "tunefx.so", "colorizefx.so", "sepiafx.so", "testmodules/lvtm_area.so"})
      if (std::filesystem::exists(ProgramFolder() + "/" + m)) modules.push_back(m);
    host = new TestHost(dir + "/LVEXDB.DAT", modules);
    host->tables[LVIF_I][12] = reinterpret_cast<void *>(&GetFore);
    host->tables[LVIF_I][14] = reinterpret_cast<void *>(&SetFore);
    current = this;
    ASSERT_TRUE(host->Start());
    host->flattened = 0;  // a layered document: the preview runs the worker
    s = &host->site;
  }
  void TearDown() override {
    if (host) {
      host->Stop();
      delete host;
    }
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  static inline ColourHost *current = nullptr;
  static int GetFore(LVHOSTINTERFACE *, COLORREF *c) {
    *c = current->foreground;
    return 1;
  }
  static void SetFore(LVHOSTINTERFACE *, COLORREF c) { current->foreground = c; }

  LVTOOLINSTANCE *Create(const char *name) { return LVCreateToolByIDNumber(s, LVGetRegToolIDNumber(s, name)); }
  void SetInt(LVTOOLINSTANCE *t, int id, int v) { ASSERT_EQ(LVSetParameter(s, t, id, 0, &v), 0) << id; }

  // Runs the tool over the whole work area in place; the run's result code.
  int RunOn(LVTOOLINSTANCE *t, WA *wa, FRAGMENT *selection = nullptr) {
    FRAGMENT *all = selection ? selection : CreateEmptyFrg(1);
    int mode = 1;
    LVSetParameter(s, t, LVSP_INWA, 0, &wa);
    LVSetParameterByRef(s, t, LVSP_INFRG, 0, &all);
    LVSetParameter(s, t, LVSP_OUTMODE, 0, &mode);
    int r = LVToolExecute(s, t, 0, 2, nullptr, nullptr);
    if (!selection) DeleteFragment(all);
    WA *none = nullptr;
    LVSetParameter(s, t, LVSP_INWA, 0, &none);
    return r;
  }
  // A run of a new instance of the named tool, its parameters set by `set`; the samples after it.
  std::vector<int> Run(const char *name, int type, int w, int h, const std::vector<int> &in,
                       const std::function<void(LVTOOLINSTANCE *)> &set) {
    LVTOOLINSTANCE *t = Create(name);
    EXPECT_NE(t, nullptr) << name;
    if (!t) return {};
    set(t);
    WA *wa = MakeWA(type, w, h, in);
    EXPECT_EQ(RunOn(t, wa), 0);
    std::vector<int> out = Samples(wa);
    wa->Release();
    LVDeleteTool(s, t);
    return out;
  }
};
