// The integer hue-saturation-lightness routines against Python's colorsys scaled to their
// units, and the rules the colour tools rely on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pshsl.h"

using namespace plugsupport;

namespace {

const char *Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// Hue is a circle, so the shorter way round counts: 1535 and 1 in a turn of 1536 are 2 apart, not
// 1534.
int HueDistance(int a, int b, int turn) {
  int d = std::abs(a - b) % turn;
  return std::min(d, turn - d);
}

}  // namespace

// The component rises from m1 to m2 over hues 0 to 256, stays at m2 up to 768, falls back by 1024
// and then rests at m1. Hue 128 is halfway up: 10 + 190 / 2 = 105. Hues outside one turn wrap, so
// -512 acts as 1024.
TEST(Hsl, HueToComponentTable) {
  struct Case {
    int hue, m1, m2, want;
  } cases[] = {{0, 10, 200, 10},     {128, 10, 200, 105}, {256, 10, 200, 200}, {767, 10, 200, 200},
               {896, 10, 200, 105},  {1024, 10, 200, 10}, {1535, 10, 200, 10}, {-512, 10, 200, 10},
               {1536 + 128, 0, 256, 128}};
  for (const Case &c : cases) EXPECT_EQ(HueToRGBComponent(c.hue, c.m1, c.m2), c.want) << c.hue;
  EXPECT_EQ(HueToRGBComponent16(0x8000, 0, 0x10000), 0x8000);
  // A 16-bit turn is 0x60000, 256 times the 8-bit one. 0x38000 is halfway down the falling side,
  // and half of 0xFFFF is cut to 0x7FFF.
  EXPECT_EQ(HueToRGBComponent16(0x38000, 0, 0xFFFF), 0x7FFF);
  EXPECT_EQ(HueToRGBComponent16(-0x20000, 5, 9), 5);
}

TEST(Hsl, PrimariesAndGrey) {
  int h, s, l, r, g, b;
  RgbToHsl(255, 0, 0, &h, &s, &l);
  // Full saturation is 256, not 255, and the lightness 255 / 2 is rounded up to 128.
  EXPECT_EQ(h, 0); EXPECT_EQ(s, 256); EXPECT_EQ(l, 128);
  RgbToHsl(0, 255, 0, &h, &s, &l);
  EXPECT_EQ(h, 512);
  RgbToHsl(0, 0, 255, &h, &s, &l);
  EXPECT_EQ(h, 1024);
  // Magenta lies halfway between blue at 1024 and the end of the turn at 1536.
  RgbToHsl(255, 0, 255, &h, &s, &l);
  EXPECT_EQ(h, 1280);
  RgbToHsl(90, 90, 90, &h, &s, &l);
  EXPECT_EQ(h, 0); EXPECT_EQ(s, 0); EXPECT_EQ(l, 90);
  // With saturation 0 the hue must have no effect, so an arbitrary 700 is passed.
  HslToRgbSat(700, 0, 77, &r, &g, &b);
  EXPECT_EQ(r, 77); EXPECT_EQ(g, 77); EXPECT_EQ(b, 77);
  HlsToColour(0, 255, 255, &r, &g, &b);  // white stays white within the integer rounding
  EXPECT_EQ(r, 255); EXPECT_GE(g, 254); EXPECT_GE(b, 254);
  RgbToHsl16(0xFFFF, 0, 0, &h, &s, &l);
  EXPECT_EQ(h, 0); EXPECT_EQ(s, 65536); EXPECT_EQ(l, 0x8000);
  RgbToHsl16(0, 0, 0xFFFF, &h, &s, &l);
  // Blue's 1024 times 256.
  EXPECT_EQ(h, 0x40000);
  HslToRgb16(0x40000, 65536, 0x8000, &r, &g, &b);
  EXPECT_EQ(r, 0); EXPECT_EQ(g, 0); EXPECT_EQ(b, 0xFFFF);
  // This routine returns lightness before saturation, the other way round from RgbToHsl.
  ColourToHls(255, 0, 0, &h, &l, &s);
  EXPECT_EQ(s, 255) << "the colour tools hold the saturation below 256";
}

