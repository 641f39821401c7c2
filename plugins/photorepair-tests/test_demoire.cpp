// Demoire: against a plain transcription without noise (four pixel types, both colour
// spaces), the noise's size and 16-bit steps, and the plain round trip.
#include <gtest/gtest.h>

#include <string>

#include "prtest.h"

using prt::Image;

namespace {

// Checks the filter pixel by pixel against a reference computed by a Python script, then checks
// its noise by properties. Both tests build a striped image, set four parameters through SetAll
// and run the tool in place, so the input is saved or copied beforehand.
const char kDemoireTool[] = "zk_demoire";

void SetAll(LVSITE *s, LVTOOLINSTANCE *t, int threshold, int strength, int dithering, int colorspace) {
  prt::Set(s, t, 0, threshold);
  prt::Set(s, t, 1, strength);
  prt::Set(s, t, 2, dithering);
  prt::Set(s, t, 3, colorspace);
}

// a fine stripe pattern over a soft ramp with one strong edge
Image Moire(int type, int w, int h, unsigned seed) {
  // The random image is reduced to a small grain. With top 255 and w 18, columns past 12 start at
  // 229, the stripes add 0, 4 or 8 and the grain 0 to 2, so the peak of 239 stays in range.
  Image im = prt::Noise(type, w, h, seed);
  const int top = im.maxValue();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < im.channels(); ++k)
        im.at(x, y, k) = (x > w * 2 / 3 ? top * 9 / 10 : top / 4 + x * top / (4 * w)) + ((x + 2 * y + k) % 3) * top / 60 +
                         im.at(x, y, k) % (top / 100 + 1);
  return im;
}

TEST(Demoire, AgainstTranscription) {
  struct Case {
    int type, w, h, threshold, strength, colorspace;
  };
  // The last case is only 2 pixels wide, at threshold 255.
  const Case cases[] = {{8, 20, 14, 60, 3, 0}, {16, 18, 13, 100, 4, 1}, {16, 17, 12, 40, 2, 0},
                        {32, 16, 12, 80, 3, 1}, {64, 15, 11, 120, 2, 1}, {8, 2, 9, 255, 5, 0}};
  prt::Host h("DemoireRef");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    Image im = Moire(c.type, c.w, c.h, unsigned(i + 3));
    const std::string base = h.dir + "/m" + std::to_string(i);
    prt::WriteImage(base + ".in", im);
    // Dithering is 0 here, since the comparison is exact.
    ASSERT_EQ(prt::Run(h, kDemoireTool, im, [&](LVSITE *s, LVTOOLINSTANCE *t) { SetAll(s, t, c.threshold, c.strength, 0, c.colorspace); }), 0);
    ASSERT_EQ(prt::Python("demoire.py", base + ".in " + base + ".ref " + std::to_string(c.threshold) + " " +
                                            std::to_string(c.strength) + " " + std::to_string(c.colorspace)),
              0);
    EXPECT_TRUE(im == prt::ReadImage(base + ".ref")) << "case " << i;
  }
}

TEST(Demoire, NoiseAndRoundTrip) {
  prt::Host h("DemoireNoise");
  const Image src = Moire(64, 24, 18, 1);
  Image plain = src;
  // Strength 0 without dithering must return the image unchanged.
  ASSERT_EQ(prt::Run(h, kDemoireTool, plain, [](LVSITE *s, LVTOOLINSTANCE *t) { SetAll(s, t, 100, 0, 0, 0); }), 0);
  EXPECT_TRUE(plain == src);
  Image noisy = src;
  ASSERT_EQ(prt::Run(h, kDemoireTool, noisy, [](LVSITE *s, LVTOOLINSTANCE *t) { SetAll(s, t, 100, 0, 100, 0); }), 0);
  bool changed = false;
  for (size_t i = 0; i < src.v.size(); ++i) {
    const int d = noisy.v[i] - src.v[i];
    // Values at either end may have been clipped, which breaks the step of 256, so they face only
    // the size limit of 60 * 256 = 15360.
    if (noisy.v[i] > 0 && noisy.v[i] < 65535) {
      ASSERT_EQ(d % 256, 0);  // 16-bit noise comes in steps of 256
    }
    ASSERT_LE(std::abs(d), 60 * 256);
    // Catches a run that adds no noise, which would pass both checks above.
    changed |= d != 0;
  }
  EXPECT_TRUE(changed);
}

}  // namespace
