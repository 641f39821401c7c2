// Manual painting run as the pen area tool runs it: one instance, one run a brush position,
// each over a square selection centred on the position. The first run of a line paints
// nothing, the brush follows the motion, a button release starts a new line, the oil paint
// touches only the pixels under the brush.
#include <gtest/gtest.h>

#include <psbrush.h>

#include <string>
#include <vector>

#include "filltest.h"

namespace manualpaint_tests {

using filltest::Image;
using plugtest::Set;

const int kSize = 21;

// One dab at (cx, cy) over a fresh copy of the image; the run's answer.
int Dab(LVSITE *s, LVTOOLINSTANCE *t, Image &im, int cx, int cy) {
  ZkWA2000::WA *wa = plugtest::ToWA(im);
  LVRECT r = {cx - kSize / 2, cy - kSize / 2, kSize, kSize};
  FRAGMENT *f = CreateRectFrg(&r, 0);
  int mode = 1;
  LVSetParameter(s, t, LVSP_INWA, 0, &wa);
  LVSetParameterByRef(s, t, LVSP_INFRG, 0, &f);
  LVSetParameter(s, t, LVSP_OUTMODE, 0, &mode);
  const int result = LVToolExecute(s, t, 0, 0, nullptr, nullptr);
  im = plugtest::FromWA(wa);
  DeleteFragment(f);
  wa->Release();
  return result;
}

// Width and height of the pixels that differ from the base image.
std::pair<int, int> Painted(const Image &base, const Image &im) {
  int x0 = im.w, x1 = -1, y0 = im.h, y1 = -1;
  for (int y = 0; y < im.h; ++y)
    for (int x = 0; x < im.w; ++x)
      if (base.at(x, y) != im.at(x, y)) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  return {x1 < 0 ? 0 : x1 - x0 + 1, y1 < 0 ? 0 : y1 - y0 + 1};
}

TEST(ManualPaint, TheBrushFollowsTheMotion) {
  filltest::Host h("ManualPaint");
  LVTOOLINSTANCE *t = h.Create("art_manpaint");
  ASSERT_TRUE(t);
  Set(h.s, t, 4, 0);  // hard edge: a pixel is either untouched or the stroke's colour
  Image base = plugtest::Make(8, 80, 80);
  for (int &v : base.v) v = 10;
  struct Step { int cx, cy, wide, tall; };  // wide: the painted area is wider than twice its height
  const Step steps[] = {{30, 30, 0, 0},   // the first position of a line paints nothing
                        {42, 30, 1, 0},   // to the right: cosine 128, sine 0
                        {42, 48, 0, 1},   // straight down: cosine 0, sine 128
                        {42, 48, 0, 1},   // no motion: the rotation stays
                        {14, 44, 1, 0}};  // mostly left
  for (const Step &st : steps) {
    SCOPED_TRACE(std::to_string(st.cx) + "," + std::to_string(st.cy));
    Image b = base;
    b.at(st.cx, st.cy) = 200;
    Image im = b;
    ASSERT_EQ(Dab(h.s, t, im, st.cx, st.cy), 0);
    const auto [w, hgt] = Painted(b, im);
    if (!st.wide && !st.tall) {
      EXPECT_EQ(w, 0);
      continue;
    }
    for (int v : im.v) ASSERT_TRUE(v == 10 || v == 200);
    if (st.wide) {
      EXPECT_GT(w, 2 * hgt);
    }
    if (st.tall) {
      EXPECT_GT(hgt, 2 * w);
    }
  }
  // near the image's edge the cut rectangle is smaller than the brush
  Image im = base;
  Set(h.s, t, 6, 1);
  EXPECT_EQ(Dab(h.s, t, im, 1, 78), 0);
  EXPECT_EQ(Dab(h.s, t, im, 0, 79), 0);
  LVDeleteTool(h.s, t);
}

TEST(ManualPaint, OilPaintOnlyUnderTheBrush) {
  filltest::Host h("ManualPaintOil");
  LVTOOLINSTANCE *t = h.Create("art_manpaint");
  ASSERT_TRUE(t);
  Set(h.s, t, 3, 40), Set(h.s, t, 4, 2), Set(h.s, t, 6, 1);
  for (int type : {16, 64}) {
    SCOPED_TRACE(type);
    const Image base = plugtest::Noise(type, 60, 50, unsigned(type));
    Image im = base;
    ASSERT_EQ(Dab(h.s, t, im, 20, 25), 0);  // starts the line
    im = base;
    ASSERT_EQ(Dab(h.s, t, im, 30, 25), 0);  // to the right
    // the mask of the brush turned to the motion, centred on the rectangle
    plugsupport::BrushState b;
    std::vector<BYTE> mask(kSize * kSize);
    plugsupport::BuildBrushMask(&b, kSize, 40, 128, 0, 2, mask.data());
    int changed = 0;
    for (int y = 0; y < base.h; ++y)
      for (int x = 0; x < base.w; ++x) {
        const int mx = x - (30 - kSize / 2), my = y - (25 - kSize / 2);
        const bool under = mx >= 0 && my >= 0 && mx < kSize && my < kSize && mask[size_t(my) * kSize + mx];
        for (int c = 0; c < base.channels(); ++c) {
          if (!under) {
            ASSERT_EQ(im.at(x, y, c), base.at(x, y, c)) << x << "," << y;
          }
          changed += im.at(x, y, c) != base.at(x, y, c);
        }
      }
    EXPECT_GT(changed, 0);
  }
  LVDeleteTool(h.s, t);
}

TEST(ManualPaint, AButtonReleaseStartsANewLine) {
  filltest::Host h("ManualPaintHook");
  plugtest::Pane p(h, "art_manpaint");
  ASSERT_NE(p.window, nullptr);
  EXPECT_EQ(p.Text(108), "30");
  EXPECT_EQ(p.Text(109), "3");
  Image base = plugtest::Noise(16, 50, 50, 4), im = base;
  ASSERT_EQ(Dab(h.s, p.tool, im, 20, 20), 0);
  EXPECT_TRUE(im == base);
  im = base;
  ASSERT_EQ(Dab(h.s, p.tool, im, 25, 22), 0);
  EXPECT_FALSE(im == base);
  MSG up = {nullptr, WM_LBUTTONUP, 0, 0, 0, {0, 0}};
  int result = 0;
  LVIsSomethingInterest(h.s, &up, 4, &result);
  im = base;
  ASSERT_EQ(Dab(h.s, p.tool, im, 30, 24), 0);
  EXPECT_TRUE(im == base);
  // typed below its range, the aspect is taken as 5
  p.Type(108, "3");
  p.Command(108, EN_CHANGE);
  int aspect = 0;
  LVGetParameter(h.s, p.tool, 3, 0, &aspect);
  EXPECT_EQ(aspect, 5);
}

}  // namespace manualpaint_tests
