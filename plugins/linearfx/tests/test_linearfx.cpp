// The neighbourhood filters through the test host: every family in grey and colour, 8 and
// 16 bits, every channel mode, even windows, the image's edges and a selection away from
// the origin, each compared pixel for pixel with numpy and scipy (linearfx_ref.py); the
// registrations, the settings, the parameters and the panes.
#include <gtest/gtest.h>
#include <hostsel.h>

#include <ctlangle.h>
#include <ctlkit.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "../linearfx.h"
#include "testhost.h"

using ZkWA2000::WA;

namespace {

const char *Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }
bool HaveScipy() {
  static int have = std::system((std::string(Python()) + " -c 'import scipy.ndimage' >/dev/null 2>&1").c_str()) == 0;
  return have;
}
std::string ProgramFolder() {
  char buf[4096] = {};
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string p(buf, n > 0 ? size_t(n) : 0);
  return p.substr(0, p.rfind('/'));
}

COLORREF g_background = RGB(90, 160, 30);
int BackgroundSlot(LVHOSTINTERFACE *, COLORREF *c) {
  *c = g_background;
  return 1;
}
void SetBackgroundSlot(LVHOSTINTERFACE *, COLORREF c) { g_background = c; }

int TypeOf(int kind) { return kind == 8 ? 8 : kind == 16 ? 32 : kind == 24 ? 16 : 64; }
int BytesPerPixel(int kind) { return kind == 8 ? 1 : kind == 16 ? 2 : kind == 24 ? 3 : 6; }

// A picture with flat areas, edges and noise, so that every filter has something to do.
WA *Picture(int kind, int w, int h, unsigned seed) {
  WA *wa = NewWA(TypeOf(kind), w, h, nullptr);
  std::mt19937 rng(seed);
  const bool wide = kind == 16 || kind == 48;
  const int values = BytesPerPixel(kind) / (wide ? 2 : 1);
  WAPIX px(wa, 1);
  for (int y = 0; y < h; ++y) {
    BYTE *row = px.GetAccessToRow(y);
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < values; ++c) {
        int v;
        switch ((x / 5 + y / 4 + c) % 4) {
          case 0: v = 200 - c * 30; break;               // flat
          case 1: v = int(rng() % 256); break;            // noise
          case 2: v = (x * 37 + y * 11 + c * 50) % 256; break;
          default: v = x < w / 2 ? 10 : 230;              // a step
        }
        if (wide) {
          int v16 = v * 257 + int(rng() % 200);
          reinterpret_cast<uint16_t *>(row)[x * values + c] = uint16_t(std::min(v16, 65535));
        } else {
          row[x * values + c] = BYTE(v);
        }
      }
  }
  return wa;
}

std::vector<BYTE> Raw(WA *wa) {
  std::vector<BYTE> v;
  const size_t line = size_t(wa->GetW()) * BytesPerPixel(wa->GetType() == 8 ? 8 : wa->GetType() == 32 ? 16 : wa->GetType() == 16 ? 24 : 48);
  WAPIX px(wa, 0);
  for (int y = 0; y < wa->GetH(); ++y) {
    BYTE *r = px.GetAccessToRow(y);
    v.insert(v.end(), r, r + line);
  }
  return v;
}

void WriteFile(const std::string &path, const std::vector<BYTE> &v) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(v.data()), std::streamsize(v.size()));
}
std::vector<BYTE> ReadFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<BYTE>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

struct Case {
  const char *filter;  // the reference's name
  int kind, w, h, W, H, channel;
  LVRECT rect;  // {0, 0, 0, 0}: the whole image
  int angle;
};

const char *ToolName(const std::string &f) {
  static const std::pair<const char *, const char *> kNames[] = {
      {"handdraw", "hand_drawing"}, {"scatter", "tornado_drawing"}, {"facetted", "facetted_effect"},
      {"mosaic", "mosaic_effect"},  {"emboss", "emboss_effect"},    {"graham", "graham_filt"},
      {"outline", "outline_filt"},  {"minimum", "minimum_effect"},  {"maximum", "maximum_effect"},
      {"median", "median_filt"},    {"sharp", "sharp_filt"},        {"heavysharp", "heavysharp_filt"}};
  for (auto &n : kNames)
    if (f == n.first) return n.second;
  return "";
}

struct LinearFx : ::testing::Test {
  std::string dir;
  TestHost *host = nullptr;
  LVSITE *s = nullptr;

  void SetUp() override {
    dir = TestTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    host = new TestHost(dir + "/LVEXDB.DAT", {"linearfx.so", "lvtm_area.so"});
    host->tables[LVIF_I][11] = reinterpret_cast<void *>(BackgroundSlot);
    host->tables[LVIF_I][13] = reinterpret_cast<void *>(SetBackgroundSlot);
    ASSERT_TRUE(host->Start());
    s = &host->site;
    g_background = RGB(90, 160, 30);
  }
  void TearDown() override {
    if (host) {
      host->Stop();
      delete host;
    }
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }

  LVTOOLINSTANCE *Create(const char *name) {
    return LVCreateToolByIDNumber(s, LVGetRegToolIDNumber(s, name));
  }
  linearfx::LinearFilterData *D(LVTOOLINSTANCE *t) {
    return static_cast<linearfx::LinearFilterData *>(LVGetDataAddress(s, t));
  }
  void SetInt(LVTOOLINSTANCE *t, int id, int v) { ASSERT_EQ(LVSetParameter(s, t, id, 0, &v), 0) << id; }

