// The colour models and the split tool.
#include <gtest/gtest.h>
#include <pscolormodels.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "modestest.h"

namespace cm = plugsupport::colormodels;
using ZkWA2000::WA;

namespace {

TEST(ColorModels, WorkedValues) {
  uint8_t a, b, c;
  cm::RGBToHLS8(255, 0, 0, &a, &b, &c);
  EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({0, 128, 255}));
  // Hue runs over the full byte: blue at 240 of 360 degrees is 240 / 360 * 255 = 170. Magenta in
  // 16 bits below is 300 / 360 * 65535 = 54612.5, rounded up to 54613.
  cm::RGBToHLS8(0, 0, 255, &a, &b, &c);
  EXPECT_EQ(a, 170);
  cm::RGBToHLS8(90, 90, 90, &a, &b, &c);
  EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({0, 90, 0}));
  cm::HLS8ToRGB(0, 90, 0, &a, &b, &c);
  EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({90, 90, 90}));
  uint16_t h, l, s;
  cm::RGBToHLS16(65535, 0, 65535, &h, &l, &s);
  EXPECT_EQ(h, 54613);
  cm::RGBToYCbCr8(255, 255, 255, &a, &b, &c);
  EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({255, 128, 128}));
  // Full red puts the third component at 128 + 127.5 = 255.5. It has to stop at 255 rather than
  // round to 256, which would wrap to 0 in a byte; full blue does the same to the second.
  cm::RGBToYCbCr8(255, 0, 0, &a, &b, &c);
  EXPECT_EQ(c, 255);
  cm::RGBToYCbCr8(0, 0, 255, &a, &b, &c);
  EXPECT_EQ(b, 255);
  uint16_t y16, u16, v16;
  cm::RGBToYIQ16(65535, 65535, 65535, &y16, &u16, &v16);
  // White comes out one below full scale in 16 bits, and the test pins that value, so a change in
  // how the sum is rounded shows up here.
  EXPECT_EQ(y16, 65534);
  cm::RGBToYUV16(65535, 65535, 65535, &y16, &u16, &v16);
  EXPECT_EQ(y16, 65534);
  cm::YCbCr8ToRGB(255, 128, 128, &a, &b, &c);
  EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({255, 255, 255}));
  cm::YCbCr8ToRGB(0, 128, 128, &a, &b, &c);
  EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({0, 0, 0}));
  // HSV of a grey: hue and saturation 0; back from saturation 0 every channel is the value
  cm::RGBToHSV8(77, 77, 77, &a, &b, &c);
  EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({0, 0, 77}));
  cm::HSV16ToRGB(1234, 0, 4321, &h, &l, &s);
  EXPECT_EQ(std::vector<int>({h, l, s}), std::vector<int>({4321, 4321, 4321}));
}

TEST(ColorModels, RoundTripsStayClose) {
  // A fixed seed makes a failure repeatable. The generator is not reset between models, so each
  // model sees its own 2000 colours.
  std::mt19937 rng(7);
  for (int model : {cm::kModelRGB, cm::kModelCMY, cm::kModelHSV, cm::kModelHLS, cm::kModelYCbCr, cm::kModelYIQ,
                    cm::kModelYUV}) {
    int worst = 0;
    for (int k = 0; k < 2000; ++k) {
      const unsigned r = rng() & 255, g = rng() & 255, b = rng() & 255;
      uint8_t m[3], back[3];
      ASSERT_TRUE(cm::ToModel8(model, r, g, b, m));
      ASSERT_TRUE(cm::FromModel8(model, m[0], m[1], m[2], back));
      worst = std::max({worst, std::abs(int(back[0]) - int(r)), std::abs(int(back[1]) - int(g)),
                        std::abs(int(back[2]) - int(b))});
    }
    // truncation one way, rounding the other, quantized hues, chroma of YIQ and YUV held to
    // the byte: close, never exact; RGB and CMY exact
    const int bound = model == cm::kModelRGB || model == cm::kModelCMY ? 0 : model == cm::kModelYCbCr ? 4 : 24;
    EXPECT_LE(worst, bound) << model;
  }
}

