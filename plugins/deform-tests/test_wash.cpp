// The water-paint tools: the thread's generator, the flow fields' cubic and bounds, frozen
// runs that repeat, Pixel Storm's direction, parameters held to the pane ranges.
#include <gtest/gtest.h>

#include <cstring>

#include "../washfx/washflow.h"
#include "dftest.h"

using dft::Image;

namespace {

TEST(Wash, TheThreadsGenerator) {
  srand(1);
  const int want[4] = {41, 18467, 6334, 26500};
  for (int w : want) EXPECT_EQ(rand(), w);
  // between p and q, either order
  srand(7);
  for (int k = 0; k < 200; ++k) {
    const int v = wash::Between(5, -3);
    EXPECT_GE(v, -3);
    EXPECT_LE(v, 5);
  }
}

TEST(Wash, FlowFields) {
  // gy = 1: every row starts a grid row and the vertical value is control row 0 itself;
  // equal bounds make a constant field; the row cubic adds p0 in its third difference and
  // the lookup cubic subtracts it
  EXPECT_EQ(wash::RowCubic(7, 9, 11, 13, 0), 7);
  EXPECT_EQ(wash::RowCubic(0, 0, 0, 0, 50), 0);
  // 100 - 50 + 100 (-50) 50 / 20000 = -12, third difference +-100 (-50)(-150) 50 / 6e6 = +-6
  EXPECT_EQ(wash::RowCubic(100, 0, 0, 0, 50), 100 - 50 - 12 + 6);
  EXPECT_EQ(wash::LookupCubic(100, 0, 0, 0, 50), 100 - 50 - 12 - 6);
  EXPECT_EQ(wash::LookupCubic(0, 10, 20, 30, 50), 5);          // a straight line stays straight
  wash::Flow f;
  std::memset(&f, 0, sizeof f);
  f.bounds[0] = f.bounds[2] = 4, f.bounds[1] = f.bounds[3] = -2;
  f.gx = 3, f.gy = 1;
  srand(3);
  ASSERT_EQ(f.Alloc(0, 40, 10), 1);
  for (int y = 0; y < 5; ++y) {
    f.Row(40, y);
    for (int x = 0; x < 40; ++x) {
      EXPECT_EQ(f.DX[x], 4);
      EXPECT_EQ(f.DY[x], -2);
    }
  }
  f.Free();
  // with gy = 1 the field of a row is the oldest control row, interpolated across
  f.bounds[0] = -50, f.bounds[2] = 50;
  f.gx = 1;
  ASSERT_EQ(f.Alloc(0, 12, 4), 1);
  f.Row(12, 4);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(f.DX[x], f.ctrl[0][x]) << x;
  f.Free();
}

const char *const kTools[] = {"Gravity", "Wind", "WashOut", "PixelStorm"};

TEST(Wash, FrozenRunsRepeat) {
  dft::Host h("WashFrozen");
  for (const char *tool : kTools) {
    Image a = dft::Noise(16, 40, 30, 2), b = a, orig = a;
    auto setup = [&](LVSITE *s, LVTOOLINSTANCE *t) {
      dft::Set(s, t, 4, 1);  // Freeze
      dft::Set(s, t, 2, 60);
      dft::Set(s, t, 3, 80);
      dft::Set(s, t, 6, 30);
    };
    ASSERT_EQ(dft::Run(h, tool, a, setup), 0) << tool;
    ASSERT_EQ(dft::Run(h, tool, b, setup), 0) << tool;
    EXPECT_EQ(a.v, b.v) << tool;
    EXPECT_NE(a.v, orig.v) << tool;
  }
}

TEST(Wash, StormAtZeroDegreesTakesFromUpAndRight) {
  // every pixel jumps (involve 100): at angle 0 the source lies d up and w to the right,
  // so on a picture whose value grows down and to the left no pixel gets a larger value
  dft::Host h("WashStorm");
  Image im = dft::Make(32, 60, 50), before;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 60; ++x) im.at(x, y) = 1000 * y + 10 * (59 - x);
  before = im;
  ASSERT_EQ(dft::Run(h, "PixelStorm", im, [&](LVSITE *s, LVTOOLINSTANCE *t) {
              dft::Set(s, t, 0, 20);
              dft::Set(s, t, 1, 50);
              dft::Set(s, t, 2, 100);
              dft::Set(s, t, 5, 0);
              dft::Set(s, t, 6, 0);
            }),
            0);
  int moved = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 60; ++x) {
      EXPECT_LE(im.at(x, y), before.at(x, y)) << x << "," << y;
      moved += im.at(x, y) != before.at(x, y);
    }
  EXPECT_GT(moved, 0);
}

