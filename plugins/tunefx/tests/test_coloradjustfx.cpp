// coloradjustfx through the test host: Levels against ImageMagick, the tools' edge cases as
// tables, the clamping of values from scripts, parameter copies, and the per-thread rows.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <thread>

#include "../../coloradjustfx/coloradjust.h"
#include <hostsel.h>

#include "colourtest.h"

namespace {

// every 8-bit level in each channel, in different orders
std::vector<int> Ramp24(int w, int h) {
  std::vector<int> v;
  // The factor 7 is odd, so the second channel also passes through all 256 levels in any 256
  // consecutive pixels. A picture needs at least 256 pixels for full coverage.
  for (int i = 0; i < w * h; ++i) v.insert(v.end(), {i % 256, (i * 7 + 3) % 256, 255 - i % 256});
  return v;
}
std::vector<int> Ramp48(int w, int h) {
  std::vector<int> v;
  // The first channel climbs in steps of 97 and wraps after about 675 pixels, so 2048 pixels sweep
  // the range some three times at different offsets. The third channel is its complement.
  for (int i = 0; i < w * h; ++i) v.insert(v.end(), {(i * 97) % 65536, (i * 331 + 11) % 65536, 65535 - (i * 97) % 65536});
  return v;
}

// Levels are 0 to 255 whatever the pixel type. The exponent is the power the tool applies, the
// reciprocal of ImageMagick's gamma.
struct LevelsCase {
  int inBlack, inWhite;
  double exponent;
  int outBlack, outWhite;
};

// A level as ImageMagick's percentage: 8-bit levels of 255, or the 16-bit value the tool
// makes of them (input levels: 8 table entries of 32 a level, 255 the last entry; output
// levels: times 256, 255 white).
std::string Pct(int level, bool wide, bool input) {
  double v = level * 100.0 / 255;
  // For example, input level 20 is 20 / 255 = 7.843137% on 8-bit data but 5120 / 65535 = 7.812619%
  // on 16-bit data. Input level 255 becomes 65504, slightly under 100%, while output level 255 is
  // exactly 100%.
  if (wide) v = (level == 255 ? (input ? 2047 * 32 : 65535) : level * 256) * 100.0 / 65535;
  char b[32];
  std::snprintf(b, sizeof b, "%.6f%%", v);
  return b;
}

}  // namespace

using ColourAdjust = ColourHost;


TEST_F(ColourAdjust, LevelsMatchImageMagick) {
  if (!HaveTool("convert -version")) GTEST_SKIP() << "ImageMagick is not installed";
  const LevelsCase cases[] = {{20, 200, 0.5, 0, 255}, {0, 255, 1.0, 30, 220}, {10, 240, 2.0, 0, 255},
                              {40, 180, 1.25, 20, 230}};
  const int h = 32;
  // (61: a row's last pixel after its groups of four)
  for (auto [type, w] : {std::pair{16, 64}, std::pair{16, 61}, std::pair{64, 64}}) {
    const std::vector<int> in = type == 16 ? Ramp24(w, h) : Ramp48(w, h);
    const int maxval = type == 16 ? 255 : 65535;
    WritePnm(dir + "/in.ppm", w, h, 3, maxval, in);
    for (const LevelsCase &c : cases) {
      SCOPED_TRACE(testing::Message() << "type " << type << " width " << w << " levels " << c.inBlack << ","
                                      << c.inWhite << " x" << c.exponent << " out " << c.outBlack << ","
                                      << c.outWhite);
      std::vector<int> ours = Run("adjust_levels", type, w, h, in, [&](LVTOOLINSTANCE *t) {
        SetInt(t, 0, c.inBlack);
        SetInt(t, 1, c.inWhite);
        SetInt(t, 2, c.outBlack);
        SetInt(t, 3, c.outWhite);
        // The parameter holds thousandths: 1.25 is set as 1250. The exponents in the table are
        // exact in binary, so the cast cuts nothing off.
        SetInt(t, 4, int(c.exponent * 1000));
      });
      char gamma[32];
      // Exponent 0.5 is therefore passed as gamma 2.000000.
      std::snprintf(gamma, sizeof gamma, "%.6f", 1.0 / c.exponent);
      const bool wide = type == 64;
      // -level stretches the input range and applies the gamma, then +level squeezes the result
      // into the output range. The order matters, because the output levels apply to the already
      // stretched value.
      std::string cmd = "convert " + dir + "/in.ppm -level " + Pct(c.inBlack, wide, true) + "," +
                        Pct(c.inWhite, wide, true) + "," + gamma + " +level " + Pct(c.outBlack, wide, false) + "," +
                        Pct(c.outWhite, wide, false) + " -depth " +
                        (maxval > 255 ? "16 " : "8 ") + dir + "/out.ppm";
      ASSERT_EQ(std::system(cmd.c_str()), 0);
      std::vector<int> ref = ReadPnm(dir + "/out.ppm");
      // Has to hold before the loop below indexes both vectors with one counter.
      ASSERT_EQ(ref.size(), ours.size());
      // one level; on 16-bit data two: the table holds one entry for 32 values and the pixel
      // is interpolated linearly between two entries, which a steep start cannot follow. With
      // black 20 (value 5120, entry 160) and exponent 0.5 the entries 160 and 161 are 0 and
      // trunc(1^0.5 x 65535 / 1440^0.5 + 0.5) = 1727, so the value 5127 becomes
      // 1727 x 7 / 31 = 389 where the curve gives 65535 (7 / 46080)^0.5 = 808: 419 apart, more
      // than one level (257) by the table's own arithmetic
      const int tolerance = maxval > 255 ? 2 * 257 : 1;
      int worst = 0;
      for (size_t i = 0; i < ref.size(); ++i) worst = std::max(worst, std::abs(ref[i] - ours[i]));
      EXPECT_LE(worst, tolerance);
    }
  }
}

