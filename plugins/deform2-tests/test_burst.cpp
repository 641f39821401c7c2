// The accident deformations: the thread's generator, the peak table, the radial move, frozen
// runs that repeat, the centre that stays, values held to the pane ranges.
#include <gtest/gtest.h>

#include <vector>

#include <plugtest.h>

#include "../burstfx/burstcore.h"
#include "d2test.h"

using d2t::Image;

namespace {

const char *const kAccidents[] = {"Burst", "Blot", "Splash", "EarthQuake", "QuickSands", "BlackHole"};

TEST(Accidents, TheThreadsGenerator) {
  srand(1);
  for (int want : {41, 18467, 6334, 26500}) EXPECT_EQ(rand(), want);
}

TEST(Accidents, PeakTable) {
  // N = 110: atan2 differs by 22 thousandths of a radian x 5 between neighbouring columns
  EXPECT_EQ(burst::TableEntries(110, 16), (15708 / 22 + 1) / 16 * 16);
  EXPECT_EQ(burst::TableEntries(110, 1000), 1000);  // at least one entry a peak
  struct Case {
    int kind, peaks, dispersion;
  } cases[] = {{0, 16, 50}, {1, 16, 50}, {3, 5, 100}, {4, 7, 1}, {1, 1000, 50}, {4, 1000, 100}};
  for (const Case &c : cases) {
    burst::Setup st;
    st.kind = c.kind, st.peaks = c.peaks, st.dispersion = c.dispersion;
    const int R16 = 800, n = burst::TableEntries(60, c.peaks);
    std::vector<int> t(2 * size_t(n) + 4, 12345);
    srand(3);
    burst::FillPeakTable(st, R16, n, t.data(), [] { return rand(); });
    const int sign = c.kind <= 2 ? 1 : -1;
    for (int i = 0; i < 2 * n; ++i) {
      ASSERT_GE(sign * t[size_t(i)], 0) << c.kind << " " << i;
      ASSERT_LE(sign * t[size_t(i)], R16) << c.kind << " " << i;
    }
    // peaks and valleys alternate: the middle of the first segment pair climbs
    const int s = n / c.peaks;
    if (s > 1) {
      EXPECT_GT(sign * t[size_t(s)], sign * t[0]) << c.kind;
    }
    EXPECT_EQ(t[2 * size_t(n)], 12345);  // nothing written past 2n
  }
}

TEST(Accidents, RadialMove) {
  // a collapse by R0 or more goes to the centre; no move keeps the point
  struct Case {
    int x, y, u, R0, wx, wy;
  } cases[] = {
      {160, 80, -1000, 1000, 0, 0},   // peak at R0
      {160, 80, -1500, 1000, 0, 0},   // beyond it
      {160, 80, 0, 1000, 160, 80},    // no move
      {160, 0, 1000, 1000, 80, 0},    // doubling R0 halves the distance
      {-160, 0, -500, 1000, -320, 0}, // half R0 inward doubles it
  };
  for (const Case &c : cases) {
    int x = c.x, y = c.y;
    burst::Displace(&x, &y, c.y, c.u, c.R0);
    EXPECT_EQ(x, c.wx) << c.x << " " << c.u;
    EXPECT_EQ(y, c.wy) << c.x << " " << c.u;
  }
}

TEST(Accidents, FrozenRunsRepeatUnfrozenDiffer) {
  d2t::Host h("AccidFrozen");
  for (const char *tool : kAccidents) {
    Image orig = d2t::Noise(16, 41, 30, 2);
    auto run = [&](int freeze) {
      Image im = orig;
      EXPECT_EQ(d2t::Run(h, tool, im,
                         [&](LVSITE *s, LVTOOLINSTANCE *t) {
                           d2t::Set(s, t, 0, freeze);
                           d2t::Set(s, t, 2, 60);
                           d2t::Set(s, t, 3, 80);
                         }),
                0)
          << tool;
      return im;
    };
    const Image a = run(1), b = run(1);
    EXPECT_EQ(a.v, b.v) << tool;
    EXPECT_NE(a.v, orig.v) << tool;
    Sleep(40);
    const Image c = run(0);
    Sleep(40);
    const Image d = run(0);
    EXPECT_NE(c.v, d.v) << tool;
  }
}

TEST(Accidents, TheCentrePixelStays) {
  // every pixel of Black Hole jumps (involve 100), except the one at the centre (the
  // explosions widen their output by margins that the main program places by parameter -23,
  // so only the collapses, whose output is the selection, are checked here)
  d2t::Host h("AccidCentre");
  for (const char *tool : {"BlackHole", "EarthQuake", "QuickSands"}) {
    Image im = d2t::Noise(8, 40, 30, 5), orig = im;
    ASSERT_EQ(d2t::Run(h, tool, im,
                       [&](LVSITE *s, LVTOOLINSTANCE *t) {
                         d2t::Set(s, t, 1, 0);
                         d2t::Set(s, t, 2, 100);
                         d2t::Set(s, t, 3, 100);
                       }),
              0);
    EXPECT_EQ(im.at(20, 15), orig.at(20, 15)) << tool;
    EXPECT_NE(im.v, orig.v) << tool;
  }
}

TEST(Accidents, ValuesAreHeldToThePaneRanges) {
  // "Num" 0 divided by zero, a negative one made the table size negative, dispersion -2
  // gave rand() % 0; 1000 peaks on a narrow image make one entry a segment (smooth step 0/0)
  d2t::Host h("AccidClamp");
  h.host->profile["Burst/Num"] = "0";
  h.host->profile["Blot/Num"] = "-7";
  h.host->profile["EarthQuake/Rnd"] = "-2";
  h.host->profile["QuickSands/Num"] = "5000";
  h.host->profile["Splash/Num"] = "-3";
  h.host->profile["BlackHole/Max"] = "0";
  for (const char *tool : kAccidents) {
    Image im = d2t::Noise(32, 12, 9, 3);
    EXPECT_EQ(d2t::Run(h, tool, im, nullptr), 0) << tool;
  }
  Image im = d2t::Noise(8, 6, 6, 3);
  EXPECT_EQ(d2t::Run(h, "QuickSands", im, [&](LVSITE *s, LVTOOLINSTANCE *t) { d2t::Set(s, t, 4, -9); }), 0);
}

}  // namespace

