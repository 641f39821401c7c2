// JPEG Denoise: the quantised DCT against scipy, the grid detection and repair on flat and
// stepped planes, a PIL quality-10 JPEG made better, and the run's noise and deep output.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "../jpegcleanfx/jpegengine.h"
#include "prtest.h"

using prt::Image;

namespace {

const char kJpegTool[] = "zk_jpgden";

TEST(JpegPlane, DctAgainstScipy) {
  prt::Host h("JpegDct");
  Image noise = prt::Noise(8, 8, 8 * 12, 5);
  // the blocks: noise, a flat one, the extremes, a ramp
  for (int y = 8; y < 16; ++y)
    for (int x = 0; x < 8; ++x) noise.at(x, y) = 77;
  for (int y = 16; y < 24; ++y)
    for (int x = 0; x < 8; ++x) noise.at(x, y) = (x + y) % 2 ? 255 : 0;
  for (int y = 24; y < 32; ++y)
    for (int x = 0; x < 8; ++x) noise.at(x, y) = 30 * x;
  {
    std::ofstream f(h.dir + "/blocks", std::ios::binary);
    for (int v : noise.v) f.write(reinterpret_cast<const char *>(&v), 4);
  }
  for (int step : {4, 8, 16}) {
    ASSERT_EQ(prt::Python("dct.py", h.dir + "/blocks " + std::to_string(step) + " " + h.dir + "/want"), 0);
    std::ifstream f(h.dir + "/want", std::ios::binary);
    std::vector<int32_t> want(noise.v.size());
    f.read(reinterpret_cast<char *>(want.data()), std::streamsize(want.size() * 4));
    ASSERT_TRUE(f);
    int32_t D[64];
    jpegclean::ScaleDctDivisors(D, step);
    EXPECT_EQ(D[0], 32768 * step);
    EXPECT_EQ(D[63], 2494 * step);
    for (int b = 0; b < 12; ++b) {
      int16_t block[64];
      for (int i = 0; i < 64; ++i) block[i] = int16_t(noise.v[size_t(b) * 64 + i]);
      jpegclean::ForwardDctQuantize(block, D);
      for (int i = 0; i < 64; ++i) ASSERT_NEAR(block[i], want[size_t(b) * 64 + i], 1) << "block " << b << " at " << i;
    }
  }
}

TEST(JpegPlane, FlatStepAndBorders) {
  // a uniform plane: no gradient gives the origin (7, 7), and nothing changes at any level
  std::vector<BYTE> flat(40 * 32, 140);
  int x0 = -1, y0 = -1;
  jpegclean::DetectBlockShift(flat.data(), 40, 32, 40, &x0, &y0);
  EXPECT_EQ(x0, 7);
  EXPECT_EQ(y0, 7);
  for (int level = 0; level <= 5; ++level) {
    std::vector<BYTE> p = flat;
    int sx = -1, sy = -1;
    ASSERT_EQ(jpegclean::DenoisePlane(p.data(), 40, 32, 40, &sx, &sy, level, 3), 1);
    EXPECT_EQ(p, flat) << level;
    EXPECT_EQ(sx, 7);
  }
  // 100 | 108 at the grid origin (0, 0), blocking 1: columns 7 and 8 become 102 and 106
  std::vector<BYTE> step(16 * 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) step[y * 16 + x] = x < 8 ? 100 : 108;
  int sx = 0, sy = 0;
  jpegclean::DenoisePlane(step.data(), 16, 8, 16, &sx, &sy, 1, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(step[y * 16 + x], x == 7 ? 102 : x == 8 ? 106 : x < 8 ? 100 : 108) << x << "," << y;
  // a linear ramp over flat blocks comes back from the interpolation within rounding
  std::vector<BYTE> ramp(32 * 32), classes(32 * 32, 0);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) ramp[y * 32 + x] = BYTE(20 + 3 * x + 2 * y);
  std::vector<BYTE> interpolated = ramp;
  jpegclean::InterpolateFlatBlocks(interpolated.data(), classes.data(), 32, 32, 32, 0, 0);
  for (int i = 0; i < 32 * 32; ++i) ASSERT_NEAR(interpolated[i], ramp[i], 1) << i % 32 << "," << i / 32;
  // the gradient's border lies where blocks start
  std::vector<BYTE> shifted(48 * 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 48; ++x) shifted[y * 48 + x] = ((x + 3) / 8 + (y + 6) / 8) % 2 ? 180 : 60;
  jpegclean::DetectBlockShift(shifted.data(), 48, 24, 48, &x0, &y0);
  EXPECT_EQ(x0, 5);
  EXPECT_EQ(y0, 2);
}

TEST(JpegDenoise, BetterThanPilJpeg) {
  prt::Host h("JpegPil");
  for (const char *mode : {"L", "RGB"}) {
  ASSERT_EQ(prt::Python("jpegq.py", "make " + h.dir + " " + mode), 0);
  Image im = prt::ReadImage(h.dir + "/jpeg");
  ASSERT_FALSE(im.v.empty());
  ASSERT_EQ(prt::Run(h, kJpegTool, im,
                     [](LVSITE *s, LVTOOLINSTANCE *t) {
                       prt::Set(s, t, 0, 1);
                       prt::Set(s, t, 1, 1);
                       prt::Set(s, t, 2, 0);
                       prt::Set(s, t, 3, 1);
                     }),
            0);
  prt::WriteImage(h.dir + "/ours", im);
  EXPECT_EQ(prt::Python("jpegq.py", "judge " + h.dir), 0) << mode;
  }
}

TEST(JpegDenoise, NoiseDeepAndRanges) {
  prt::Host h("JpegRuns");
  const Image src = prt::Noise(64, 24, 20, 9);
  auto run = [&](int dithering, int blocking) {
    Image im = src;
    EXPECT_EQ(prt::Run(h, kJpegTool, im,
                       [&](LVSITE *s, LVTOOLINSTANCE *t) {
                         prt::Set(s, t, 0, blocking);
                         prt::Set(s, t, 1, 1);
                         prt::Set(s, t, 2, dithering);
                       }),
              0);
    return im;
  };
  const Image a = run(0, 3), b = run(0, 3);
  EXPECT_TRUE(a == b);
  for (int v : a.v) ASSERT_EQ(v & 0xFF, 0);
  EXPECT_FALSE(run(100, 3) == run(100, 3));
  // values beyond the ranges behave as their limits
  EXPECT_TRUE(run(0, 1000) == run(0, 5));
  EXPECT_TRUE(run(0, -1) == run(0, 0));
}

}  // namespace
