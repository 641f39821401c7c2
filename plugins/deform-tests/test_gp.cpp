// The masked output library through a test tool that moves the selection's content by a
// constant offset: bit for bit against a numpy model of the sampling, the selection's mask,
// the layer-mask rule, the private copy of area kind 4.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dftest.h"

using dft::Image;

namespace {

void Shift(LVSITE *s, LVTOOLINSTANCE *t, int op, int dx, int dy) {
  dft::Set(s, t, 0, dx);
  dft::Set(s, t, 1, dy);
  dft::Set(s, t, 2, op);
}

struct GpCase {
  int type, w, h, op, dx, dy;
};

TEST(MaskedOutput, SamplingAgainstTheModel) {
  // offsets in sixteenths: fractions 0, 1, 8, 15, negative positions, beyond the last
  // column and row (which sample alone), whole-pixel and one-axis operations
  const GpCase cases[] = {
      {16, 9, 7, 0, 0, 0},     {16, 9, 7, 0, 5, 11},   {16, 9, 7, 0, -21, 8},  {16, 9, 7, 0, 15, 15},
      {8, 11, 6, 0, 40, -3},   {8, 11, 6, 0, -1, -1},  {64, 7, 8, 0, 17, 30},  {32, 8, 5, 0, -9, 24},
      {16, 9, 7, 1, 7, 16},    {8, 10, 4, 1, -30, -16}, {64, 6, 9, 2, 32, 13}, {32, 5, 6, 2, -16, -7},
      {16, 9, 7, 3, 2, -1},    {32, 9, 7, 3, -3, 4},   {16, 1, 1, 0, 9, 9},    {8, 1, 6, 0, 0, 23},
  };
  dft::Host h("GpModel");
  const std::string dir = h.dir + "/gp";
  std::filesystem::create_directories(dir);
  std::vector<Image> ours;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const GpCase &c = cases[i];
    Image im = dft::Noise(c.type, c.w, c.h, unsigned(i + 3));
    const std::string base = dir + "/" + std::to_string(100 + i);
    dft::WriteImage(base + ".in", im);
    std::ofstream(base + ".par") << c.op << " " << c.dx << " " << c.dy;
    ASSERT_EQ(dft::Run(h, "GpShift", im, [&](LVSITE *s, LVTOOLINSTANCE *t) { Shift(s, t, c.op, c.dx, c.dy); }), 0);
    ours.push_back(im);
  }
  ASSERT_EQ(dft::Python("gp_model.py", dir), 0);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(ours[i].v, dft::ReadImage(dir + "/" + std::to_string(100 + i) + ".exp").v) << "case " << i;
}

TEST(MaskedOutput, FractionFifteenGivesTheNeighbour) {
  dft::Host h("GpFifteen");
  for (int type : {16, 64}) {
    Image im = dft::Noise(type, 6, 3, 7), before = im;
    ASSERT_EQ(dft::Run(h, "GpShift", im, [&](LVSITE *s, LVTOOLINSTANCE *t) { Shift(s, t, 0, 15, 0); }), 0);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 6; ++x)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(im.at(x, y, k), before.at(std::min(x + 1, 5), y, k)) << x << "," << y;
  }
}

TEST(MaskedOutput, AreaKindTwoMasksTheSelection) {
  // area kind 2 writes into a separate output image: the library makes a mask of the
  // ellipse, so positions outside it give the fill value (the output keeps its pixels) and
  // positions well inside take the moved content
  dft::Host h("GpEllipse");
  LVSITE *s = h.s;
  Image im = dft::Noise(8, 20, 20, 5);
  Image blank = dft::Make(8, 20, 20);
  for (int &v : blank.v) v = 77;
  ZkWA2000::WA *in = dft::ToWA(im), *out = dft::ToWA(blank);
  const LVRECT r = {0, 0, 20, 20};
  FRAGMENT *e = CreateEllipticFrg(&r, 0);
  LVTOOLINSTANCE *t = LVCreateToolByIDNumber(s, LVGetRegToolIDNumber(s, "GpShift"));
  ASSERT_NE(t, nullptr);
  int mode = 2;
  POINT origin = {0, 0};
  LVSetParameter(s, t, LVSP_INWA, 0, &in);
  LVSetParameter(s, t, LVSP_OUTWA, 0, &out);
  LVSetParameterByRef(s, t, LVSP_INFRG, 0, &e);
  LVSetParameter(s, t, LVSP_OUTMODE, 0, &mode);
  LVSetParameter(s, t, LVSP_OUTFRGORIGIN, 0, &origin);
  Shift(s, t, 3, 1, 0);
  ASSERT_EQ(LVToolExecute(s, t, 0, 0, nullptr, nullptr), 0);
  const Image res = dft::FromWA(out);
  LVDeleteTool(s, t);
  DeleteFragment(e);
  in->Release();
  out->Release();
  EXPECT_EQ(res.at(0, 0), 77);
  EXPECT_EQ(res.at(19, 19), 77);
  EXPECT_EQ(res.at(10, 10), im.at(11, 10));
  EXPECT_EQ(res.at(5, 10), im.at(6, 10));
}

TEST(MaskedOutput, TransparentLayerMaskLeavesThePixels) {
  // a layer mask of 0 makes every corner fully transparent: the plain weighted average
  // with transparency 255 leaves the image as it was; a half mask blends
  dft::Host h("GpLayerMask");
  Image im = dft::Noise(16, 8, 6, 9), before = im;
  Image mask = dft::Make(8, 8, 6);
  ASSERT_EQ(dft::Run(h, "GpShift", im, [&](LVSITE *s, LVTOOLINSTANCE *t) { Shift(s, t, 0, 8, 8); }, nullptr, &mask), 0);
  EXPECT_EQ(im.v, before.v);
}

TEST(MaskedOutput, AreaKindFourWorksOnAPrivateCopy) {
  // the source is the very work area receiving the rows: a shift must read the original
  // pixels, not rows already written
  dft::Host h("GpKind4");
  for (int type : {8, 16, 32, 64}) {
    Image im = dft::Noise(type, 9, 8, 11), before = im;
    ASSERT_EQ(dft::Run(h, "GpShift", im, [&](LVSITE *s, LVTOOLINSTANCE *t) { Shift(s, t, 3, 0, -1); }, nullptr, nullptr, 4), 0);
    for (int y = 1; y < 8; ++y)
      for (int x = 0; x < 9; ++x)
        for (int k = 0; k < im.channels(); ++k) EXPECT_EQ(im.at(x, y, k), before.at(x, y - 1, k)) << type;
  }
}

}  // namespace
