// The smoothing module: against numpy window sums over whole images (odd and even windows, one
// channel, hue, value and saturation, a layer mask as weights), its limits and its settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fxtest.h"

using fxt::Image;

namespace {

struct SmoothCase {
  int type, w, h, X, Y, channel;
  bool mask;
};

// One run of the module over a picture (and its mask as weights), in the given run mode.
struct SmoothRun {
  Image im, mask;
  bool withMask;
  int X, Y, channel;
};

// Runs each picture through the module and compares the results, and the masks, with numpy's
// window sums of the pictures as they were (smooth_ref.py over the folder).
void ExpectTheReference(fxt::Host &h, const std::string &dir, std::vector<SmoothRun> runs, int mode) {
  std::filesystem::create_directories(dir);
  for (size_t i = 0; i < runs.size(); ++i) {
    SmoothRun &r = runs[i];
    const std::string base = dir + "/" + std::to_string(100 + i);
    fxt::WriteImage(base + ".in", r.im);
    if (r.withMask) fxt::WriteImage(base + ".mask", r.mask);
    std::ofstream(base + ".par") << r.X << " " << r.Y << " " << r.channel;
    ASSERT_EQ(fxt::Run(h, "zk_rsmooth", r.im,
                       [&](LVSITE *s, LVTOOLINSTANCE *t) {
                         fxt::Set(s, t, 0, r.X);
                         fxt::Set(s, t, 1, r.Y);
                         fxt::Set(s, t, 2, r.channel);
                       },
                       nullptr, r.withMask ? &r.mask : nullptr, mode),
              0);
    fxt::WriteImage(base + ".ours", r.im);
  }
  ASSERT_EQ(fxt::Python("smooth_ref.py", dir), 0);
  for (size_t i = 0; i < runs.size(); ++i) {
    const std::string base = dir + "/" + std::to_string(100 + i);
    EXPECT_EQ(runs[i].im.v, fxt::ReadImage(base + ".out").v) << "case " << i;
    if (runs[i].withMask) {
      EXPECT_EQ(runs[i].mask.v, fxt::ReadImage(base + ".outmask").v) << "mask of case " << i;
    }
  }
}

TEST(Smooth, AgainstWindowSums) {
  const SmoothCase cases[] = {
      {8, 17, 13, 3, 3, 0, false},  {8, 17, 13, 4, 4, 0, false},   {16, 15, 11, 5, 2, 0, false},
      {16, 15, 11, 3, 6, 2, false}, {16, 15, 11, 7, 3, 4, false},  {16, 15, 11, 3, 3, 5, false},
      {16, 15, 11, 4, 3, 6, false}, {32, 14, 9, 6, 5, 0, false},   {64, 14, 9, 3, 4, 0, false},
      {64, 14, 9, 5, 5, 1, false},  {64, 14, 9, 3, 3, 4, false},   {64, 12, 10, 4, 2, 6, false},
      {8, 6, 5, 40, 30, 0, false},  {8, 16, 12, 3, 3, 0, true},    {16, 16, 12, 4, 5, 0, true},
      {16, 16, 12, 3, 3, 3, true},  {64, 16, 12, 5, 3, 5, true},   {8, 16, 12, 2, 2, 9, false},
  };
  fxt::Host h("SmoothSums");
  std::vector<SmoothRun> runs;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const SmoothCase &c = cases[i];
    Image im = fxt::Noise(c.type, c.w, c.h, unsigned(i + 40));
    Image mask = fxt::Noise(8, c.w, c.h, unsigned(i + 90));
    // zero patches, a full block and a 3 x 3 hole: windows of no weight at all too
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        if (x < 5 && y < 5) mask.at(x, y) = 0;
        if (x >= c.w - 4 && y >= c.h - 4) mask.at(x, y) = 255;
      }
    runs.push_back({im, mask, c.mask, c.X, c.Y, c.channel});
  }
  ExpectTheReference(h, h.dir + "/smooth", runs, 0);
}

