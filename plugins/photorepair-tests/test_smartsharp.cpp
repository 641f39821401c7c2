// Smart Sharp: against a plain transcription on noise of the four pixel types, the flat and
// lone-pixel cases, window sizes held odd, the parameter copy, the spin's odd steps and sizes
// typed as they are.
#include <gtest/gtest.h>



#include <string>

#include "prtest.h"

using prt::Image;

namespace {

const char kSmartsharpTool[] = "zk_Sigma15";

void SetAll(LVSITE *s, LVTOOLINSTANCE *t, int cx, int cy, int contrast, int percent, int gap) {
  prt::Set(s, t, 0, cx);
  prt::Set(s, t, 1, cy);
  prt::Set(s, t, 2, contrast);
  prt::Set(s, t, 3, percent);
  prt::Set(s, t, 4, gap);
}

TEST(SmartSharp, AgainstTranscription) {
  struct Case {
    int type, w, h, cx, cy, contrast, percent, gap;
  };
  const Case cases[] = {
      {8, 19, 13, 5, 5, 50, 75, 10},  {8, 12, 9, 3, 7, 100, 100, 0},   {16, 15, 11, 5, 3, 70, 40, 4},
      {32, 14, 10, 3, 3, 50, 60, 10}, {64, 13, 9, 7, 5, 30, 90, 2},    {8, 4, 3, 9, 9, 80, 100, 5},
  };
  prt::Host h("SmartSharpRef");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    // noise over a ramp: edges, texture and flat stretches
    Image im = prt::Noise(c.type, c.w, c.h, unsigned(i + 7));
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        for (int k = 0; k < im.channels(); ++k)
          im.at(x, y, k) = (x < c.w / 2 ? im.maxValue() / 4 : im.maxValue() * 3 / 4) + (im.at(x, y, k) % (im.maxValue() / 5)) - im.maxValue() / 10;
    const std::string base = h.dir + "/ss" + std::to_string(i);
    prt::WriteImage(base + ".in", im);
    ASSERT_EQ(prt::Run(h, kSmartsharpTool, im, [&](LVSITE *s, LVTOOLINSTANCE *t) { SetAll(s, t, c.cx, c.cy, c.contrast, c.percent, c.gap); }), 0);
    char args[256];
    snprintf(args, sizeof args, "%s.in %s.ref %d %d %d %d %d", base.c_str(), base.c_str(), c.cx, c.cy, c.contrast,
             c.percent, c.gap);
    ASSERT_EQ(prt::Python("smartsharp.py", args), 0);
    const Image ref = prt::ReadImage(base + ".ref");
    EXPECT_TRUE(im == ref) << "case " << i;
  }
}

TEST(SmartSharp, FlatAndLonePixel) {
  prt::Host h("SmartSharpEdges");
  Image flat = prt::Make(16, 9, 7);
  for (int &v : flat.v) v = 77;
  Image before = flat;
  ASSERT_EQ(prt::Run(h, kSmartsharpTool, flat, [](LVSITE *s, LVTOOLINSTANCE *t) { SetAll(s, t, 5, 5, 100, 100, 0); }), 0);
  EXPECT_TRUE(flat == before);
  // one bright pixel on a dark ground: 1 of 25 window pixels is bright, not enough at 75
  Image dot = prt::Make(8, 9, 9);
  for (int &v : dot.v) v = 20;
  dot.at(4, 4) = 200;
  before = dot;
  ASSERT_EQ(prt::Run(h, kSmartsharpTool, dot, [](LVSITE *s, LVTOOLINSTANCE *t) { SetAll(s, t, 5, 5, 100, 75, 10); }), 0);
  EXPECT_TRUE(dot == before);
  // Contrast 0 leaves everything
  Image noise = prt::Noise(64, 8, 6, 3);
  before = noise;
  ASSERT_EQ(prt::Run(h, kSmartsharpTool, noise, [](LVSITE *s, LVTOOLINSTANCE *t) { SetAll(s, t, 3, 3, 0, 100, 0); }), 0);
  EXPECT_TRUE(noise == before);
}

TEST(SmartSharp, WindowSizesHeldOddAndCopied) {
  prt::Host h("SmartSharpParams");
  LVTOOLINSTANCE *a = h.Create(kSmartsharpTool), *b = h.Create(kSmartsharpTool);
  ASSERT_TRUE(a && b);
  struct {
    int in, held;
  } sizes[] = {{1, 3}, {0, 3}, {-5, 3}, {4, 5}, {98, 99}, {1000, 99}, {7, 7}};
  for (auto &c : sizes) {
    prt::Set(h.s, a, 0, c.in);
    int v = 0;
    LVGetParameter(h.s, a, 0, 0, &v);
    EXPECT_EQ(v, c.held) << c.in;
  }
  SetAll(h.s, a, 9, 11, 33, 44, 55);
  SetAll(h.s, b, 3, 3, 0, 0, 0);
  ASSERT_EQ(LVCopyToolParams(h.s, b, a), 1);
  for (int id = 0; id < 5; ++id) {
    int va = -1, vb = -2;
    LVGetParameter(h.s, a, id, 0, &va);
    LVGetParameter(h.s, b, id, 0, &vb);
    EXPECT_EQ(va, vb) << id;
  }
  LVDeleteTool(h.s, a);
  LVDeleteTool(h.s, b);
}

TEST(SmartSharp, PaneSpinLandsOnOddSizes) {
  prt::Host h("SmartSharpPane");
  prt::Pane p(h, kSmartsharpTool);
  ASSERT_TRUE(p.window);
  HWND edit = p.Item(1005);
  ASSERT_TRUE(edit);
  SetFocus(edit);
  int seen = std::stoi(p.Text(1005));
  EXPECT_EQ(seen % 2, 1);
  for (UINT key : {VK_UP, VK_UP, VK_UP, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN}) {
    LvDriverKeyPress(key);
    LvDriverPump(p.window);
    const int v = std::stoi(p.Text(1005));
    EXPECT_EQ(v % 2, 1) << v;
    EXPECT_GE(v, 3);
  }
  // typed values are only held to the range: an even size stays as typed (the run takes it up
  // to the next odd one), and the keys of a two-digit size all land in the field
  p.Type(1006, "100");
  EXPECT_EQ(p.Text(1006), "99");
  p.Type(1006, "8");
  EXPECT_EQ(p.Text(1006), "8");
  p.Keys(1005, "42");
  EXPECT_EQ(p.Text(1005), "42");
  p.Type(1004, "250");
  EXPECT_EQ(p.Text(1004), "100");
}

}  // namespace
