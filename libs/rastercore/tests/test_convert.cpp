// Row converters: vectors per converter, and a sweep of the grey formula.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "rastercore.h"

namespace {

// Runs the row converters on short hand-worked rows and on long generated ones, and compares their
// bytes with listed or recomputed values. The table cases reach every converter through one
// signature, with WithPalette supplying the palette where one is needed; the later tests call
// converters directly and work out the expected pixels themselves. Grey is checked throughout as
// (299 R + 587 G + 114 B + 500) / 1000, and colour output is in blue, green, red order. All
// paletted checks read the palette filled here, so changing an entry also changes expected bytes
// in the table.
const PALETTEENTRY *TestPalette() {
  static PALETTEENTRY pal[256];
  // The blue value wraps at 256: entry 100 gets 700 mod 256 = 188. Entry 3 is (3, 252, 21), which
  // the RGB cases expect as 21, 252, 3.
  for (int i = 0; i < 256; ++i) pal[i] = PALETTEENTRY{BYTE(i), BYTE(255 - i), BYTE(i * 7), 0};
  pal[1] = PALETTEENTRY{255, 0, 0, 0};  // pure red
  pal[2] = PALETTEENTRY{255, 255, 255, 0};
  return pal;
}

using Converter = std::function<void(const BYTE *, int, int, BYTE *)>;

// The converter is a template argument, so the lambda captures nothing and merely adds the fifth
// parameter that the common signature lacks.
template <void (*F)(const BYTE *, int, int, BYTE *, const PALETTEENTRY *)>
Converter WithPalette() {
  return [](const BYTE *s, int f, int n, BYTE *o) { F(s, f, n, o, TestPalette()); };
}

// For 1- and 4-bit sources, first counts pixels from the start of src: first 10 in {0x00, 0x20} is
// the third bit of the second byte, which is set. For wider pixels src already points at the first
// pixel and first moves nothing: 8ToGray passes 9 with only four source bytes.
struct ConvCase {
  std::string name;
  Converter convert;
  std::vector<BYTE> src;
  int first, count;
  std::vector<BYTE> expected;
};

class RowConverters : public ::testing::TestWithParam<ConvCase> {};

TEST_P(RowConverters, Vector) {
  const ConvCase &c = GetParam();
  // The size comes from expected and not from count, because a pixel may yield one byte or three.
  // The four extra 0xEE bytes reveal a converter that runs past its last pixel.
  std::vector<BYTE> out(c.expected.size() + 4, 0xEE);
  c.convert(c.src.data(), c.first, c.count, out.data());
  for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(out[i], c.expected[i]) << "byte " << i;
  for (std::size_t i = c.expected.size(); i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "wrote past the end";
}

// Stores each 16-bit value low byte first, so 0x12FF becomes 0xFF, 0x12 and a converter that keeps
// the high byte must return 0x12.
std::vector<BYTE> Words(std::initializer_list<unsigned> words) {
  std::vector<BYTE> b;
  for (unsigned w : words) b.push_back(BYTE(w)), b.push_back(BYTE(w >> 8));
  return b;
}

// The name of each case becomes part of a test name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, RowConverters,
    ::testing::Values(
        ConvCase{"1To8", WA_Conv_1_To_8, {0x5A}, 3, 5, {1, 1, 0, 1, 0}},
        ConvCase{"1To8AcrossBytes", WA_Conv_1_To_8, {0x01, 0x80, 0x00}, 7, 3, {1, 1, 0}},
        ConvCase{"4To8", WA_Conv_4_To_8, {0x12, 0x34}, 1, 3, {2, 3, 4}},
        ConvCase{"4To8Even", WA_Conv_4_To_8, {0x12, 0x34, 0xF0}, 2, 3, {3, 4, 15}},
        ConvCase{"1ToGray", WA_Conv_1_To_Gray, {0x40}, 0, 3, {0, 255, 0}},
        ConvCase{"1ToGrayFirst", WA_Conv_1_To_Gray, {0x00, 0x20}, 10, 1, {255}},
        ConvCase{"4ToGray", WithPalette<WA_Conv_4_To_Gray>(), {0x12}, 0, 2, {76, 255}},
        ConvCase{"4ToGrayOdd", WithPalette<WA_Conv_4_To_Gray>(), {0x12, 0x10}, 1, 2, {255, 76}},
        ConvCase{"8ToGray", WithPalette<WA_Conv_8_To_Gray>(), {1, 2, 0, 100}, 9, 4,
                 // entry 100 = (100, 155, 700 mod 256 = 188)
                 {76, 255, (587 * 255 + 500) / 1000, (299 * 100 + 587 * 155 + 114 * 188 + 500) / 1000}},
        ConvCase{"RGBToGray", WA_Conv_RGB_To_Gray, {0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0}, 5, 4,
                 {76, 255, 29, 150}},
        ConvCase{"16GrayToGray", WA_Conv_16Gray_To_Gray, Words({0x12FF, 0xFF00, 0x00FF}), 0, 3, {0x12, 0xFF, 0}},
        ConvCase{"48RGBToGray", WA_Conv_48RGB_To_Gray, Words({65535, 65535, 65535, 0, 0, 256, 0, 0, 65535}), 0, 3,
                 {255, 0, 76}},
        ConvCase{"1ToRGB", WA_Conv_1_To_RGB, {0xA0}, 1, 2, {0, 0, 0, 255, 255, 255}},
        ConvCase{"4ToRGB", WithPalette<WA_Conv_4_To_RGB>(), {0x21}, 0, 2, {255, 255, 255, 0, 0, 255}},
        ConvCase{"4ToRGBOdd", WithPalette<WA_Conv_4_To_RGB>(), {0x21, 0x30}, 1, 2, {0, 0, 255, 21, 252, 3}},
        ConvCase{"8ToRGB", WithPalette<WA_Conv_8_To_RGB>(), {1, 3}, 7, 2, {0, 0, 255, 21, 252, 3}},
        ConvCase{"GrayToRGB", WA_Conv_Gray_To_RGB, {7, 200}, 0, 2, {7, 7, 7, 200, 200, 200}},
        ConvCase{"16GrayToRGB", WA_Conv_16Gray_To_RGB, Words({0xAB12, 0x0199}), 0, 2, {0xAB, 0xAB, 0xAB, 1, 1, 1}},
        ConvCase{"48RGBToRGB", WA_Conv_48RGB_To_RGB, Words({0x1234, 0x5678, 0x9ABC}), 0, 1, {0x12, 0x56, 0x9A}}),
    [](const ::testing::TestParamInfo<ConvCase> &info) { return info.param.name; });

// Every 1- and 4-bit start position and length up to three bytes, against single pixels.
TEST(RowConverters, BitAndNibbleRunsAtEveryOffset) {
  // Six bytes hold 48 bits, enough for the furthest run: first 15 with 24 pixels ends at bit 38.
  const BYTE src[] = {0xA5, 0x3C, 0xF0, 0x0F, 0x96, 0x81};
  for (int first = 0; first < 16; ++first)
    for (int count = 0; count <= 24; ++count) {
      // Each buffer has one spare byte behind its last pixel, which must still be 0xEE afterwards;
      // at count 0 it is the only byte, so an empty run must write nothing.
      std::vector<BYTE> index(count + 1, 0xEE), grey(count + 1, 0xEE), rgb(3 * count + 1, 0xEE);
      std::vector<BYTE> nibble(count + 1, 0xEE);
      WA_Conv_1_To_8(src, first, count, index.data());
      WA_Conv_1_To_Gray(src, first, count, grey.data());
      WA_Conv_1_To_RGB(src, first, count, rgb.data());
      // A run is cut at the twelfth nibble: first 10 with count 24 leaves 2, and first 14 would
      // give -2, which is raised to 0.
      const int nibbles = std::max(0, std::min(count, 12 - first));  // the source holds 12
      WA_Conv_4_To_8(src, first, nibbles, nibble.data());
      for (int i = 0; i < count; ++i) {
        int x = first + i;
        int bit = (src[x / 8] >> (7 - x % 8)) & 1;
        ASSERT_EQ(index[i], bit) << first << "+" << i;
        ASSERT_EQ(grey[i], bit * 255) << first << "+" << i;
        // Three bytes add up to 765 only when each is 255, and to 0 only when each is 0, so one
        // sum checks all three channels.
        ASSERT_EQ(rgb[3 * i] + rgb[3 * i + 1] + rgb[3 * i + 2], bit * 765) << first << "+" << i;
        if (i < nibbles) {
          // The pixel with the even index sits in the high nibble.
          ASSERT_EQ(nibble[i], x % 2 ? (src[x / 2] & 15) : (src[x / 2] >> 4)) << first << "+" << i;
        }
      }
      ASSERT_EQ(index[count], 0xEE);
      ASSERT_EQ(grey[count], 0xEE);
      ASSERT_EQ(rgb[3 * count], 0xEE);
      ASSERT_EQ(nibble[nibbles], 0xEE);
    }
}

// Long paletted rows (the table paths) against the palette entry of every pixel.
TEST(RowConverters, LongPalettedRows) {
  const PALETTEENTRY *pal = TestPalette();
  for (int count : {255, 256, 1001}) {
    std::vector<BYTE> src(count), grey(count + 1, 0xEE), rgb(3 * count + 1, 0xEE);
    // As 37 is odd, any 256 consecutive values of i reach every palette index once; the 255-pixel
    // row misses just one.
    for (int i = 0; i < count; ++i) src[i] = BYTE(i * 37 + 11);
    WA_Conv_8_To_Gray(src.data(), 0, count, grey.data(), pal);
    WA_Conv_8_To_RGB(src.data(), 0, count, rgb.data(), pal);
    for (int i = 0; i < count; ++i) {
      const PALETTEENTRY &e = pal[src[i]];
      ASSERT_EQ(grey[i], (299 * e.peRed + 587 * e.peGreen + 114 * e.peBlue + 500) / 1000) << i;
      ASSERT_EQ(rgb[3 * i], e.peBlue) << i;
      ASSERT_EQ(rgb[3 * i + 1], e.peGreen) << i;
      ASSERT_EQ(rgb[3 * i + 2], e.peRed) << i;
    }
    EXPECT_EQ(grey[count], 0xEE);
    EXPECT_EQ(rgb[3 * count], 0xEE);
  }
}

// Every 24-bit colour through the grey converter, against the formula written out.
TEST(RowConverters, GreyOfEveryColour) {
  std::vector<BYTE> row(3 * 65536), out(65536);
  long wrong = 0;
  for (int r = 0; r < 256; ++r) {
    // The low byte of i is blue and the high byte green, so one row holds all 65536 pairs for a
    // fixed red, and the 256 rows cover all 2^24 colours.
    for (int i = 0; i < 65536; ++i) row[3 * i] = BYTE(i), row[3 * i + 1] = BYTE(i >> 8), row[3 * i + 2] = BYTE(r);
    WA_Conv_RGB_To_Gray(row.data(), 0, 65536, out.data());
    // Mismatches are counted and tested once at the end, so a wrong formula does not print
    // millions of failures.
    for (int i = 0; i < 65536; ++i) wrong += out[i] != (299 * r + 587 * (i >> 8) + 114 * (i & 255) + 500) / 1000;
  }
  EXPECT_EQ(wrong, 0);
}

// The grey of every colour on a coarse lattice, against the formula written out, for long
// rows (so that vectorised code paths are exercised, including the tails).
TEST(RowConverters, GreyFormulaOverLongRows) {
  std::vector<BYTE> rgb, rgb48;
  std::vector<int> expected;
  for (int r = 0; r < 256; r += 5)
    for (int g = 0; g < 256; g += 17)
      for (int b = 0; b < 256; b += 3) {
        rgb.insert(rgb.end(), {BYTE(b), BYTE(g), BYTE(r)});
        // The added 3 and 1 make low and high bytes differ, so a converter that mixes them up is
        // noticed. At the top the value passes 16 bits: r = 255 gives 65538, stored as 2.
        unsigned R = r * 257 + 3, G = g * 257, B = b * 257 + 1;
        for (unsigned w : {B, G, R}) rgb48.insert(rgb48.end(), {BYTE(w), BYTE(w >> 8)});
        expected.push_back((299 * r + 587 * g + 114 * b + 500) / 1000);
      }
  // The lattice has 52 * 16 * 86 = 71552 colours, so dropping the last leaves 71551. Other step
  // widths could make this count even.
  const int n = static_cast<int>(expected.size()) - 1;  // an odd count
  std::vector<BYTE> out(n), out48(n);
  WA_Conv_RGB_To_Gray(rgb.data(), 0, n, out.data());
  WA_Conv_48RGB_To_Gray(rgb48.data(), 0, n, out48.data());
  int wrong = 0, wrong48 = 0;
  for (int i = 0; i < n; ++i) {
    wrong += out[i] != expected[i];
    const BYTE *p = rgb48.data() + 6 * i;
    // The words are rebuilt from the stored bytes because values above 65535 wrapped when they
    // were written.
    unsigned B = p[0] | p[1] << 8, G = p[2] | p[3] << 8, R = p[4] | p[5] << 8;
    // The weighted sum is rounded at 16 bits and then cut to its high byte: red 65535 alone gives
    // 19595, and 19595 / 256 is 76. The largest sum, 65535500, fits in unsigned.
    wrong48 += out48[i] != (299 * R + 587 * G + 114 * B + 500) / 1000 / 256;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(wrong48, 0);

  std::vector<BYTE> back(3 * n);
  // The greys computed above serve as input for the way back to colour.
  std::vector<BYTE> grey(out);
  WA_Conv_Gray_To_RGB(grey.data(), 0, n, back.data());
  for (int i = 0; i < n; ++i) ASSERT_TRUE(back[3 * i] == grey[i] && back[3 * i + 2] == grey[i]) << i;
}

}  // namespace
