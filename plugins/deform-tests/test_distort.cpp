// Distort: zero shifts reproduce the selection in all three types; Free against a
// homography fitted with numpy; the Skew example; the settings readers and the corner rules.
#include <gtest/gtest.h>

#include <fstream>

#include "dftest.h"

using dft::Image;

namespace {

// 16-bit grey pictures of the source column or row (x 500), so a sample tells where it came from
Image Ramp(int w, int h, bool columns) {
  Image im = dft::Make(32, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) im.at(x, y) = 500 * (columns ? x : y);
  return im;
}

void Corner(LVSITE *s, LVTOOLINSTANCE *t, int k, int x, int y) {
  POINT p = {x, y};
  LVSetParameter(s, t, 1 + k, 0, &p);
}

TEST(Distort, ZeroShiftsReproduceTheSelection) {
  dft::Host h("DistortIdentity");
  for (int type : {1, 2, 3})
    for (int pixType : {8, 16, 64}) {
      Image im = dft::Noise(pixType, 21, 15, 4), before = im;
      ASSERT_EQ(dft::Run(h, "Distort", im, [&](LVSITE *s, LVTOOLINSTANCE *t) { dft::Set(s, t, 0, type); }), 0);
      EXPECT_EQ(im.v, before.v) << "type " << type << " pixels " << pixType;
    }
}

TEST(Distort, SkewExample) {
  // 100 x 50, corner 0 lowered by 200 thousandths (10 rows): column 0 is stretched from row
  // 10 to the bottom, column 100 (the outer edge) not at all
  dft::Host h("DistortSkew");
  Image im = Ramp(100, 50, false), before = im;
  ASSERT_EQ(dft::Run(h, "Distort", im, [&](LVSITE *s, LVTOOLINSTANCE *t) {
              dft::Set(s, t, 0, 1);
              dft::Set(s, t, 5, 0);
              Corner(s, t, 0, 0, 10);
            }),
            0);
  for (int r = 10; r < 50; ++r) EXPECT_EQ(im.at(0, r), 500 * ((r - 10) * 50 * 16 / 40 >> 4)) << r;
  for (int r = 0; r < 10; ++r) EXPECT_EQ(im.at(0, r), before.at(0, r)) << r;  // above the top line: outside
}

TEST(Distort, FreeFollowsTheHomography) {
  const int w = 100, hgt = 80;
  // corners in pixels moved inwards a little (thousandths of 100 x 80 are exact pixels here)
  const int sx[4] = {5, -4, -3, 2}, sy[4] = {2, 5, -4, -3};
  const int C[8] = {sx[0], sy[0], w + sx[1], sy[1], w + sx[2], hgt + sy[2], sx[3], hgt + sy[3]};
  dft::Host h("DistortFree");
  std::string args = h.dir + "/uv.bin " + std::to_string(w) + " " + std::to_string(hgt);
  for (int v : C) args += " " + std::to_string(v);
  ASSERT_EQ(dft::Python("homography.py", args), 0);
  std::vector<int> uv(size_t(w) * hgt * 2);
  std::ifstream(h.dir + "/uv.bin", std::ios::binary).read(reinterpret_cast<char *>(uv.data()), std::streamsize(uv.size() * 4));
  Image cols = Ramp(w, hgt, true), rows = Ramp(w, hgt, false);
  auto setup = [&](LVSITE *s, LVTOOLINSTANCE *t) {
    dft::Set(s, t, 0, 3);
    dft::Set(s, t, 5, 1);
    for (int k = 0; k < 4; ++k) Corner(s, t, k, sx[k], sy[k]);
  };
  ASSERT_EQ(dft::Run(h, "Distort", cols, setup), 0);
  ASSERT_EQ(dft::Run(h, "Distort", rows, setup), 0);
  double worst = 0;
  for (int y = 0; y < hgt; ++y)
    for (int x = 0; x < w; ++x) {
      const double u = uv[2 * (size_t(y) * w + x)] / 16.0, v = uv[2 * (size_t(y) * w + x) + 1] / 16.0;
      if (u < 1 || v < 1 || u > w - 2 || v > hgt - 2) continue;  // outside or on the rim
      worst = std::max({worst, std::abs(cols.at(x, y) / 500.0 - u), std::abs(rows.at(x, y) / 500.0 - v)});
    }
  // The edges are spaced linearly, not projectively, so the mapping itself parts from the
  // homography: for these corners the lines through the two vanishing points, met with the
  // top and left edges and measured linearly along them, land up to 1.36 pixels from the
  // homography's point (worked in double precision with no sampling at all). One pixel
  // cannot be reached here; the mapping is held to its own rules below.
  EXPECT_LT(worst, 1.5);
  // against those rules transcribed: bilinear sampling of a ramp reads x0 + f / 15 where the
  // position is x0 + f / 16, at most a sixteenth apart
  std::string model = h.dir + "/free.bin";
  for (int k = 0; k < 4; ++k) model += " " + std::to_string(sx[k]) + " " + std::to_string(sy[k]);
  ASSERT_EQ(dft::Python("free_map.py", model.substr(0, model.find(' ')) + " " + std::to_string(w) + " " +
                                           std::to_string(hgt) + model.substr(model.find(' '))),
            0);
  std::vector<int> map(size_t(w) * hgt * 2);
  std::ifstream(h.dir + "/free.bin", std::ios::binary).read(reinterpret_cast<char *>(map.data()), std::streamsize(map.size() * 4));
  double worstRule = 0;
  for (int y = 0; y < hgt; ++y)
    for (int x = 0; x < w; ++x) {
      const int x16 = map[2 * (size_t(y) * w + x)], y16 = map[2 * (size_t(y) * w + x) + 1];
      if (x16 < 16 || y16 < 16 || x16 > 16 * (w - 2) || y16 > 16 * (hgt - 2)) continue;  // outside, the rim
      worstRule = std::max({worstRule, std::abs(cols.at(x, y) / 500.0 - x16 / 16.0), std::abs(rows.at(x, y) / 500.0 - y16 / 16.0)});
    }
  EXPECT_LE(worstRule, 1.0 / 16);
}

TEST(Distort, SettingsReaders) {
  // "Type" 0 is Skew, beyond 3 or negative Free; corner 0 read as (2000, 300) thousandths
  // goes through each type's rules: Skew keeps y, Perspective holds x a thousandth short of
  // corner 1, Free refuses a quadrilateral with a corner beyond the others
  struct {
    const char *type;
    POINT want;
  } const cases[] = {{"0", {0, 3}}, {"1", {0, 3}}, {"2", {10, 0}}, {"7", {0, 0}}, {"-1", {0, 0}}};
  for (const auto &c : cases) {
    dft::Host h("DistortType");
    h.host->profile["Distort/Type"] = c.type;
    h.host->profile["Distort/ShiftX0"] = "2000";
    h.host->profile["Distort/ShiftY0"] = "300";
    Image im = dft::Noise(16, 10, 10, 1);
    POINT p0 = {-7, -7};
    ASSERT_EQ(dft::Run(h, "Distort", im, [&](LVSITE *s, LVTOOLINSTANCE *t) { LVGetParameter(s, t, 1, 0, &p0); }), 0);
    EXPECT_EQ(p0.x, c.want.x) << c.type;
    EXPECT_EQ(p0.y, c.want.y) << c.type;
  }
}

TEST(Distort, CornerRules) {
  dft::Host h("DistortRules");
  Image im = dft::Noise(16, 200, 100, 2);
  POINT got[4] = {};
  ASSERT_EQ(dft::Run(h, "Distort", im, [&](LVSITE *s, LVTOOLINSTANCE *t) {
              dft::Set(s, t, 0, 1);
              Corner(s, t, 2, 30, -20);  // Skew keeps only the y part
              LVGetParameter(s, t, 3, 0, &got[0]);
              dft::Set(s, t, 0, 2);
              Corner(s, t, 2, 30, -20);  // Perspective only the x part
              LVGetParameter(s, t, 3, 0, &got[1]);
              dft::Set(s, t, 0, 3);
              Corner(s, t, 0, 240, 0);  // beyond both right corners: refused
              LVGetParameter(s, t, 1, 0, &got[2]);
              Corner(s, t, 0, 120, 60);  // inside the other three's triangle, concave: refused
              LVGetParameter(s, t, 1, 0, &got[3]);
            }),
            0);
  EXPECT_EQ(got[0].x, 0);
  EXPECT_EQ(got[0].y, -20);
  EXPECT_EQ(got[1].x, 30);
  EXPECT_EQ(got[1].y, 0);
  EXPECT_EQ(got[2].x, 0);
  EXPECT_EQ(got[3].x, 0);
}

}  // namespace