TEST(Hsl, AgreesWithColorsys) {
  // Without Python there is nothing to compare with, so the test is skipped rather than failed.
  if (std::system((std::string(Python()) + " -c 'import colorsys' >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "python3 is not installed";
  char dir[] = "/tmp/lvhslXXXXXX";
  // mkdtemp writes the final name into dir, which is why dir is an array and not a literal.
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string out = std::string(dir) + "/ref.txt";
  // a grid of colours: hue in 1536 steps, lightness on 0..255, saturation in 1/256, and the
  // colour back from the scaled hue, lightness and saturation
  std::string cmd = std::string(Python()) +
                    " -c \"import colorsys\n"
                    "f = open('" + out + "', 'w')\n"
                    "for r in range(0, 256, 15):\n"
                    " for g in range(0, 256, 17):\n"
                    "  for b in range(0, 256, 19):\n"
                    "   h, l, s = colorsys.rgb_to_hls(r / 255, g / 255, b / 255)\n"
                    "   R, G, B = colorsys.hls_to_rgb(h, l, s)\n"
                    "   f.write('%d %d %d %.4f %.4f %.4f %.4f %.4f %.4f\\n' % (r, g, b, h * 1536, l * 255, s * 256,"
                    " R * 255, G * 255, B * 255))\n\"";
  // The script stands in double quotes for the shell, so its own strings must use single quotes.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(out);
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    int r, g, b;
    double H, L, S, R, G, B;
    ls >> r >> g >> b >> H >> L >> S >> R >> G >> B;
    int h, s, l;
    RgbToHsl(r, g, b, &h, &s, &l);
    SCOPED_TRACE(line);
    // A grey has no hue to compare.
    if (S > 0) {
      EXPECT_LE(HueDistance(h, int(std::lround(H)), 1536), 1);
    }
    EXPECT_LE(std::abs(l - L), 1.0);
    // below mid-grey the saturations share their formula; above it ours divides by
    // 512 - max - min where colorsys divides by 510 - max - min
    if (r + g + b > 0 && std::max({r, g, b}) + std::min({r, g, b}) <= 255) {
      EXPECT_LE(std::abs(s - S), 1.0);
    }
    int rr, gg, bb;
    HslToRgbSat(h, s, l, &rr, &gg, &bb);
    // The colour is rebuilt from h, s and l already rounded to whole steps, so the errors add up
    // and the limit is wider than for the single values.
    EXPECT_LE(std::abs(rr - R), 3.0);
    EXPECT_LE(std::abs(gg - G), 3.0);
    EXPECT_LE(std::abs(bb - B), 3.0);
    // the 16-bit forms on the same colours times 257
    int h16, s16, l16;
    // 257 maps 0..255 exactly onto 0..65535, as 255 * 257 = 65535. The results are brought back by
    // 257 for levels and by 8 bits for the hue.
    RgbToHsl16(r * 257, g * 257, b * 257, &h16, &s16, &l16);
    if (S > 0) {
      EXPECT_LE(HueDistance(h16 >> 8, int(std::lround(H)), 1536), 1);
    }
    EXPECT_LE(std::abs(l16 / 257.0 - L), 1.0);
    HslToRgb16(h16, s16, l16, &rr, &gg, &bb);
    EXPECT_LE(std::abs(rr / 257.0 - R), 1.0);
    EXPECT_LE(std::abs(gg / 257.0 - G), 1.0);
    EXPECT_LE(std::abs(bb / 257.0 - B), 1.0);
    ++rows;
  }
  // An empty reference file would otherwise pass without a single comparison.
  EXPECT_GT(rows, 0);
  // rmdir removes only an empty folder, so the file goes first.
  std::remove(out.c_str());
  rmdir(dir);
}
