// Cutout: the filled hole at Opacity 0 (the test host keeps no application colours: black),
// Keep at Opacity 0 leaving the picture, the shadow read 7 columns
// left and 7 rows above at Angle 45 and Shift 10, the refusal of a transparent interior on a
// locked layer, and the pane's Angle held to 0..360.
#include <gtest/gtest.h>

#include <string>

#include "prtest.h"

using prt::Image;

namespace {

const char kTool[] = "zk_cutout";

struct Box {
  std::string text, caption;
};
int CatchBox(HWND, LPCSTR text, LPCSTR caption, UINT, void *user) {
  *static_cast<Box *>(user) = {text ? text : "", caption ? caption : ""};
  return IDOK;
}

void Params(LVSITE *s, LVTOOLINSTANCE *t, int angle, int shift, int blur, int opacity, int interior) {
  prt::Set(s, t, 0, angle);
  prt::Set(s, t, 1, shift);
  prt::Set(s, t, 2, blur);
  prt::Set(s, t, 3, opacity);
  prt::Set(s, t, 6, interior);
}

TEST(Cutout, FilledHole) {
  prt::Host h("CutoutFill");
  for (int type : {8, 16, 32, 64})
    for (int interior : {1, 0}) {
      Image im = prt::Noise(type, 40, 40, 1);
      const Image before = im;
      const LVRECT r = {10, 10, 20, 20};
      FRAGMENT *sel = CreateRectFrg(&r, 0);
      ASSERT_EQ(prt::Run(h, kTool, im, [&](LVSITE *s, LVTOOLINSTANCE *t) { Params(s, t, 45, 10, 3, 0, interior); }, sel), 0);
      DeleteFragment(sel);
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
          const bool in = x >= 10 && x < 30 && y >= 10 && y < 30;
          for (int k = 0; k < im.channels(); ++k)
            ASSERT_EQ(im.at(x, y, k), in && interior == 1 ? 0 : before.at(x, y, k)) << type << " " << x << "," << y;
        }
    }
}

TEST(Cutout, ShadowCastDownRight) {
  prt::Host h("CutoutShadow");
  LVSetBackgroundColor(h.s, RGB(0, 0, 0));
  Image im = prt::Make(16, 60, 60);
  for (int &v : im.v) v = 200;
  const LVRECT r = {15, 15, 30, 30};
  FRAGMENT *sel = CreateRectFrg(&r, 0);
  ASSERT_EQ(prt::Run(h, kTool, im, [](LVSITE *s, LVTOOLINSTANCE *t) { Params(s, t, 45, 10, 1, 100, 0); }, sel), 0);
  DeleteFragment(sel);
  // the shadow mask is read at (-7, -7): the band lies along the upper and left inner edges
  EXPECT_LT(im.at(17, 30, 0), 100);
  EXPECT_LT(im.at(30, 17, 0), 100);
  EXPECT_EQ(im.at(40, 40, 0), 200);
  EXPECT_EQ(im.at(30, 30, 0), 200);
  EXPECT_EQ(im.at(5, 5, 0), 200);  // outside the hole
}

TEST(Cutout, TransparentOnLockedLayerRefused) {
  prt::Host h("CutoutRefuse");
  Box box;
  LvSetMessageBoxHandler(CatchBox, &box);
  Image im = prt::Make(16, 20, 20);
  EXPECT_EQ(prt::Run(h, kTool, im, [](LVSITE *s, LVTOOLINSTANCE *t) { Params(s, t, 45, 10, 3, 50, 2), prt::Set(s, t, 59, 1); }), 1);
  EXPECT_EQ(box.text, "Can't make interior transparent! Select Fill or Keep in Interior group and try again.");
  EXPECT_EQ(box.caption, "Cutout Tool");
  LvSetMessageBoxHandler(nullptr, nullptr);
}

TEST(Cutout, PaneAngleHeld) {
  prt::Host h("CutoutPane");
  prt::Pane p(h, kTool);
  ASSERT_TRUE(p.window);
  p.Type(1002, "1500");
  EXPECT_EQ(p.Text(1002), "360");
  int angle = 0;
  LVGetParameter(h.s, p.tool, 0, 0, &angle);
  EXPECT_EQ(angle, 360);
  p.Type(1004, "250");
  EXPECT_EQ(p.Text(1004), "100");
}

}  // namespace