TEST(ColorModels, AgainstPythonFormulas) {
  const std::string dir = TestTempDir("modes_models");
  const std::string file = dir + "/samples.txt";
  {
    // The inner block closes the stream, so the samples are written out before the script reads
    // them.
    std::ofstream f(file);
    std::mt19937 rng(11);
    for (int k = 0; k < 400; ++k) {
      const unsigned r = rng() & 255, g = rng() & 255, b = rng() & 255;
      f << r << ' ' << g << ' ' << b;
      // Each line has 18 numbers without labels: r, g, b, then a triple for each model. The order
      // of this list is thus part of the file format handed to models_ref.py.
      for (int model : {cm::kModelHSV, cm::kModelHLS, cm::kModelYCbCr, cm::kModelYIQ, cm::kModelYUV}) {
        uint8_t m[3];
        cm::ToModel8(model, r, g, b, m);
        f << ' ' << int(m[0]) << ' ' << int(m[1]) << ' ' << int(m[2]);
      }
      f << '\n';
    }
  }
  EXPECT_EQ(plugtest::Python("models_ref.py", file), 0);
  std::filesystem::remove_all(dir);
}

TEST(SplitRun, PlanesNamesAndRefusals) {
  modes::Host h("modes_split");
  h.host->profile["Split/SplitTo"] = "0";
  WA *in = modes::NewImage(16, 3, 2);
  // Three different values, so that a swapped plane would show.
  modes::Put(in, 1, 1, 200, 100, 50);
  h.host->SetImage(in);
  LVTOOLINSTANCE *t = h.Create("lv_split");
  ASSERT_TRUE(t);
  ASSERT_EQ(LVToolExecute(h.s, t, 0, 2, nullptr, nullptr), 0);
  ASSERT_EQ(h.host->newImages.size(), 3u);
  const std::string first = h.host->newImages[0].title;
  ASSERT_FALSE(first.empty());
  // The number comes from a counter in the module and is not assumed to start at a fixed value: it
  // is read from the title behind "red", and later titles are checked relative to it.
  const int n = std::stoi(first.substr(3));
  EXPECT_EQ(first, "red" + std::to_string(n));
  EXPECT_EQ(h.host->newImages[1].title, "green" + std::to_string(n));
  EXPECT_EQ(modes::Get(h.host->newImages[0].wa, 1, 1)[0], 200);
  EXPECT_EQ(modes::Get(h.host->newImages[1].wa, 1, 1)[0], 100);
  EXPECT_EQ(modes::Get(h.host->newImages[2].wa, 1, 1)[0], 50);
  EXPECT_EQ(h.host->newImages[0].wa->GetType(), 8);
  // the next split counts on, and a saved file gives its name without the folder
  h.host->docFileName = "/some/folder/a.jpg";
  h.host->profile["Split/SplitTo"] = "12";  // held to 8 (HLS)
  LVTOOLINSTANCE *keep = t;  // keeps the module (and its counter) loaded
  // A second tool is needed because the model in the profile changed after the first was created.
  t = h.Create("lv_split");
  LVDeleteTool(h.s, keep);
  ASSERT_EQ(LVToolExecute(h.s, t, 0, 2, nullptr, nullptr), 0);
  ASSERT_EQ(h.host->newImages.size(), 6u);
  EXPECT_EQ(h.host->newImages[3].title, "a.jpg - H" + std::to_string(n + 1));
  EXPECT_EQ(h.host->newImages[5].title, "a.jpg - S" + std::to_string(n + 1));
  // a layered image and grey images are refused with the tool's texts
  h.host->AddLayer(in, nullptr, {0, 0});
  h.host->AddLayer(in, nullptr, {0, 0});
  LvClearMessageBoxes();
  EXPECT_EQ(LVToolExecute(h.s, t, 0, 2, nullptr, nullptr), LVE_TOOLSHOWN);
  EXPECT_EQ(modes::LastBox(), "ERROR in tool 'Split':\nMultilayer images are not supported. Flatten image!");
  // Without this the next run would still meet the layered document, and the grey refusal could
  // not be told apart.
  h.host->ClearLayers();
  WA *grey = modes::NewImage(8, 2, 2);
  h.host->SetImage(grey);
  EXPECT_EQ(LVToolExecute(h.s, t, 0, 2, nullptr, nullptr), LVE_TOOLSHOWN);
  EXPECT_EQ(modes::LastBox(), "ERROR in tool 'Split':\nGrayscale images are not supported. Convert to color image!");
  // Still the six images of the two good runs: a refusal makes none.
  EXPECT_EQ(h.host->newImages.size(), 6u);
  LVDeleteTool(h.s, t);
  h.host->SetImage(nullptr);
  grey->Release();
  in->Release();
}

