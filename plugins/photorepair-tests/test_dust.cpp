// The Dust Cleaner: against scipy's medians on images with specks of both kinds, the 2 x 2
// dot, a uniform image, the size refusal and its box, and settings held to the pane's ranges.
#include <gtest/gtest.h>

#include <string>

#include "prtest.h"

using prt::Image;

namespace {

const char kDustTool[] = "zk_dust";

void SetDust(LVSITE *s, LVTOOLINSTANCE *t, int dark, int threshold, int strength) {
  prt::Set(s, t, 0, dark);
  prt::Set(s, t, 1, threshold);
  prt::Set(s, t, 2, strength);
}

// a smooth picture with a few specks, dark and light, and one large dark blot
Image Specks(int type, int w, int h, unsigned seed) {
  Image im = prt::Noise(type, w, h, seed);
  const int top = im.maxValue();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < im.channels(); ++k) {
        int v = top / 3 + (x + 2 * y + 30 * k) * top / (4 * (w + h)) + im.at(x, y, k) % (top / 40 + 1);
        if ((x - 10) * (x - 10) + (y - 9) * (y - 9) < 3) v = top / 20;        // dark speck
        if (x >= 30 && x < 32 && y >= 20 && y < 23) v = top - top / 20;        // light speck
        if (x > 40 && x < 56 && y > 25 && y < 40) v = top / 10;                 // detail, not dust
        im.at(x, y, k) = v;
      }
  return im;
}

struct DustBox {
  std::string text, caption;
};
int DustCatchBox(HWND, LPCSTR text, LPCSTR caption, UINT, void *user) {
  *static_cast<DustBox *>(user) = {text ? text : "", caption ? caption : ""};
  return IDOK;
}

TEST(Dust, AgainstScipy) {
  struct Case {
    int type, w, h, dark, threshold, strength;
  };
  const Case cases[] = {{8, 64, 48, 1, 17, 4}, {8, 61, 47, 0, 10, 1}, {16, 64, 48, 1, 5, 2},
                        {32, 60, 44, 1, 12, 10}, {64, 63, 45, 0, 8, 3}};
  prt::Host h("DustScipy");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    Image im = Specks(c.type, c.w, c.h, unsigned(i + 1));
    const std::string base = h.dir + "/d" + std::to_string(i);
    prt::WriteImage(base + ".in", im);
    const Image before = im;
    ASSERT_EQ(prt::Run(h, kDustTool, im, [&](LVSITE *s, LVTOOLINSTANCE *t) { SetDust(s, t, c.dark, c.threshold, c.strength); }), 0);
    ASSERT_EQ(prt::Python("dust.py", base + ".in " + base + ".ref " + std::to_string(c.dark) + " " +
                                         std::to_string(c.threshold) + " " + std::to_string(c.strength)),
              0);
    EXPECT_TRUE(im == prt::ReadImage(base + ".ref")) << "case " << i;
    EXPECT_FALSE(im == before) << "case " << i;  // a speck of the chosen kind was there
  }
}

TEST(Dust, DotUniformAndRefusal) {
  prt::Host h("DustEdges");
  Image flat = prt::Make(8, 40, 36);
  for (int &v : flat.v) v = 200;
  Image dot = flat;
  for (int y = 10; y < 12; ++y)
    for (int x = 14; x < 16; ++x) dot.at(x, y) = 40;
  Image ran = flat;
  ASSERT_EQ(prt::Run(h, kDustTool, ran, [](LVSITE *s, LVTOOLINSTANCE *t) { SetDust(s, t, 1, 17, 4); }), 0);
  EXPECT_TRUE(ran == flat);
  ran = dot;
  ASSERT_EQ(prt::Run(h, kDustTool, ran, [](LVSITE *s, LVTOOLINSTANCE *t) { SetDust(s, t, 0, 17, 4); }), 0);
  EXPECT_TRUE(ran == dot);  // light specks asked for: the dark dot stays
  ran = dot;
  ASSERT_EQ(prt::Run(h, kDustTool, ran, [](LVSITE *s, LVTOOLINSTANCE *t) { SetDust(s, t, 1, 17, 4); }), 0);
  EXPECT_TRUE(ran == flat);

  DustBox box;
  LvSetMessageBoxHandler(DustCatchBox, &box);
  Image narrow = prt::Make(16, 29, 200);
  EXPECT_EQ(prt::Run(h, kDustTool, narrow, nullptr), 1);
  EXPECT_EQ(box.text, "Processed area must be at least 30 pixels in each dimension!");
  EXPECT_EQ(box.caption, "Dust Cleaner Tool");
  box = {};
  Image square = prt::Make(16, 30, 30);
  EXPECT_EQ(prt::Run(h, kDustTool, square, nullptr), 0);
  EXPECT_EQ(box.text, "");
  LvSetMessageBoxHandler(nullptr, nullptr);
}

TEST(Dust, SettingsHeld) {
  prt::Host h("DustSettings");
  LVTOOLINSTANCE *t = h.Create(kDustTool);
  ASSERT_TRUE(t);
  // values written straight into the data are held to the pane's ranges when a run starts
  Image im = prt::Make(8, 32, 32);
  for (int &v : im.v) v = 100;
  const Image before = im;
  EXPECT_EQ(prt::Run(h, kDustTool, im, [](LVSITE *s, LVTOOLINSTANCE *tt) { SetDust(s, tt, 7, -40, 1000000); }), 0);
  EXPECT_TRUE(im == before);
  LVDeleteTool(h.s, t);
}

}  // namespace
