// The photo-repair plane routines: enlargement, snapping, the 240-step HSV, the box blur and
// the tagged row buffers.
#include <gtest/gtest.h>

#include <vector>

#include "psrepair.h"

namespace {

using namespace plugsupport::repair;

TEST(PsRepair, ExpandBlocks) {
  const BYTE src[2] = {10, 20};
  std::vector<BYTE> dst(3 * 8, 0);
  // Two pixels at factor 3 fill 6 bytes of each 8-byte row, so the last two keep the zeros they
  // had.
  ExpandBlocks(dst.data(), src, 2, 1, 8, 3);
  for (int r = 0; r < 3; ++r) {
    const std::vector<BYTE> row(dst.begin() + r * 8, dst.begin() + r * 8 + 8);
    EXPECT_EQ(row, (std::vector<BYTE>{10, 10, 10, 20, 20, 20, 0, 0}));
  }
  // factor 1 copies into another stride; factor 0 writes nothing
  const BYTE sq[4] = {1, 2, 3, 4};
  std::vector<BYTE> wide(2 * 5, 9);
  // The nines show that the bytes between the row's end and the stride are left alone.
  ExpandBlocks(wide.data(), sq, 2, 2, 5, 1);
  EXPECT_EQ(wide, (std::vector<BYTE>{1, 2, 9, 9, 9, 3, 4, 9, 9, 9}));
  ExpandBlocks(wide.data(), sq, 2, 2, 5, 0);
  EXPECT_EQ(wide[0], 1);
}

TEST(PsRepair, SnapToExtremes) {
  BYTE run[] = {59, 60, 200, 201, 0, 255};
  // Both bounds are exclusive: 60 and 200 stay, 59 drops to 0 and 201 rises to 255.
  SnapToExtremes(run, 6, 60, 200);
  EXPECT_EQ(std::vector<BYTE>(run, run + 6), (std::vector<BYTE>{0, 60, 200, 255, 0, 255}));
  // the upper bound is tested first: with the bounds crossed, 150 > 100 becomes 255
  BYTE crossed[] = {150, 90};
  SnapToExtremes(crossed, 2, 200, 100);
  EXPECT_EQ(crossed[0], 255);
  EXPECT_EQ(crossed[1], 0);
}

TEST(PsRepair, RgbToHsv240) {
  struct Case {
    int r, g, b, h, s, v;
  };
  // Saturation runs to 256 here: 192,128,128 gives 64 * 256 / 192 = 85.33, kept as 85. For
  // 255,0,128 the hue is 240 - 40 * 128 / 255 = 219.9, kept as 219.
  const Case cases[] = {{0, 0, 0, 0, 0, 0},         {128, 128, 128, 0, 0, 128}, {255, 0, 0, 0, 256, 255},
                        {0, 255, 0, 80, 256, 255},  {0, 0, 255, 160, 256, 255}, {255, 255, 0, 40, 256, 255},
                        {255, 0, 128, 219, 256, 255}, {0, 255, 255, 120, 256, 255}, {192, 128, 128, 0, 85, 192}};
  for (const Case &c : cases) {
    int h = -1, s = -1, v = -1;
    repair::RgbToHsv240(c.r, c.g, c.b, &h, &s, &v);
    EXPECT_EQ(h, c.h) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(s, c.s) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(v, c.v) << c.r << "," << c.g << "," << c.b;
  }
}

TEST(PsRepair, BoxBlur3x3) {
  BYTE p[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
  BoxBlur3x3(p, 3, 3);
  EXPECT_EQ(std::vector<BYTE>(p, p + 9), (std::vector<BYTE>{1, 2, 3, 4, 5, 6, 7, 8, 10}));  // 46 / 9 = 5
  BYTE q[9] = {9, 9, 9, 9, 0, 9, 9, 9, 9};
  BoxBlur3x3(q, 3, 3);
  // Eight nines and a zero make 72, and 72 / 9 = 8; the border pixels keep their values.
  EXPECT_EQ(q[4], 8);
  EXPECT_EQ(q[0], 9);
  // every inner pixel is read from the plane as it was on entry
  BYTE line[12] = {0, 0, 0, 0, 0, 90, 0, 0, 0, 0, 0, 0};
  BoxBlur3x3(line, 4, 3);
  EXPECT_EQ(line[5], 10);
  // 90 / 9 = 10. Had the already blurred 10 to its left been read instead of 90, this would be 10
  // / 9 = 1.
  EXPECT_EQ(line[6], 10);
  // Two rows leave no pixel with neighbours on every side, so nothing changes.
  BYTE low[6] = {0, 50, 0, 0, 50, 0};
  BoxBlur3x3(low, 3, 2);
  EXPECT_EQ(std::vector<BYTE>(low, low + 6), (std::vector<BYTE>{0, 50, 0, 0, 50, 0}));
}

TEST(PsRepair, RowBuffers) {
  int stride = 0;
  BYTE *b = AllocRowBuffer(5, 3, &stride);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(stride, 8);
  // The tag sits in the four bytes before the returned pointer.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(b) - 4, 4), "LVEX");
  for (int i = 0; i < stride * 3; ++i) ASSERT_EQ(b[i], 0);
  EXPECT_TRUE(FreeRowBuffer(b));
  EXPECT_FALSE(FreeRowBuffer(nullptr));
  // Passing plain + 4 keeps the four bytes before the pointer inside the array; they are zero, not
  // the tag, so the call must refuse.
  BYTE plain[8] = {};
  EXPECT_FALSE(FreeRowBuffer(plain + 4));
}

}  // namespace
