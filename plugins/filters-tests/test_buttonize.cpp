// The buttonize module: contrast 0 changes nothing, the lit edge follows the angle, flat
// areas keep their value, pixels outside the mask are left alone.
#include <gtest/gtest.h>

#include "fxtest.h"

using fxt::Image;

namespace {

void ButtonizeParams(LVSITE *s, LVTOOLINSTANCE *t, int angle, int border, int contrast) {
  fxt::Set(s, t, 0, angle);
  fxt::Set(s, t, 1, border);
  fxt::Set(s, t, 2, contrast);
  fxt::Set(s, t, LVSP_SMOOTHEDGE, 0);
}

// A flat image with a rectangle selected, buttonized.
Image Button(fxt::Host &h, int type, int angle, int border, int contrast, LVRECT r) {
  Image im = fxt::Make(type, 40, 40);
  for (int &v : im.v) v = (im.maxValue() + 1) / 2;
  FRAGMENT *f = CreateRectFrg(&r, 0);
  EXPECT_EQ(fxt::Run(h, "zk_button", im, [&](LVSITE *s, LVTOOLINSTANCE *t) { ButtonizeParams(s, t, angle, border, contrast); }, f), 0);
  DeleteFragment(f);
  return im;
}

TEST(Buttonize, ContrastZeroIsTheIdentity) {
  fxt::Host h("ButtonIdentity");
  for (int type : {8, 16, 32, 64}) {
    Image im = fxt::Noise(type, 30, 20, unsigned(type)), before = im;
    LVRECT r = {5, 4, 18, 11};
    FRAGMENT *f = CreateRectFrg(&r, 0);
    ASSERT_EQ(fxt::Run(h, "zk_button", im, [&](LVSITE *s, LVTOOLINSTANCE *t) { ButtonizeParams(s, t, 45, 6, 0); }, f), 0);
    DeleteFragment(f);
    EXPECT_EQ(im, before) << type;
  }
}

TEST(Buttonize, TheLitEdgeFollowsTheAngle) {
  fxt::Host h("ButtonAngle");
  const LVRECT r = {10, 10, 20, 20};
  const int mid = 128;
  struct {
    int angle;
    int litX, litY, darkX, darkY;  // a pixel just inside the lit edge and one inside the opposite edge
  } table[] = {{0, 20, 10, 20, 29}, {180, 20, 29, 20, 10}, {90, 29, 20, 10, 20}, {270, 10, 20, 29, 20}};
  for (auto &c : table) {
    Image im = Button(h, 8, c.angle, 5, 50, r);
    EXPECT_GT(im.at(c.litX, c.litY), mid) << "angle " << c.angle;
    EXPECT_LT(im.at(c.darkX, c.darkY), mid) << "angle " << c.angle;
    EXPECT_EQ(im.at(20, 20), mid) << "the flat middle keeps its value";
    EXPECT_EQ(im.at(0, 0), mid) << "outside the rectangle";
  }
  // 16-bit: the same picture, the change 256 times larger
  Image deep = Button(h, 32, 0, 5, 50, r), flat = Button(h, 8, 0, 5, 50, r);
  EXPECT_EQ(deep.at(20, 10) - 32768, 256 * (flat.at(20, 10) - 128));
  // a border beyond 50 works as 50 (no endless buffer)
  Image wide = Button(h, 8, 0, 5000, 50, r);
  EXPECT_EQ(wide, Button(h, 8, 0, 50, 50, r));
}

}  // namespace