TEST(Smooth, InPlaceOnTheGrownLayerReadsTheUnchangedPixels) {
  // The area tool grows a masked layer by half a window on every side, records the undo step
  // itself and then runs the effect without one (mode 2): the image and its mask are the
  // output that the rows are written into. Each row's window still holds the pixels and
  // weights of before the run, as numpy's window sums of the unchanged image give them.
  struct InPlaceCase {
    int type, w, h, X, Y, channel;
    int mask;  // 0 none, 1 the grown layer's (0 on a border of one pixel, 255 inside), 2 noise
  };
  const InPlaceCase cases[] = {
      {16, 20, 16, 3, 3, 0, 1}, {8, 17, 13, 3, 3, 0, 1}, {64, 15, 11, 4, 5, 5, 2},
      {16, 16, 12, 5, 3, 2, 2}, {16, 17, 13, 3, 3, 0, 0},
  };
  fxt::Host h("SmoothInPlace");
  std::vector<SmoothRun> runs;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const InPlaceCase &c = cases[i];
    Image im = fxt::Noise(c.type, c.w, c.h, unsigned(i + 140));
    Image mask = fxt::Noise(8, c.w, c.h, unsigned(i + 190));
    if (c.mask == 1)
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) mask.at(x, y) = x == 0 || y == 0 || x == c.w - 1 || y == c.h - 1 ? 0 : 255;
    runs.push_back({im, mask, c.mask != 0, c.X, c.Y, c.channel});
  }
  ExpectTheReference(h, h.dir + "/inplace", runs, 2);
}

TEST(Smooth, SizesLimitsAndSettings) {
  fxt::Host h("SmoothSizes");
  h.host->profile["LINEAR/FilterX"] = "-5";
  h.host->profile["LINEAR/FilterY"] = "400";
  LVTOOLINSTANCE *t = h.Create("zk_rsmooth");
  int x = 0, y = 0;
  LVGetParameter(h.s, t, 0, 0, &x);
  LVGetParameter(h.s, t, 1, 0, &y);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 400);
  // an input of 40 x 1000: limits 100 and 250
  ZkWA2000::WA *wa = NewWA(8, 40, 1000, nullptr);
  LVSetParameter(h.s, t, LVSP_INWA, 0, &wa);
  LVGetParameter(h.s, t, 1, 0, &y);
  EXPECT_EQ(y, 250);
  fxt::Set(h.s, t, 0, 500);
  LVGetParameter(h.s, t, 0, 0, &x);
  EXPECT_EQ(x, 100);
  LVDeleteTool(h.s, t);
  wa->Release();
  EXPECT_EQ(h.host->profile["LINEAR/FilterX"], "500");
  EXPECT_EQ(h.host->profile["LINEAR/FilterY"], "400");
}

}  // namespace

namespace {

TEST(Smooth, PaneKeepsTheTypedSize) {
  fxt::Host h("SmoothPane");
  fxt::Pane p(h, "zk_rsmooth");
  ASSERT_NE(p.window, nullptr);
  ZkWA2000::WA *wa = NewWA(8, 40, 800, nullptr);
  LVSetParameter(h.s, p.tool, LVSP_INWA, 0, &wa);
  EXPECT_EQ(p.Text(1003), "(2 .. 100)");
  EXPECT_EQ(p.Text(1004), "(2 .. 200)");
  EXPECT_FALSE(IsWindowEnabled(p.Item(104))) << "no channel choice on grey";
  p.Type(1001, "150");
  int x = 0;
  LVGetParameter(h.s, p.tool, 0, 0, &x);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(p.Text(1001), "150") << "corrected only when the edit loses the focus";
  p.Command(1001, EN_KILLFOCUS);
  EXPECT_EQ(p.Text(1001), "100");
  p.Type(1002, "x");
  int y = 0;
  LVGetParameter(h.s, p.tool, 1, 0, &y);
  EXPECT_EQ(y, 3);
  wa->Release();
}

}  // namespace
