// The add-noise module: with a set seed against a numpy model of the run-time library's
// generator (the three kinds, the channels, hue, value and saturation), and the Gaussian
// spread of about 1.41 x Strength.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fxtest.h"

using fxt::Image;

namespace {

// Drives the zk_noise tool through the test host: this helper hands over kind, strength and
// channel as parameters 0, 1 and 2, and the result comes back in the same image. One test compares
// whole images with a Python model given the same seeds and inputs, one measures mean and spread
// on a flat grey, and one works the dialog pane by its control ids. The model test has to put the
// seed in the environment before each run.
int RunNoise(fxt::Host &h, Image &im, int type, int strength, int channel) {
  return fxt::Run(h, "zk_noise", im, [&](LVSITE *s, LVTOOLINSTANCE *t) {
    fxt::Set(s, t, 0, type);
    fxt::Set(s, t, 1, strength);
    fxt::Set(s, t, 2, channel);
  });
}

TEST(Noise, AgainstTheGeneratorModel) {
  // Type 7, strengths 0 and 300 and channel 9 go beyond the ordinary values, so the model must
  // treat them as the module does.
  struct {
    int pixelType, type, strength, channel;
  } cases[] = {{8, 0, 20, 0},  {16, 1, 10, 0}, {16, 0, 30, 4}, {64, 2, 50, 0}, {32, 1, 7, 3},  {16, 2, 100, 5},
               {64, 0, 40, 6}, {16, 2, 30, 2}, {64, 1, 25, 4}, {8, 7, 60, 0},  {16, 0, 0, 1}, {16, 1, 300, 9}};
  fxt::Host h("NoiseModel");
  const std::string dir = h.dir + "/noise";
  std::filesystem::create_directories(dir);
  std::vector<Image> ours;
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto &c = cases[i];
    // Seeds run 1000, 1037 and so on to 1407 for the twelfth case; the .par file hands the same
    // number to the model.
    const unsigned seed = unsigned(1000 + 37 * i);
    setenv("LVEX_NOISE_SEED", std::to_string(seed).c_str(), 1);
    Image im = fxt::Noise(c.pixelType, 11, 7, unsigned(i + 90));
    const std::string base = dir + "/" + std::to_string(100 + i);
    // Saved before the run, which overwrites im.
    fxt::WriteImage(base + ".in", im);
    std::ofstream(base + ".par") << seed << " " << c.type << " " << c.strength << " " << c.channel;
    ASSERT_EQ(RunNoise(h, im, c.type, c.strength, c.channel), 0);
    ours.push_back(im);
  }
  // Left set, the fixed seed would still be there for later tests in this process.
  unsetenv("LVEX_NOISE_SEED");
  ASSERT_EQ(fxt::Python("noise_ref.py", dir), 0);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(ours[i].v, fxt::ReadImage(dir + "/" + std::to_string(100 + i) + ".out").v) << "case " << i;
}

TEST(Noise, GaussianSpread) {
  fxt::Host h("NoiseSpread");
  for (int strength : {4, 20}) {
    Image im = fxt::Make(32, 200, 100), before;
    // Mid-range leaves room for the tails: at strength 20 the spread is about 7200 steps, so
    // either end is some 4.5 spreads away.
    for (int &v : im.v) v = 32768;
    ASSERT_EQ(RunNoise(h, im, 1, strength, 0), 0);
    double sum = 0, sq = 0;
    for (int v : im.v) {
      // Counts in 8-bit levels, 256 steps each: a sample of 33024 gives 1.
      const double d = (v - 32768) / 256.0;
      sum += d, sq += d * d;
    }
    const double n = double(im.v.size()), mean = sum / n, sd = std::sqrt(sq / n - mean * mean);
    EXPECT_NEAR(sd / strength, 1.41, 0.06) << strength;
    EXPECT_NEAR(mean, 0, 0.1 * strength);
  }
}

}  // namespace

namespace {

TEST(Noise, PaneTypesAndGreyImages) {
  fxt::Host h("NoisePane");
  fxt::Pane p(h, "zk_noise");
  ASSERT_NE(p.window, nullptr);
  LVSITE *s = h.s;
  p.Type(1001, "300");
  int strength = 0;
  LVGetParameter(s, p.tool, 1, 0, &strength);
  EXPECT_EQ(strength, 300) << "only values above 1000 are cut";
  // impulse: the range label and a strength above 100 lowered
  SendMessageA(p.Item(1010), BM_SETCHECK, BST_CHECKED, 0);
  p.Command(1010, BN_CLICKED);
  EXPECT_EQ(p.Text(1012), "(1..100%)");
  LVGetParameter(s, p.tool, 1, 0, &strength);
  EXPECT_EQ(strength, 100);
  int type = 0;
  LVGetParameter(s, p.tool, 0, 0, &type);
  EXPECT_EQ(type, 2);
  // Leaving impulse widens the range again, but the lowered strength stays at 100.
  p.Command(1008, BN_CLICKED);
  EXPECT_EQ(p.Text(1012), "(1..255)");
  LVGetParameter(s, p.tool, 1, 0, &strength);
  EXPECT_EQ(strength, 100);
  // a grey input disables the channel list, a colour one enables it
  ZkWA2000::WA *grey = NewWA(32, 4, 4, nullptr), *colour = NewWA(16, 4, 4, nullptr);
  LVSetParameter(s, p.tool, LVSP_INWA, 0, &grey);
  EXPECT_FALSE(IsWindowEnabled(p.Item(104)));
  LVSetParameter(s, p.tool, LVSP_INWA, 0, &colour);
  EXPECT_TRUE(IsWindowEnabled(p.Item(104)));
  grey->Release();
  colour->Release();
}

}  // namespace
