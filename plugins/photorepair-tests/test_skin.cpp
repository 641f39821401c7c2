// Skin Makeup: against a plain transcription on skin-toned noise (24 and 48 bits), the exact
// skin colour weighing fully, the skin colour set at every Init, and the parameter copy.
#include <gtest/gtest.h>

#include <string>

#include "prtest.h"

using prt::Image;

namespace {

// Checks the skin tool against a Python transcription and against results worked out by hand. The
// transcription test draws skin-like noise, saves it, runs the tool in place and has the script
// compute the same settings from the saved input; the two pictures must match sample for sample.
// The other tests cover a picture in the skin colour itself and the life of the parameters across
// creation, copying and deletion.
const char kSkinTool[] = "zk_bskin";

TEST(Skin, AgainstTranscription) {
  struct Case {
    int type, w, h, level, lum, sat, red;
    COLORREF skin;
  };
  const Case cases[] = {{16, 23, 17, 8, 10, 20, -5, RGB(192, 128, 128)},
                        {16, 20, 15, 1, -30, -50, 40, RGB(200, 150, 120)},
                        {64, 18, 14, 5, 12, 30, 7, RGB(192, 128, 128)},
                        {64, 16, 12, 10, -50, -20, 50, RGB(180, 120, 100)}};
  prt::Host h("SkinRef");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    Image im = prt::Noise(c.type, c.w, c.h, unsigned(i + 11));
    // Type 64 has 16-bit samples, so 8-bit colours are multiplied by 256 there and the same skin
    // values serve both depths.
    const int scale = c.type == 64 ? 256 : 1;
    // skin tones with texture, a dark band and a green patch
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const int base[3] = {int(GetRValue(c.skin)), int(GetGValue(c.skin)), int(GetBValue(c.skin))};
        for (int k = 0; k < 3; ++k) {
          // The noise becomes an offset of -20 to +19 around the base, so 192 spreads over 172 to
          // 211. At 16 bits the low byte of the noise is added back to keep fine detail below one
          // 8-bit step.
          int v = (base[k] - 20 + im.at(x, y, k) % (40 * scale) / scale) * scale + im.at(x, y, k) % scale;
          // The last four columns become green, far from the skin colour.
          if (x > c.w - 5) v = (k == 1 ? 180 : 40) * scale;
          // Applied last, so the dark row also crosses the green patch.
          if (y == 3) v /= 4;
          im.at(x, y, k) = v;
        }
      }
    const std::string base = h.dir + "/s" + std::to_string(i);
    // Saved before the run, which overwrites im; the script needs the untouched input.
    prt::WriteImage(base + ".in", im);
    ASSERT_EQ(prt::Run(h, kSkinTool, im,
                       [&](LVSITE *s, LVTOOLINSTANCE *t) {
                         prt::Set(s, t, 0, c.level);
                         prt::Set(s, t, 1, c.lum);
                         prt::Set(s, t, 2, c.sat);
                         prt::Set(s, t, 3, c.red);
                         // The tool takes the colour as one packed COLORREF, while the script gets
                         // red, green and blue as separate arguments.
                         prt::Set(s, t, 4, int(c.skin));
                       }),
              0);
    char args[512];
    snprintf(args, sizeof args, "%s.in %s.ref %d %d %d %d %d %d %d", base.c_str(), base.c_str(), c.level, c.lum,
             c.sat, c.red, int(GetRValue(c.skin)), int(GetGValue(c.skin)), int(GetBValue(c.skin)));
    ASSERT_EQ(prt::Python("skin.py", args), 0);
    EXPECT_TRUE(im == prt::ReadImage(base + ".ref")) << "case " << i;
  }
}

TEST(Skin, ExactSkinColourWeighsFully) {
  prt::Host h("SkinExact");
  Image im = prt::Make(16, 9, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 9; ++x) im.at(x, y, 0) = 192, im.at(x, y, 1) = 128, im.at(x, y, 2) = 128;
  // Parameter 1 alone is set, and the picture has the default skin colour, so the full shift of 20
  // must arrive in each channel: 192 becomes 212 and 128 becomes 148.
  ASSERT_EQ(prt::Run(h, kSkinTool, im, [](LVSITE *s, LVTOOLINSTANCE *t) { prt::Set(s, t, 1, 20); }), 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 9; ++x) {
      ASSERT_EQ(im.at(x, y, 0), 212);
      ASSERT_EQ(im.at(x, y, 1), 148);
      ASSERT_EQ(im.at(x, y, 2), 148);
    }
}

TEST(Skin, ColourSetAtInitAndCopied) {
  prt::Host h("SkinParams");
  LVTOOLINSTANCE *a = h.Create(kSkinTool), *b = h.Create(kSkinTool);
  ASSERT_TRUE(a && b);
  int colour = 0;
  LVGetParameter(h.s, a, 4, 0, &colour);
  EXPECT_EQ(colour, int(RGB(192, 128, 128)));
  prt::Set(h.s, a, 0, 3);
  prt::Set(h.s, a, 1, -7);
  prt::Set(h.s, a, 4, int(RGB(1, 2, 3)));
  // The destination comes first: b takes the values of a.
  ASSERT_EQ(LVCopyToolParams(h.s, b, a), 1);
  int level = 0, lum = 0;
  LVGetParameter(h.s, b, 0, 0, &level);
  LVGetParameter(h.s, b, 1, 0, &lum);
  LVGetParameter(h.s, b, 4, 0, &colour);
  EXPECT_EQ(level, 3);
  EXPECT_EQ(lum, -7);
  EXPECT_EQ(colour, int(RGB(1, 2, 3)));
  // Both go before the next Create, so the new instance can't be reading its colour from a live
  // one.
  LVDeleteTool(h.s, a);
  LVDeleteTool(h.s, b);
  // a new instance starts from the default colour again, whatever the last one held
  LVTOOLINSTANCE *c = h.Create(kSkinTool);
  LVGetParameter(h.s, c, 4, 0, &colour);
  EXPECT_EQ(colour, int(RGB(192, 128, 128)));
  LVDeleteTool(h.s, c);
}

}  // namespace
