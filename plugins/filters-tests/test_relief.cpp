// The relief and colour relief modules: against a numpy model over whole images, flat areas,
// the cell rule and its limits, and small images.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fxtest.h"

using fxt::Image;

namespace {

struct ReliefCase {
  int type, w, h, contrast, cellX, cellY;
  bool colour;
};

TEST(Relief, AgainstTheModel) {
  const ReliefCase cases[] = {
      {8, 17, 13, 16, 3, 3, false},  {16, 17, 13, 0, 5, 3, false}, {32, 16, 12, 8, 3, 5, false},
      {64, 16, 12, 32, 5, 5, false}, {16, 20, 14, 16, 3, 3, true}, {64, 20, 14, 4, 5, 3, true},
      {8, 24, 24, 2, 9, 3, false},
  };
  fxt::Host h("ReliefModel");
  const std::string dir = h.dir + "/relief";
  std::filesystem::create_directories(dir);
  std::vector<Image> ours;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const ReliefCase &c = cases[i];
    Image im = fxt::Noise(c.type, c.w, c.h, unsigned(i + 20));
    // a smooth ramp with a step gives every range of slopes
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        for (int k = 0; k < im.channels(); ++k)
          if ((x + y) % 5) im.at(x, y, k) = (x * 3 + y * 5 + k * 7) * im.maxValue() / (3 * c.w + 5 * c.h + 14);
    const std::string base = dir + "/" + std::to_string(100 + i);
    fxt::WriteImage(base + ".in", im);
    std::ofstream(base + ".par") << c.contrast << " " << c.cellX << " " << c.cellY << " " << c.colour;
    ASSERT_EQ(fxt::Run(h, c.colour ? "zk_ColorRelief" : "zk_Relief", im,
                       [&](LVSITE *s, LVTOOLINSTANCE *t) {
                         fxt::Set(s, t, 0, c.contrast);
                         fxt::Set(s, t, 1, c.cellX);
                         fxt::Set(s, t, 2, c.cellY);
                       }),
              0);
    fxt::WriteImage(base + ".ours", im);
    ours.push_back(im);
  }
  ASSERT_EQ(fxt::Python("relief_ref.py", dir), 0);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(ours[i].v, fxt::ReadImage(dir + "/" + std::to_string(100 + i) + ".out").v) << "case " << i;
}

TEST(Relief, FlatAreas) {
  struct {
    int type, contrast, want;
  } table[] = {{8, 4, 255}, {8, 0, 224}, {8, 32, 255}, {32, 4, 65535}, {16, 0, 224}};
  fxt::Host h("ReliefFlat");
  for (auto &c : table) {
    Image im = fxt::Make(c.type, 12, 12);
    for (int &v : im.v) v = im.maxValue() / 3;
    ASSERT_EQ(fxt::Run(h, "zk_Relief", im, [&](LVSITE *s, LVTOOLINSTANCE *t) { fxt::Set(s, t, 0, c.contrast); }), 0);
    // inside: the image's border rows and columns see a one-sided run (a slope)
    for (int y = 1; y < 11; ++y)
      for (int x = 1; x < 11; ++x) ASSERT_EQ(im.at(x, y), c.want) << c.type << " " << c.contrast;
  }
}

TEST(Relief, CellRuleAndLimits) {
  fxt::Host h("ReliefCells");
  h.host->profile["Relief/CellX"] = "8";
  h.host->profile["Relief/CellY"] = "-4";
  LVTOOLINSTANCE *t = h.Create("zk_Relief");
  int cx = 0, cy = 0;
  LVGetParameter(h.s, t, 1, 0, &cx);
  LVGetParameter(h.s, t, 2, 0, &cy);
  EXPECT_EQ(cx, 9);
  EXPECT_EQ(cy, 3);
  // an input 100 wide limits CellX to 49; the typed value stays for the settings
  h.host->profile["Relief/CellX"] = "60";
  LVTOOLINSTANCE *u = h.Create("zk_Relief");
  ZkWA2000::WA *wa = NewWA(8, 100, 30, nullptr);
  LVSetParameter(h.s, u, LVSP_INWA, 0, &wa);
  LVGetParameter(h.s, u, 1, 0, &cx);
  LVGetParameter(h.s, u, 2, 0, &cy);
  EXPECT_EQ(cx, 49);
  EXPECT_EQ(cy, 3);
  LVDeleteTool(h.s, u);
  EXPECT_EQ(h.host->profile["Relief/CellX"], "60");
  LVDeleteTool(h.s, t);
  wa->Release();
}

TEST(Relief, TinyImagesDivideByNothing) {
  fxt::Host h("ReliefTiny");
  for (auto [w, hh] : {std::pair{1, 1}, {3, 7}, {7, 2}, {2, 30}}) {
    Image im = fxt::Noise(16, w, hh, 3);
    EXPECT_EQ(fxt::Run(h, "zk_Relief", im, nullptr), 0);
    Image c = fxt::Noise(64, w, hh, 4);
    EXPECT_EQ(fxt::Run(h, "zk_ColorRelief", c, nullptr), 0);
  }
}

TEST(ColorRelief, ScalesTheColour) {
  // v = 100 on a flat red area: contrast 0 gives 224 on flat areas; use the formula's own
  // examples through a flat image of one colour
  fxt::Host h("ColorReliefScale");
  struct {
    int r, g, b, contrast, wr, wg, wb;
  } table[] = {
      {0, 0, 0, 0, 112, 112, 112},        // black: v div 2 in every channel (v = 224)
      {255, 0, 0, 0, 224, 0, 0},          // (255 x 224 + 112 + 128) div 256
      {100, 100, 100, 0, 223, 223, 223},  // grey stays grey: (100 x 224 + 112 + 50) div 101
  };
  for (auto &c : table) {
    Image im = fxt::Make(16, 10, 10);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) im.at(x, y, 0) = c.r, im.at(x, y, 1) = c.g, im.at(x, y, 2) = c.b;
    ASSERT_EQ(fxt::Run(h, "zk_ColorRelief", im, [&](LVSITE *s, LVTOOLINSTANCE *t) { fxt::Set(s, t, 0, c.contrast); }), 0);
    EXPECT_EQ(im.at(4, 4, 0), c.wr);
    EXPECT_EQ(im.at(4, 4, 1), c.wg);
    EXPECT_EQ(im.at(4, 4, 2), c.wb);
  }
}

}  // namespace

namespace {

TEST(Relief, PaneLimitsAndTypedCells) {
  fxt::Host h("ReliefPane");
  fxt::Pane p(h, "zk_Relief");
  ASSERT_NE(p.window, nullptr);
  EXPECT_EQ(p.Text(1001), "") << "no image yet";
  ZkWA2000::WA *wa = NewWA(8, 100, 40, nullptr);
  LVSetParameter(h.s, p.tool, LVSP_INWA, 0, &wa);
  EXPECT_EQ(p.Text(1001), "(3..49)");
  EXPECT_EQ(p.Text(1002), "(3..19)");
  // an even size works as the next odd one; the typed value is what the settings keep
  p.Type(1005, "8");
  int cx = 0;
  LVGetParameter(h.s, p.tool, 1, 0, &cx);
  EXPECT_EQ(cx, 9);
  p.Command(1005, EN_KILLFOCUS);
  EXPECT_EQ(p.Text(1005), "9");
  p.Type(1004, "40");
  EXPECT_EQ(p.Text(1004), "32");
  int contrast = 0;
  LVGetParameter(h.s, p.tool, 0, 0, &contrast);
  EXPECT_EQ(contrast, 32);
  wa->Release();
}

}  // namespace