// The 8-bit colour row of Levels, every width from none to a few hundred pixels (the wide
// steps and the four-pixel groups and the pixels after them), against each sample put
// through its channel's table and then the composite one.
TEST(LevelsRows, Colour24EqualsTheTablesSampleBySample) {
  // The row procedure is called directly, without a tool instance. The block starts zeroed and
  // only the four Levels tables are filled.
  AdjustColorData *d = static_cast<AdjustColorData *>(std::calloc(1, sizeof(AdjustColorData)));
  ASSERT_NE(d, nullptr);
  const AdjustRowProc proc = LevelsRowProc(16);
  ASSERT_NE(proc, nullptr);
  unsigned seed = 12345;
  // A fixed seed makes every run use the same tables and rows. The upper bits are taken because
  // the low bits of such a generator repeat after short periods.
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int pass = 0; pass < 3; ++pass) {
    // random tables, then the identity of the composite under inverted channels, then steps
    for (int c = 0; c < 4; ++c)
      for (int i = 0; i < 256; ++i)
        d->levels.ch[c].table[i] = WORD(pass == 0 ? next() & 255 : pass == 1 ? (c ? 255 - i : i) : (i * (c + 1)) & 255);
    for (int w = 0; w <= 400; w += (w < 200 ? 1 : 7)) {
      // One byte more than the pixels need serves as a guard against writes past the row. It also
      // keeps back() and end() - 1 valid at width 0.
      std::vector<BYTE> row(size_t(w) * 3 + 1), want;
      for (BYTE &b : row) b = BYTE(next());
      const BYTE guard = row.back();
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < 3; ++k) {
          // Byte 0 of a pixel is blue and uses table 3, byte 2 is red and uses table 1. Table 0 is
          // the composite one.
          const WORD *tc = d->levels.ch[3 - k].table;  // the row holds blue, green, red
          want.push_back(BYTE(d->levels.ch[0].table[tc[row[size_t(x) * 3 + k]] & 255]));
        }
      proc(d, row.data(), w);
      EXPECT_EQ(std::vector<BYTE>(row.begin(), row.end() - 1), want) << "pass " << pass << " width " << w;
      EXPECT_EQ(row.back(), guard) << "width " << w;
    }
  }
  std::free(d);
}