namespace {

TEST(Accidents, PaneShowsAndHoldsValues) {
  plugtest::Host h("AccidPane", {"burstfx.so"}, "D2T_KEEP");
  h.host->profile["Splash/Num"] = "250";  // involve: 1..100
  {
    plugtest::Pane p(h, "Burst");
    ASSERT_NE(p.window, nullptr);
    const int *data = static_cast<const int *>(LVGetDataAddress(h.s, p.tool));
    EXPECT_EQ(p.Text(103), "16");
    EXPECT_EQ(p.Text(101), "50");
    EXPECT_EQ(p.Text(107), "50");
    EXPECT_EQ(d2t::Set(h.s, p.tool, 2, 5000), 0);  // through the pane: held to 1..1000
    EXPECT_EQ(p.Text(103), "1000");
    EXPECT_EQ(data[2], 1000);
    p.Type(101, "0");
    p.Command(101, EN_CHANGE);
    EXPECT_EQ(data[3], 1);
    EXPECT_EQ(d2t::Set(h.s, p.tool, 0, 1), 0);
    EXPECT_EQ(SendMessageA(p.Item(105), BM_GETCHECK, 0, 0), BST_CHECKED);
  }
  plugtest::Pane splash(h, "Splash");
  EXPECT_EQ(splash.Text(103), "100");
}

}  // namespace

namespace {

// Splash in place against a transcription of its rules, every pixel drawing its jump
// (involve 100) and hardly any (involve 1), on a picture whose values tell where each pixel
// came from; the frozen seed makes the thread's generator repeat.
TEST(Accidents, SplashAgainstItsRules) {
  d2t::Host h("AccidSplash");
  h.host->profile["Splash/FI"] = "12345";
  Image orig = d2t::Make(32, 37, 26);
  for (int y = 0; y < orig.h; ++y)
    for (int x = 0; x < orig.w; ++x) orig.at(x, y) = x * 256 + y;
  const std::string in = h.dir + "/splash.in";
  d2t::WriteImage(in, orig);
  for (int involve : {100, 1}) {
    Image im = orig;
    ASSERT_EQ(d2t::Run(h, "Splash", im,
                       [&](LVSITE *s, LVTOOLINSTANCE *t) {
                         d2t::Set(s, t, 0, 1);  // frozen: the seed above
                         d2t::Set(s, t, 1, 0);  // whole pixels
                         d2t::Set(s, t, 2, involve);
                         d2t::Set(s, t, 3, 60);
                       }),
              0);
    const std::string out = h.dir + "/splash" + std::to_string(involve) + ".exp";
    ASSERT_EQ(d2t::Python("splash_ref.py", in + " " + out + " " + std::to_string(involve) + " 60 12345"), 0);
    const Image want = d2t::ReadImage(out);
    ASSERT_EQ(want.v.size(), im.v.size());
    for (int y = 0; y < im.h; ++y)
      for (int x = 0; x < im.w; ++x) EXPECT_EQ(im.at(x, y), want.at(x, y)) << involve << " at " << x << "," << y;
  }
}

}  // namespace
