// Integer hue, saturation and value: the telling colours both ways, and every colour of a
// grid against Python's colorsys.
#include <gtest/gtest.h>

#include <pshsv.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Prefers the interpreter at the fixed path when it can be executed; otherwise the bare name is
// left for the shell to find on PATH.
const char *PshsvPython() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// The colour in, the expected hue, saturation and value, then the colour after the way back. The
// last may differ from the first: 255,131,0 has hue 21 and returns as 255,138,0.
struct Case {
  int r, g, b, h, s, v, r2, g2, b2;
};

TEST(PsHsv, TellingColours8) {
  // For 128,64,32 the hue is 40 * 32 / 96 = 13.33 and 14 is expected, while the saturation 255 *
  // 96 / 128 = 191.25 is expected as 191.
  const Case cases[] = {
      {200, 200, 200, 0, 0, 200, 200, 200, 200}, {255, 0, 0, 0, 255, 255, 255, 0, 0},
      {0, 255, 0, 80, 255, 255, 0, 255, 0},      {0, 0, 255, 160, 255, 255, 0, 0, 255},
      {255, 255, 0, 40, 255, 255, 255, 255, 0},  {255, 131, 0, 21, 255, 255, 255, 138, 0},
      {128, 64, 32, 14, 191, 128, 128, 66, 32},  {0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
    int h, s, v, r, g, b;
    RgbToHsv240(c.r, c.g, c.b, &h, &s, &v);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(s, c.s);
    EXPECT_EQ(v, c.v);
    Hsv240ToRgb(h, s, v, &r, &g, &b);
    EXPECT_EQ(r, c.r2);
    EXPECT_EQ(g, c.g2);
    EXPECT_EQ(b, c.b2);
  }
}

TEST(PsHsv, HueOfAFullTurnCountsFromZero) {
  int r0, g0, b0, r, g, b;
  Hsv240ToRgb(0, 255, 255, &r0, &g0, &b0);
  Hsv240ToRgb(240, 255, 255, &r, &g, &b);
  EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({r0, g0, b0}));
  Hsv240ToRgb(15, 200, 180, &r0, &g0, &b0);
  // 255 is 15 steps past a turn of 240, just as 65535 below is 4095 past a turn of 61440.
  Hsv240ToRgb(255, 200, 180, &r, &g, &b);
  EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({r0, g0, b0}));
  Hsv61440ToRgb(4095, 60000, 50000, &r0, &g0, &b0);
  Hsv61440ToRgb(65535, 60000, 50000, &r, &g, &b);
  EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({r0, g0, b0}));
}

TEST(PsHsv, SixteenBitForm) {
  int h, s, v, r, g, b;
  RgbToHsv61440(65535, 0, 0, &h, &s, &v);
  EXPECT_EQ(std::vector<int>({h, s, v}), std::vector<int>({0, 65535, 65535}));
  RgbToHsv61440(0, 0, 65535, &h, &s, &v);
  // Blue lies two thirds round the turn, 61440 * 2 / 3 = 40960; yellow lies one sixth round, at
  // 10240.
  EXPECT_EQ(h, 40960);
  RgbToHsv61440(65535, 65535, 0, &h, &s, &v);
  EXPECT_EQ(h, 10240);
  RgbToHsv61440(1000, 1000, 1000, &h, &s, &v);
  EXPECT_EQ(std::vector<int>({h, s, v}), std::vector<int>({0, 0, 1000}));
  // the last step of a sixth reaches its corner: divisor 10239
  Hsv61440ToRgb(10239, 65535, 65535, &r, &g, &b);
  EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({65535, 65535, 0}));
  // a large saturation product needs 64 bits
  RgbToHsv61440(65535, 1, 0, &h, &s, &v);
  EXPECT_EQ(s, 65535);
  EXPECT_EQ(h, 1);
}

TEST(PsHsv, AgreesWithColorsys) {
  // Runs a bare numpy import first, so a machine without it skips the comparison instead of
  // failing it.
  if (std::system((std::string(PshsvPython()) + " -c 'import numpy' >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "python3-numpy is not installed";
  std::vector<unsigned char> rgb;
  for (int r = 0; r < 256; r += 17)
    for (int g = 3; g < 256; g += 21)
      for (int b = 5; b < 256; b += 25) rgb.insert(rgb.end(), {(unsigned char)r, (unsigned char)g, (unsigned char)b});
  // mkdtemp writes the chosen name over the X letters, so this has to be a writable array.
  char dir[] = "/tmp/lvhsvXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string in = std::string(dir) + "/in.raw", out = std::string(dir) + "/out.raw";
  // The temporary stream closes at the end of the statement, so the bytes are on disk before
  // Python opens the file.
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char *>(rgb.data()), rgb.size());
  char cmd[1024];
  std::snprintf(cmd, sizeof cmd,
                "%s -c \"import numpy as n, colorsys\n"
                "a = n.fromfile('%s', n.uint8).reshape(-1, 3) / 255.0\n"
                "n.array([colorsys.rgb_to_hsv(*p) for p in a]).tofile('%s')\"",
                PshsvPython(), in.c_str(), out.c_str());
  ASSERT_EQ(std::system(cmd), 0);
  // One double for each byte of rgb: three per colour, 8 bytes each, in the order hue, saturation,
  // value and each from 0 to 1.
  std::vector<double> ref(rgb.size());
  std::ifstream(out, std::ios::binary).read(reinterpret_cast<char *>(ref.data()), std::streamsize(ref.size() * 8));
  std::remove(in.c_str());
  std::remove(out.c_str());
  rmdir(dir);
  for (size_t k = 0; k < rgb.size(); k += 3) {
    SCOPED_TRACE(testing::Message() << int(rgb[k]) << "," << int(rgb[k + 1]) << "," << int(rgb[k + 2]));
    int h, s, v;
    RgbToHsv240(rgb[k], rgb[k + 1], rgb[k + 2], &h, &s, &v);
    double dh = std::abs(h - ref[k] * 240);
    // Hue is a circle: 239 against 1 differs by 238, which is really 2 steps.
    if (dh > 120) dh = 240 - dh;
    // A grey has no hue to compare.
    if (s) {
      EXPECT_LE(dh, 1.0);
    }
    EXPECT_LE(std::abs(s - ref[k + 1] * 255), 1.0);
    // Value is just the largest channel, so it must match exactly; adding 0.5 absorbs the rounding
    // error of dividing by 255 and multiplying back.
    EXPECT_EQ(v, int(ref[k + 2] * 255 + 0.5));
  }
}

}  // namespace
