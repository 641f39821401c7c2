// Feathered and mask selections: the deformed rows are blended into the picture by the
// selection's soft edge, so the band between selected and unselected shows values between the
// original and the deformed ones, and the fully selected inside shows the deformed values.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "dftest.h"

using dft::Image;

namespace {

using ToolSetup = std::function<void(LVSITE *, LVTOOLINSTANCE *)>;

struct SoftCase {
  const char *tool;
  ToolSetup setup;
};

// Every sample of `soft` lies between `orig` and `hard`; inside `deep` (fully selected) it is
// the deformed one; and somewhere in the band it is strictly between.
void ExpectBlend(const Image &orig, const Image &hard, const Image &soft, const LVRECT &deep, const char *what) {
  ASSERT_EQ(soft.v.size(), orig.v.size());
  bool between = false;
  for (int y = 0; y < orig.h; ++y)
    for (int x = 0; x < orig.w; ++x)
      for (int k = 0; k < orig.channels(); ++k) {
        const int o = orig.at(x, y, k), d = hard.at(x, y, k), f = soft.at(x, y, k);
        EXPECT_GE(f, std::min(o, d)) << what << " at " << x << "," << y;
        EXPECT_LE(f, std::max(o, d)) << what << " at " << x << "," << y;
        const bool inside = x >= deep.x && x < deep.x + deep.width && y >= deep.y && y < deep.y + deep.height;
        if (inside) {
          EXPECT_EQ(f, d) << what << " inside at " << x << "," << y;
        }
        between |= f != o && f != d;
      }
  EXPECT_TRUE(between) << what << ": the band ends in a hard edge";
}

TEST(Deformations, FeatheredAndMaskSelections) {
  dft::Host h("DeformSoft");
  const std::string mesh = h.dir + "/mesh.bin";
  ASSERT_EQ(dft::Python("mesh_file.py", mesh + " 2048 2 1 100 0"), 0);
  const SoftCase cases[] = {
      {"Rubber",
       [](LVSITE *s, LVTOOLINSTANCE *t) {
         const int grabAndDrag[4] = {20, 16, 8, 5};
         for (int id = 0; id < 4; ++id) dft::Set(s, t, id, grabAndDrag[id]);
       }},
      {"Distort",
       [](LVSITE *s, LVTOOLINSTANCE *t) {
         dft::Set(s, t, 0, 1);
         dft::Set(s, t, 5, 0);
         POINT p = {0, 8};
         LVSetParameter(s, t, 1, 0, &p);
       }},
      {"Warp",
       [&](LVSITE *s, LVTOOLINSTANCE *t) {
         dft::Set(s, t, 0, 3);
         dft::Set(s, t, 1, 3);
         const char *p = mesh.c_str();
         LVSetParameter(s, t, 2, 0, &p);
       }},
  };
  // (the test tool's rows assume the output rectangle is the selection's, which a feathered
  // one widens: it is taken for the mask below)
  const ToolSetup shift = [](LVSITE *s, LVTOOLINSTANCE *t) {
    dft::Set(s, t, 0, 37);
    dft::Set(s, t, 1, -21);
    dft::Set(s, t, 2, 0);
  };
  // a rectangle feathered by 6 pixels: its inner part farther than the band stays exact
  const LVRECT sel = {8, 6, 44, 36}, deep = {sel.x + 14, sel.y + 14, sel.width - 28, sel.height - 28};
  for (const SoftCase &c : cases) {
    const Image orig = dft::Noise(16, 60, 48, 5);
    Image hard = orig, soft = orig;
    FRAGMENT *r = CreateRectFrg(&sel, 0);
    ASSERT_EQ(dft::Run(h, c.tool, hard, c.setup, r), 0) << c.tool;
    ASSERT_NE(hard.v, orig.v) << c.tool;
    ASSERT_EQ(dft::Run(h, c.tool, soft,
                       [&](LVSITE *s, LVTOOLINSTANCE *t) {
                         c.setup(s, t);
                         dft::Set(s, t, LVSP_SMOOTHEDGE, 6);
                       },
                       r),
              0)
        << c.tool;
    DeleteFragment(r);
    ExpectBlend(orig, hard, soft, deep, c.tool);
  }
  // a graded mask over the whole picture: full on the left, half on the right; the deformed
  // values reach the right half by half
  const Image orig = dft::Noise(16, 40, 30, 8);
  Image full = orig, soft = orig;
  ZkWA2000::WA *m = dft::ToWA([] {
    Image g = dft::Make(8, 40, 30);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) g.at(x, y) = x < 20 ? 255 : 128;
    return g;
  }());
  FRAGMENT *mask = CreateMaskUsingWA(m, 0, 0);
  m->Release();
  ASSERT_EQ(dft::Run(h, "GpShift", full, shift), 0);
  ASSERT_EQ(dft::Run(h, "GpShift", soft, shift, mask), 0);
  DeleteFragment(mask);
  ExpectBlend(orig, full, soft, LVRECT{0, 0, 20, 30}, "mask");
  for (int x = 20; x < 40; ++x)  // the weight 128 of 255: (128 N + 127 O) / 255
    EXPECT_EQ(soft.at(x, 10), (128 * full.at(x, 10) + 127 * orig.at(x, 10)) / 255) << x;
}

}  // namespace
