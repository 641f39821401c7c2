// Rubber: the identity with no drag, the documented 100 x 100 case, the edges that keep their
// place, the ellipse's rim, the settings readers and the clamping of the four values.
#include <gtest/gtest.h>

#include "dftest.h"

using dft::Image;

namespace {

// a 16-bit grey picture whose value tells where a pixel came from
Image Positions(int w, int h) {
  Image im = dft::Make(32, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) im.at(x, y) = x * 256 + y;
  return im;
}

void Pixels(LVSITE *s, LVTOOLINSTANCE *t, int gx, int gy, int dx, int dy, int interpolate = 1) {
  dft::Set(s, t, 0, gx);
  dft::Set(s, t, 1, gy);
  dft::Set(s, t, 2, dx);
  dft::Set(s, t, 3, dy);
  dft::Set(s, t, 4, interpolate);
}

TEST(Rubber, NoDragCopiesTheSelection) {
  dft::Host h("RubberIdentity");
  for (int type : {8, 16, 32, 64})
    for (int interpolate : {0, 1}) {
      Image im = dft::Noise(type, 23, 17, 3), before = im;
      ASSERT_EQ(dft::Run(h, "Rubber", im, [&](LVSITE *s, LVTOOLINSTANCE *t) { Pixels(s, t, 11, 8, 0, 0, interpolate); }), 0);
      EXPECT_EQ(im.v, before.v) << type << " " << interpolate;
    }
}

TEST(Rubber, TheTargetShowsTheGrabPoint) {
  // 100 x 100, grab (50, 50) dragged 20 to the right: the target column 70 samples column 50
  dft::Host h("RubberTarget");
  for (int interpolate : {1, 0}) {
    Image im = Positions(100, 100), before = im;
    ASSERT_EQ(dft::Run(h, "Rubber", im, [&](LVSITE *s, LVTOOLINSTANCE *t) { Pixels(s, t, 50, 50, 20, 0, interpolate); }), 0);
    EXPECT_EQ(im.at(70, 50), before.at(50, 50));
    for (int k = 0; k < 100; ++k) {  // the first column and row keep their place
      EXPECT_EQ(im.at(0, k), before.at(0, k));
      EXPECT_EQ(im.at(k, 0), before.at(k, 0));
    }
    // along the target's row the picture is stretched: sources move monotonically
    for (int x = 1; x < 100; ++x) EXPECT_GE(im.at(x, 50), im.at(x - 1, 50)) << x;
  }
}

TEST(Rubber, AnEllipseMovesNothingOutsideItsChords) {
  dft::Host h("RubberEllipse");
  Image im = Positions(60, 40), before = im;
  const LVRECT r = {0, 0, 60, 40};
  FRAGMENT *e = CreateEllipticFrg(&r, 0);
  ASSERT_EQ(dft::Run(h, "Rubber", im, [&](LVSITE *s, LVTOOLINSTANCE *t) { Pixels(s, t, 30, 20, 8, 5); }, e), 0);
  DeleteFragment(e);
  for (auto [x, y] : {std::pair{1, 1}, {58, 1}, {1, 38}, {58, 38}, {3, 3}}) EXPECT_EQ(im.at(x, y), before.at(x, y));
  EXPECT_NE(im.at(38, 25), before.at(38, 25));
}

TEST(Rubber, SettingsAndClamping) {
  dft::Host h("RubberSettings");
  h.host->profile["Rubber/InitX"] = "5000";
  h.host->profile["Rubber/InitY"] = "-300";
  h.host->profile["Rubber/DX"] = "2000000000";
  Image im = Positions(200, 100), before = im;
  int gx = 0, gy = 0;
  // the reader's rules: above 999 is 1000, a negative value kept; a huge drag is held at
  // run time, so the run neither overflows nor moves anything off its rules
  ASSERT_EQ(dft::Run(h, "Rubber", im, [&](LVSITE *s, LVTOOLINSTANCE *t) {
              LVGetParameter(s, t, 0, 0, &gx);
              LVGetParameter(s, t, 1, 0, &gy);
            }),
            0);
  EXPECT_EQ(gx, 200);
  EXPECT_EQ(gy, -30);
  EXPECT_EQ(im.v, before.v);  // grab at the right edge: no room to drag
  // through SetParameter the four values are held to their rules: a drag no more than half
  // the way to the far edge
  int dx = 0;
  ASSERT_EQ(dft::Run(h, "Rubber", im, [&](LVSITE *s, LVTOOLINSTANCE *t) {
              Pixels(s, t, 40, 50, 150, 0);
              LVGetParameter(s, t, 2, 0, &dx);
            }),
            0);
  EXPECT_EQ(dx, 40);  // min(grab 200, (1000 - 200) / 2 = 400) thousandths of 200 -> 40 pixels
}

}  // namespace