TEST_F(ColourAdjust, LevelsEdgeCases) {
  std::vector<int> grey(256);
  for (int i = 0; i < 256; ++i) grey[i] = i;
  // Equal black and white levels leave no range to stretch, so the tool acts as a threshold with
  // the level itself turning white. In the script case 300 and 900 are both held to 255 and -40 to
  // 0, which leaves white for 255 alone.
  struct Case {
    const char *what;
    int inBlack, inWhite, outBlack, outWhite, exponent1000;
    std::function<int(int)> want;
  } cases[] = {
      {"defaults", 0, 255, 0, 255, 1000, [](int v) { return v; }},
      {"inverted output", 0, 255, 255, 0, 1000, [](int v) { return 255 - v; }},
      {"threshold at 100/100", 100, 100, 0, 255, 1000, [](int v) { return v < 100 ? 0 : 255; }},
      {"levels from a script above 255", 300, 900, -40, 255, 1000, [](int v) { return v < 255 ? 0 : 255; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> out = Run("adjust_levels", 8, 16, 16, grey, [&](LVTOOLINSTANCE *t) {
      SetInt(t, 0, c.inBlack);
      SetInt(t, 1, c.inWhite);
      SetInt(t, 2, c.outBlack);
      SetInt(t, 3, c.outWhite);
      SetInt(t, 4, c.exponent1000);
    });
    for (int i = 0; i < 256; ++i) EXPECT_EQ(out[i], c.want(i)) << i;
  }
  // 16-bit: defaults are the identity within the interpolation, 0xFFFF maps through the last entry
  std::vector<int> g16;
  // Adding the low four bits puts samples between the table entries, which lie 32 values apart: i
  // = 17 gives 273. The series ends at 65520 + 15 = 65535.
  for (int i = 0; i < 4096; ++i) g16.push_back(i * 16 + (i & 15));
  g16.back() = 0xFFFF;
  std::vector<int> out = Run("adjust_levels", 32, 64, 64, g16, [](LVTOOLINSTANCE *) {});
  // The tolerance is a little more than the distance of 32 between two table entries.
  for (size_t i = 0; i < g16.size(); ++i) EXPECT_NEAR(out[i], g16[i], 40) << g16[i];
  EXPECT_EQ(out.back(), 0xFFFF);
}

TEST_F(ColourAdjust, LevelsExponentFromScriptsIsHeldToThePaneRange) {
  // Each channel has five parameters, the composite one 0 to 4 and red from 5, so 9 is red's
  // exponent in thousandths. It is held to 100 through 9900, that is 0.1 to 9.9.
  LVTOOLINSTANCE *t = Create("adjust_levels");
  ASSERT_NE(t, nullptr);
  struct {
    int set, get;
  } cases[] = {{9900, 9900}, {100000, 9900}, {5, 100}, {-7, 100}, {1234, 1234}};
  for (auto c : cases) {
    SetInt(t, 9, c.set);
    int v = 0;
    ASSERT_EQ(LVGetParameter(s, t, 9, 0, &v), 0);
    EXPECT_EQ(v, c.get) << c.set;
  }
  char text[16];
  // The text shows the reciprocal of the exponent with two decimals: 1 / 9.9 = 0.101 is written as
  // 0.10, and 0.5 as 2.00.
  GammaText(9.9, text, sizeof text);
  EXPECT_STREQ(text, "0.10");
  GammaText(1.0, text, sizeof text);
  EXPECT_STREQ(text, "1.00");
  GammaText(0.5, text, sizeof text);
  EXPECT_STREQ(text, "2.00");
  EXPECT_EQ(GammaToTrackPos(1.0), 127);
  // Going to a slider position and back loses a little, because the position is a whole number.
  EXPECT_NEAR(TrackPosToExponent(GammaToTrackPos(2.0), 0, 255), 2.0, 0.05);
  LVDeleteTool(s, t);
}

TEST_F(ColourAdjust, BrightnessContrastEdgeCases) {
  std::vector<int> grey(256), g16;
  for (int i = 0; i < 256; ++i) grey[i] = i;
  // Factor 257 spreads 0 to 255 over the whole 16-bit range, with 255 landing exactly on 65535.
  for (int i = 0; i < 256; ++i) g16.push_back(i * 257);
  struct Case {
    const char *what;
    int brightness, contrast;
    // Separate expectations, because the two depths cut at different points. In the script case,
    // held to -100 and +100, level 128 turns to 0 in 8 bits, while its 16-bit counterpart 128 x
    // 257 = 32896 lies above 32768 and turns white.
    std::function<int(int)> want8, want16;
  } cases[] = {
      {"zero", 0, 0, [](int v) { return v; }, [](int v) { return v; }},
      {"contrast +100", 0, 100, [](int v) { return v <= 127 ? 0 : 255; },
       [](int v) { return v <= 32767 ? 0 : 65535; }},
      {"contrast -100", 0, -100, [](int) { return 127; }, [](int) { return 32767; }},
      {"brightness +100", 100, 0, [](int) { return 255; }, [](int) { return 65535; }},
      {"brightness -100", -100, 0, [](int) { return 0; }, [](int) { return 0; }},
      {"values from a script beyond the range (-100, +100)", -500, 300, [](int v) { return v <= 128 ? 0 : 255; },
       [](int v) { return v <= 32768 ? 0 : 65535; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto set = [&](LVTOOLINSTANCE *t) {
      SetInt(t, 0, c.brightness);
      SetInt(t, 1, c.contrast);
    };
    std::vector<int> out = Run("adjust_color", 8, 16, 16, grey, set);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(out[i], c.want8(i)) << i;
    out = Run("adjust_color", 32, 16, 16, g16, set);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(out[i], c.want16(g16[i])) << g16[i];
  }
  // colour: the channel's table before the composite one
  std::vector<int> out = Run("adjust_color", 16, 1, 1, {100, 100, 100}, [&](LVTOOLINSTANCE *t) {
    SetInt(t, 2, 50);   // red brightness
    SetInt(t, 1, 100);  // composite contrast
  });
  // Red brightness lifts 100 above the cut at 127 before the contrast splits the values, so red
  // ends at 255, while green and blue stay at 100 and fall to 0. With the composite table first,
  // red would already have been cut to 0.
  EXPECT_EQ(out, (std::vector<int>{255, 0, 0}));
}

TEST_F(ColourAdjust, CurvesIdentityAndThe16BitTop) {
  std::vector<int> grey(256), g16;
  for (int i = 0; i < 256; ++i) grey[i] = i;
  for (int i = 0; i < 4096; ++i) g16.push_back(i * 16);
  g16.push_back(0xFFFF);
  EXPECT_EQ(Run("adjust_gamma", 8, 16, 16, grey, [](LVTOOLINSTANCE *) {}), grey);
  // One row of 4097 pixels: the 4096 steps plus the added top value.
  std::vector<int> out = Run("adjust_gamma", 32, 4097, 1, g16, [](LVTOOLINSTANCE *) {});
  for (size_t i = 0; i < g16.size(); ++i) EXPECT_LE(std::abs(out[i] - g16[i]), 256) << g16[i];
  // 65280 is 255 x 256. Full white comes back 255 lower even under the identity curve, which is
  // still inside the tolerance above.
  EXPECT_EQ(out.back(), 65280);
  std::vector<int> c48 = {0x1234, 0x8000, 0xFFFF};
  out = Run("adjust_gamma", 64, 1, 1, c48, [](LVTOOLINSTANCE *) {});
  for (int k = 0; k < 3; ++k) EXPECT_LE(std::abs(out[k] - c48[k]), 512) << k;
}

TEST_F(ColourAdjust, CurveOperations) {
  BYTE c[256];
  DWORD hist[256] = {};
  hist[10] = 50, hist[200] = 50;
  // Half of the pixels lie below level 200, so it lands in the middle of the scale at 128. None
  // lie below level 10, so it becomes 0.
  EqualizeCurve(c, hist);
  EXPECT_EQ(c[10], 0);
  EXPECT_EQ(c[200], 128);
  std::memset(hist, 0, sizeof hist);
  // An empty histogram has a total of zero, and the curve must come out as all zeros.
  EqualizeCurve(c, hist);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(c[i], 0) << i;
  hist[77] = 400;  // one grey level: a threshold there
  for (int i = 0; i < 256; ++i) c[i] = BYTE(i);
  AutoCurve(c, hist);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(c[i], i < 77 ? 0 : 255) << i;
  // the line description of a curve and back
  BuildLinearCurve(0xFFFF0000u, c);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(c[i], i) << i;
  EXPECT_EQ(CurveToLinear(c), 0xFFFF0000u);
  // The description packs two points, one byte each from the lowest up: input and output of the
  // first, then input and output of the second. Here 50 goes to 0 and 200 to 255, flat outside.
  // The 255u keeps the shift by 24 out of a signed int's sign bit.
  BuildLinearCurve(DWORD(50 | 0 << 8 | 200 << 16 | 255u << 24), c);
  EXPECT_EQ(c[49], 0);
  EXPECT_EQ(c[200], 255);
  EXPECT_EQ(CurveToLinear(c), DWORD(50 | 0 << 8 | 200 << 16 | 255u << 24));
  // On this curve the point with output 0 lies at input 255, and it still comes first in the
  // description: 255, 0, then 0, 255.
  for (int i = 0; i < 256; ++i) c[i] = BYTE(255 - i);
  EXPECT_EQ(CurveToLinear(c), DWORD(255 | 0 << 8 | 0 << 16 | 255u << 24)) << "a falling line keeps its points swapped";
  for (int i = 0; i < 256; ++i) c[i] = BYTE(i);
  // The curve is set to the identity first because the call changes the curve it is given.
  // Everything up to the black point becomes 0 and white stays where it is.
  SetBlackPoint(c, 40, 1);
  EXPECT_EQ(c[39], 0);
  EXPECT_EQ(c[40], 0);
  EXPECT_EQ(c[255], 255);
  for (int i = 0; i < 256; ++i) c[i] = BYTE(i);
  // Bends the curve so that input 64 comes out at mid grey, with both ends held.
  SetGreyPoint(c, 64);
  EXPECT_NEAR(c[64], 128, 1);
  EXPECT_EQ(c[0], 0);
  EXPECT_EQ(c[255], 255);
}

TEST_F(ColourAdjust, HueSaturationEdgeCases) {
  struct Case {
    const char *what;
    // Pairs of parameter id and value. Ids 0 to 2 are the master hue, saturation and lightness,
    // and red's own three start at 3.
    std::vector<std::pair<int, int>> params;
    std::vector<int> in, want;
  } cases[] = {
      {"zero", {}, {200, 30, 90}, {200, 30, 90}},
      {"master hue 180 on red", {{0, 180}}, {255, 0, 0}, {0, 255, 255}},
      {"master saturation -100", {{1, -100}}, {255, 0, 0}, {128, 128, 128}},
      {"red hue +60 on red", {{3, 60}}, {255, 0, 0}, {255, 255, 0}},
      {"red hue +60 leaves green", {{3, 60}}, {0, 255, 0}, {0, 255, 0}},
      {"red hue +60 leaves blue", {{3, 60}}, {0, 0, 255}, {0, 0, 255}},
      {"grey keeps its value under a hue change", {{0, 120}, {3, 60}}, {90, 90, 90}, {90, 90, 90}},
      {"red lightness +100 on red", {{5, 100}}, {255, 0, 0}, {255, 255, 255}},
      {"master lightness -100", {{2, -100}}, {200, 30, 90}, {0, 0, 0}},
      {"master lightness +100", {{2, 100}}, {200, 30, 90}, {255, 255, 255}},
      {"values from a script beyond the range", {{0, 100000}, {2, -900}}, {200, 30, 90}, {0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto set = [&](LVTOOLINSTANCE *t) {
      for (auto [id, v] : c.params) SetInt(t, id, v);
    };
    std::vector<int> out = Run("adjust_hs", 16, 1, 1, c.in, set);
    ASSERT_EQ(out.size(), 3u);
    // One level is allowed for rounding: pure red without saturation has the lightness 127.5,
    // which can be written as 127 or 128.
    for (int k = 0; k < 3; ++k) EXPECT_LE(std::abs(out[k] - c.want[k]), 1) << k;
    std::vector<int> in16 = {c.in[0] * 257, c.in[1] * 257, c.in[2] * 257};
    out = Run("adjust_hs", 64, 1, 1, in16, set);
    for (int k = 0; k < 3; ++k) EXPECT_LE(std::abs(out[k] - c.want[k] * 257), 2 * 257) << k;
  }
}

TEST_F(ColourAdjust, HueRotationMatchesColorsys) {
  if (!HaveTool(std::string(Python()).append(" -c 'import colorsys'").c_str())) GTEST_SKIP() << "no python3";
  // master hue +90: every saturated colour turns by a quarter, lightness kept
  std::vector<int> in;
  // Six levels a channel, 0 to 255 in steps of 51, make 216 colours, greys included, laid out as
  // one row.
  for (int r = 0; r < 256; r += 51)
    for (int g = 0; g < 256; g += 51)
      for (int b = 0; b < 256; b += 51) in.insert(in.end(), {r, g, b});
  const int n = int(in.size() / 3);
  std::vector<int> out = Run("adjust_hs", 16, n, 1, in, [&](LVTOOLINSTANCE *t) { SetInt(t, 0, 90); });
  WritePnm(dir + "/in.ppm", n, 1, 3, 255, in);
  // Splitting at the first three newlines drops the three header lines and leaves later bytes of
  // value 10 in the pixel data alone. A quarter turn is 0.25 because colorsys measures hue from 0
  // to 1, and the modulo wraps it.
  std::string cmd = std::string(Python()) +
                    " -c \"import colorsys\n"
                    "d = open('" + dir + "/in.ppm', 'rb').read().split(b'\\n', 3)[3]\n"
                    "o = bytearray()\n"
                    "for i in range(0, len(d), 3):\n"
                    "  h, l, s = colorsys.rgb_to_hls(d[i] / 255, d[i + 1] / 255, d[i + 2] / 255)\n"
                    "  o += bytes(round(255 * c) for c in colorsys.hls_to_rgb((h + 0.25) % 1, l, s))\n"
                    "open('" + dir + "/ref.ppm', 'wb').write(b'P6\\n%d 1\\n255\\n' % (len(d) // 3) + o)\n\"";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::vector<int> ref = ReadPnm(dir + "/ref.ppm");
  ASSERT_EQ(ref.size(), out.size());
  for (size_t i = 0; i < ref.size(); ++i) EXPECT_LE(std::abs(ref[i] - out[i]), 3) << i;
}

TEST_F(ColourAdjust, ParameterCopyOnlyIntoTheSameTool) {
  LVTOOLINSTANCE *levels = Create("adjust_levels"), *bc = Create("adjust_color"), *levels2 = Create("adjust_levels");
  ASSERT_TRUE(levels && bc && levels2);
  SetInt(levels, 0, 33);
  SetInt(levels, 4, 2500);
  // The copy reports 0 when the two instances belong to different tools and 1 when the parameters
  // were taken over.
  EXPECT_EQ(LVCopyToolParams(s, bc, levels), 0);
  int v = -1;
  LVGetParameter(s, bc, 0, 0, &v);
  EXPECT_EQ(v, 0) << "a Brightness/Contrast instance is not written as Levels";
  EXPECT_EQ(LVCopyToolParams(s, levels2, levels), 1);
  LVGetParameter(s, levels2, 0, 0, &v);
  EXPECT_EQ(v, 33);
  LVGetParameter(s, levels2, 4, 0, &v);
  EXPECT_EQ(v, 2500);
  for (LVTOOLINSTANCE *t : {levels, bc, levels2}) LVDeleteTool(s, t);
}

// SetPoint of 24-bit rows: r | g << 8 | b << 16 of each made pixel, up to the last one of a
// row whose bytes fill the buffer exactly (4 pixels, 12 bytes), 0 for a column outside it, and
// nothing once the run ended.
TEST_F(ColourAdjust, SetPointPacksEveryPixelOfAColourRow) {
  std::vector<int> rgb(4 * 2 * 3);
  // Bytes 7, 17 and so on up to 237, all different, so a swapped channel or a neighbouring pixel
  // would show.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = int(7 + 10 * i);
  WA *wa = MakeWA(16, 4, 2, rgb);
  FRAGMENT *all = CreateEmptyFrg(1);
  LVTOOLINSTANCE *levels = Create("adjust_levels");
  ASSERT_TRUE(levels);
  HMODULE m = GetModuleHandleA("coloradjustfx.so");
  ASSERT_NE(m, nullptr);
  // The exported entries are called directly here, in the order a run needs: begin, then each row
  // before its points are read, then end.
  auto begin = reinterpret_cast<int (*)(LVSITE *, LVTOOLINSTANCE *)>(reinterpret_cast<void *>(GetProcAddress(m, "ToolProcessBegin")));
  auto row = reinterpret_cast<int (*)(LVSITE *, LVTOOLINSTANCE *, int)>(reinterpret_cast<void *>(GetProcAddress(m, "ToolPreprocessRow")));
  auto point = reinterpret_cast<ULONGLONG (*)(int)>(reinterpret_cast<void *>(GetProcAddress(m, "ToolSetPoint")));
  auto end = reinterpret_cast<int (*)(LVSITE *, LVTOOLINSTANCE *)>(reinterpret_cast<void *>(GetProcAddress(m, "ToolProcessEnd")));
  ASSERT_TRUE(begin && row && point && end);
  SetInt(levels, 2, 255);  // inverted output: 255 - v
  SetInt(levels, 3, 0);
  LVSetParameter(s, levels, LVSP_INWA, 0, &wa);
  LVSetParameter(s, levels, LVSP_SRCWA, 0, &wa);
  LVSetParameterByRef(s, levels, LVSP_INFRG, 0, &all);
  int mode = 1;
  LVSetParameter(s, levels, LVSP_OUTMODE, 0, &mode);
  ASSERT_EQ(begin(s, levels), 0);
  const std::vector<int> in = Samples(wa);
  for (int y = 0; y < 2; ++y) {
    ASSERT_EQ(row(s, levels, y), 0);
    EXPECT_EQ(point(-1), 0u);
    EXPECT_EQ(point(4), 0u);
    for (int x = 0; x < 4; ++x) {
      const size_t i = size_t(y * 4 + x) * 3;
      // For example, x 3 in row 0 holds 97, 107, 117, which inverts to 158, 148, 138 and packs to
      // 0x8A949E.
      const ULONGLONG want = ULONGLONG(255 - in[i]) | ULONGLONG(255 - in[i + 1]) << 8 | ULONGLONG(255 - in[i + 2]) << 16;
      EXPECT_EQ(point(x), want) << x << ", " << y;
    }
  }
  end(s, levels);
  // The last row's first pixel starts with 127 and inverts to 128, so a row left over from the run
  // could not be mistaken for 0.
  EXPECT_EQ(point(0), 0u) << "the ended run's row is still served";
  LVDeleteTool(s, levels);
  DeleteFragment(all);
  wa->Release();
}

// Two runs on two threads: each thread's SetPoint answers from the row its own thread prepared.
TEST_F(ColourAdjust, RunsOnTwoThreadsKeepTheirRows) {
  std::vector<int> grey(64);
  // Levels 100 to 163 invert to 155 down to 92, never 255, so a value from the other thread's row
  // is recognised at once.
  for (int i = 0; i < 64; ++i) grey[i] = 100 + i;
  WA *wa = MakeWA(8, 8, 8, grey);
  FRAGMENT *all = CreateEmptyFrg(1);
  LVTOOLINSTANCE *levels = Create("adjust_levels"), *bc = Create("adjust_color");
  ASSERT_TRUE(levels && bc);
  HMODULE m = GetModuleHandleA("coloradjustfx.so");
  ASSERT_NE(m, nullptr);
  auto begin = reinterpret_cast<int (*)(LVSITE *, LVTOOLINSTANCE *)>(reinterpret_cast<void *>(GetProcAddress(m, "ToolProcessBegin")));
  auto row = reinterpret_cast<int (*)(LVSITE *, LVTOOLINSTANCE *, int)>(reinterpret_cast<void *>(GetProcAddress(m, "ToolPreprocessRow")));
  auto point = reinterpret_cast<ULONGLONG (*)(int)>(reinterpret_cast<void *>(GetProcAddress(m, "ToolSetPoint")));
  auto end = reinterpret_cast<int (*)(LVSITE *, LVTOOLINSTANCE *)>(reinterpret_cast<void *>(GetProcAddress(m, "ToolProcessEnd")));
  ASSERT_TRUE(begin && row && point && end);
  SetInt(levels, 2, 255);  // inverted output: 255 - v
  SetInt(levels, 3, 0);
  SetInt(bc, 0, 100);  // white
  // Both runs begin on the test's own thread, while their rows are prepared and read on the
  // workers.
  for (LVTOOLINSTANCE *t : {levels, bc}) {
    LVSetParameter(s, t, LVSP_INWA, 0, &wa);
    LVSetParameter(s, t, LVSP_SRCWA, 0, &wa);
    LVSetParameterByRef(s, t, LVSP_INFRG, 0, &all);
    int mode = 1;
    LVSetParameter(s, t, LVSP_OUTMODE, 0, &mode);
    ASSERT_EQ(begin(s, t), 0);
  }
  // Four turns for each row y: 4y the first thread prepares, 4y + 1 the second prepares, 4y + 2
  // the first reads, 4y + 3 the second reads. A thread waits until the counter reaches its turn
  // and passes it on by adding one.
  std::atomic<int> step{0};
  std::vector<ULONGLONG> seenLevels, seenBC;
  auto worker = [&](LVTOOLINSTANCE *t, int myTurn, std::vector<ULONGLONG> *seen) {
    for (int y = 0; y < 8; ++y) {
      while (step.load() != 4 * y + myTurn) std::this_thread::yield();
      // If the two threads shared one row buffer, the second preparation would overwrite the first
      // and the Levels thread would read 255 everywhere.
      row(s, t, y);  // both threads prepare their row before either reads
      step.fetch_add(1);
      while (step.load() != 4 * y + 2 + myTurn) std::this_thread::yield();
      // A grey pixel's value is in the lowest byte. Each vector is filled by one thread and read
      // only after both have been joined.
      for (int x = 0; x < 8; ++x) seen->push_back(point(x) & 0xFF);
      step.fetch_add(1);
    }
  };
  std::thread a(worker, levels, 0, &seenLevels), b(worker, bc, 1, &seenBC);
  a.join();
  b.join();
  std::vector<int> rows = Samples(wa);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(int(seenLevels[size_t(i)]), 255 - rows[size_t(i)]) << i;
    EXPECT_EQ(int(seenBC[size_t(i)]), 255) << i;
  }
  for (LVTOOLINSTANCE *t : {levels, bc}) {
    end(s, t);
    LVDeleteTool(s, t);
  }
  DeleteFragment(all);
  wa->Release();
}

// The preview engine's worker runs its own copy of the tool: the result it shows equals a
// plain run with the same parameters.
TEST_F(ColourAdjust, PreviewEqualsAPlainRun) {
  const std::vector<int> in = Ramp24(48, 40);
  WA *image = MakeWA(16, 48, 40, in);
  host->SetImage(image);
  LVTOOLINSTANCE *t = Create("adjust_levels");
  ASSERT_NE(t, nullptr);
  // One function sets both the previewed tool and the one in the plain run, so the two results can
  // only differ in how they were made.
  auto set = [&](LVTOOLINSTANCE *x) {
    SetInt(x, 0, 30);
    SetInt(x, 6, 200);  // red input white
    SetInt(x, 4, 1600);
  };
  set(t);
  ASSERT_EQ(LVPreview_Init(s), 1);
  ASSERT_EQ(LVPreview_SetActiveTool(s, host->mainWnd, t, 1), 1);
  for (int i = 0; i < 20; ++i) LVPreview_Wait();
  // The preview draws into the image itself, so its samples must be taken before LVPreview_Destroy
  // puts the originals back.
  const std::vector<int> shown = Samples(image);
  LVPreview_Destroy();
  EXPECT_EQ(Samples(image), in) << "the originals are back";
  EXPECT_EQ(shown, Run("adjust_levels", 16, 48, 40, in, set));
  // Without this check the comparison above would also pass if neither run had changed a pixel.
  EXPECT_NE(shown, in);
  LVDeleteTool(s, t);
  host->SetImage(nullptr);
  image->Release();
}