TEST(Wash, OutOfRangeValuesAreHeld) {
  // a density of 103 or more would make the period 0; a strength of 0 divides by zero
  dft::Host h("WashClamp");
  h.host->profile["Pixel Storm/Y"] = "0";
  h.host->profile["Gravity/Y"] = "500";
  h.host->profile["Wind/X"] = "-40";
  for (const char *tool : kTools) {
    Image im = dft::Noise(8, 20, 20, 3);
    EXPECT_EQ(dft::Run(h, tool, im, [&](LVSITE *s, LVTOOLINSTANCE *t) { dft::Set(s, t, 2, 1000); }), 0) << tool;
  }
}

TEST(Wash, FieldSpacing) {
  // density 100 gives a period of 3 (Gravity's rows, Wind's columns), density 1 one of 102;
  // the spacing across is at least 1
  struct {
    bool wind;
    int p0, p1, sx, sy;
  } const cases[] = {{false, 100, 50, 1, 3}, {true, 100, 50, 3, 1}, {false, 1, 100, 51, 102},
                     {true, 1, 100, 102, 51}, {false, 50, 0, 1, 53}};
  for (const auto &c : cases) {
    int sx = 0, sy = 0;
    wash::Spacing(c.wind, c.p0, c.p1, &sx, &sy);
    EXPECT_EQ(sx, c.sx) << c.wind << " " << c.p0 << " " << c.p1;
    EXPECT_EQ(sy, c.sy) << c.wind << " " << c.p0 << " " << c.p1;
  }
}

TEST(Wash, HelpOpensEachToolsTopic) {
  dft::Host h("WashHelp");
  h.host->EnableViewServices();
  HMODULE m = LoadLibraryA((dft::ProgramDir() + "/washfx.so").c_str());
  ASSERT_NE(m, nullptr);
  auto help = reinterpret_cast<int (*)(LVSITE *, int, void *)>(reinterpret_cast<void *>(GetProcAddress(m, "WashHelp")));
  ASSERT_NE(help, nullptr);
  // kinds 0 and 2 name the tool in the argument's low word, kind 4 in the word after the
  // pane description's first 32 bits
  std::vector<UINT> want;
  for (int k = 0; k < 4; ++k) {
    const WORD id = LVGetRegToolIDNumber(h.s, kTools[k]);
    ASSERT_NE(id, 0) << kTools[k];
    BYTE pane[8] = {};
    memcpy(pane + 4, &id, 2);
    EXPECT_EQ(help(h.s, 0, reinterpret_cast<void *>(uintptr_t(0x10000u | id))), 0);
    EXPECT_EQ(help(h.s, 4, pane), 0);
    want.insert(want.end(), {UINT(20000 + k), UINT(20000 + k)});
  }
  EXPECT_EQ(help(h.s, 2, reinterpret_cast<void *>(uintptr_t(0xFFF0))), -1) << "no such tool";
  EXPECT_EQ(help(h.s, 1, nullptr), 0);
  EXPECT_EQ(help(h.s, 4, nullptr), 0);
  EXPECT_EQ(h.host->helpTexts, want);
  FreeLibrary(m);
}

}  // namespace