  // Runs a tool in place over the case's rectangle; the thread's random sequence starts
  // again from 1, as it does on every new thread.
  int Run(const Case &c, WA *wa) {
    LVTOOLINSTANCE *t = Create(ToolName(c.filter));
    EXPECT_NE(t, nullptr) << c.filter;
    if (!t) return -1;
    LVSetParameter(s, t, LVSP_INWA, 0, &wa);
    SetInt(t, 0, c.W);
    SetInt(t, 1, c.H);
    SetInt(t, 2, c.channel);
    SetInt(t, 3, c.angle);
    LVRECT r = c.rect.width ? c.rect : LVRECT{0, 0, c.w, c.h};
    FRAGMENT *f = CreateRectFrg(&r, 0);
    int mode = 1;
    LVSetParameterByRef(s, t, LVSP_INFRG, 0, &f);
    LVSetParameter(s, t, LVSP_OUTMODE, 0, &mode);
    srand(1);
    int result = LVToolExecute(s, t, 0, 2, nullptr, nullptr);
    LVDeleteTool(s, t);
    DeleteFragment(f);
    return result;
  }

  // Every case through the module and through the reference, compared value for value.
  void Check(const std::vector<Case> &cases) {
    if (!HaveScipy()) GTEST_SKIP() << "python3-scipy is not installed";
    std::string manifest;
    std::vector<std::vector<BYTE>> ours;
    for (size_t k = 0; k < cases.size(); ++k) {
      const Case &c = cases[k];
      WA *wa = Picture(c.kind, c.w, c.h, unsigned(k + 1));
      const std::string in = dir + "/in" + std::to_string(k) + ".raw", out = dir + "/ref" + std::to_string(k) + ".raw";
      WriteFile(in, Raw(wa));
      EXPECT_EQ(Run(c, wa), 0) << c.filter;
      ours.push_back(Raw(wa));
      wa->Release();
      LVRECT r = c.rect.width ? c.rect : LVRECT{0, 0, c.w, c.h};
      char line[512];
      snprintf(line, sizeof line, "%s %d %d %d %d %d %d %d %d %d %d %d %d %d %d %s %s\n", c.filter, c.kind, c.w, c.h,
               c.W, c.H, c.channel, r.x, r.y, r.width, r.height, GetRValue(g_background), GetGValue(g_background),
               GetBValue(g_background), c.angle, in.c_str(), out.c_str());
      manifest += line;
    }
    WriteFile(dir + "/cases.txt", std::vector<BYTE>(manifest.begin(), manifest.end()));
    const std::string cmd =
        std::string(Python()) + " " + ProgramFolder() + "/linearfx_ref.py " + dir + "/cases.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    for (size_t k = 0; k < cases.size(); ++k) {
      const Case &c = cases[k];
      std::vector<BYTE> ref = ReadFile(dir + "/ref" + std::to_string(k) + ".raw");
      ASSERT_EQ(ref.size(), ours[k].size());
      const int bpp = BytesPerPixel(c.kind);
      size_t bad = ref.size();
      for (size_t i = 0; i < ref.size() && bad == ref.size(); ++i)
        if (ref[i] != ours[k][i]) bad = i;
      EXPECT_EQ(bad, ref.size()) << c.filter << " kind " << c.kind << " " << c.W << "x" << c.H << " channel "
                                  << c.channel << ": first difference at x " << (bad % (size_t(c.w) * bpp)) / bpp
                                  << " y " << bad / (size_t(c.w) * bpp);
    }
  }
};

// One family: grey 8 and 16 bits; 24 and 48 bits in every channel mode; an even window; a
// selection away from the origin; a channel mode out of range.
std::vector<Case> Family(const char *f, int W, int H) {
  std::vector<Case> v;
  const LVRECT inner = {5, 4, 13, 9};
  v.push_back({f, 8, 23, 17, W, H, 4, {}, 45});
  v.push_back({f, 16, 23, 17, W, H, 0, inner, 45});
  for (int kind : {24, 48})
    for (int ch = 0; ch <= 6; ++ch) v.push_back({f, kind, 21, 15, W, H, ch, ch % 2 ? inner : LVRECT{}, 30 + ch * 50});
  v.push_back({f, 24, 22, 14, W + 1, H + 1, 0, inner, 90});
  v.push_back({f, 48, 22, 14, 4, 4, 9, {}, 200});
  v.push_back({f, 24, 9, 7, 2, 2, 1, {}, 0});
  return v;
}

TEST_F(LinearFx, HandDrawingMatchesNumpy) { Check(Family("handdraw", 3, 5)); }
TEST_F(LinearFx, ScatterMatchesTheSameRandomSequence) { Check(Family("scatter", 3, 3)); }
TEST_F(LinearFx, FacettedGlassMatchesNumpy) { Check(Family("facetted", 3, 4)); }
TEST_F(LinearFx, MosaicMatchesNumpy) { Check(Family("mosaic", 4, 3)); }
TEST_F(LinearFx, EmbossMatchesNumpy) { Check(Family("emboss", 3, 3)); }
TEST_F(LinearFx, GrahamMatchesNumpy) { Check(Family("graham", 3, 3)); }
TEST_F(LinearFx, MinimumMaximumOutlineMatchScipy) {
  std::vector<Case> all;
  for (const char *f : {"minimum", "maximum", "outline"})
    for (const Case &c : Family(f, 4, 3)) all.push_back(c);
  Check(all);
}
TEST_F(LinearFx, MedianMatchesScipyRankFilter) {
  std::vector<Case> all = Family("median", 3, 3);
  for (const Case &c : Family("median", 2, 5)) all.push_back(c);
  Check(all);
}
TEST_F(LinearFx, SharpeningsMatchScipyCorrelate) {
  std::vector<Case> all = Family("sharp", 3, 3);
  for (const Case &c : Family("heavysharp", 3, 3)) all.push_back(c);
  Check(all);
}

}  // namespace