TEST(SplitRun, LongFileNamesCutToTheBuffer) {
  modes::Host h("modes_split_long");
  WA *in = modes::NewImage(64, 2, 1);
  modes::Put(in, 0, 0, 65535, 0, 65535);
  h.host->SetImage(in);
  // 156 bytes in all, longer than the 127 allowed for a title below, so the name has to be cut
  // before the two-byte character is reached.
  h.host->docFileName = std::string(150, 'x') + "\xC3\xA9.tif";
  h.host->profile["Split/SplitTo"] = "8";
  LVTOOLINSTANCE *t = h.Create("lv_split");
  ASSERT_EQ(LVToolExecute(h.s, t, 0, 2, nullptr, nullptr), 0);
  ASSERT_EQ(h.host->newImages.size(), 3u);
  EXPECT_LE(h.host->newImages[0].title.size(), 127u);
  EXPECT_EQ(h.host->newImages[0].wa->GetType(), 32);
  // The hue of magenta, the same 54613 as in WorkedValues, now through the whole tool.
  EXPECT_EQ(modes::Get(h.host->newImages[0].wa, 0, 0)[0], 54613);
  LVDeleteTool(h.s, t);
  h.host->SetImage(nullptr);
  in->Release();
}

}  // namespace

namespace {

TEST(SplitRun, CmykPlanesOfA48BitImage) {
  modes::Host h("modes_split_cmyk");
  WA *in = modes::NewImage(64, 3, 1);
  modes::Put(in, 0, 0, 65535, 0, 0);
  modes::Put(in, 1, 0, 30000, 40000, 50000);
  modes::Put(in, 2, 0, 1000, 2000, 65535);
  h.host->SetImage(in);
  for (int model : {3, 4}) {
    h.host->profile["Split/SplitTo"] = std::to_string(model);
    LVTOOLINSTANCE *t = h.Create("lv_split");
    const size_t before = h.host->newImages.size();
    ASSERT_EQ(LVToolExecute(h.s, t, 0, 2, nullptr, nullptr), 0);
    ASSERT_EQ(h.host->newImages.size(), before + 4);
    const char *names[4] = {"Cyan", "Magenta", "Yellow", "blacK"};
    for (int i = 0; i < 4; ++i) {
      const auto &img = h.host->newImages[before + size_t(i)];
      // rfind from position 0 matches only at the start, so this checks the prefix and leaves the
      // rest of the title open.
      EXPECT_EQ(img.title.rfind(names[i], 0), 0u) << img.title;
      EXPECT_EQ(img.wa->GetType(), 32);
      for (int x = 0; x < 3; ++x) {
        // The low byte alone tells the two models apart: an amount of 512 has low byte 0, while
        // its negative 65535 - 512 = 65023 is 253 * 256 + 255.
        const int v = modes::Get(img.wa, x, 0)[0];
        // positive amounts are multiples of 256; negative ones have 255 as their low byte
        EXPECT_EQ(v & 255, model == 3 ? 0 : 255) << model << " plane " << i << " x " << x;
      }
    }
    LVDeleteTool(h.s, t);
  }
  // The host is cleared first so that it does not keep pointing to an image the test has released.
  h.host->SetImage(nullptr);
  in->Release();
}

}  // namespace
