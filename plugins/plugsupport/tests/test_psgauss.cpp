// The tool modules' recursive Gaussian: a constant buffer stays constant, the blur against
// scipy's Gaussian, and the copies between a buffer and a mask work area around it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "psgauss.h"

namespace {

using plugsupport::CopyBufferToMaskWA;
using plugsupport::MaskWAToBuffer;
using plugsupport::RecursiveGaussBlur;

TEST(PsGauss, ConstantStaysAndScipyAgrees) {
  // The blur works on rows padded to four bytes: width 37 gives a stride of 40.
  const int w = 37, h = 23, stride = (w + 3) & ~3;
  std::vector<BYTE> flat(size_t(stride) * h, 180);
  ASSERT_TRUE(RecursiveGaussBlur(RECT{0, 0, w, h}, flat.data(), nullptr, 60));
  // A blur whose weights don't add up to one would drift from 180; one level is allowed for
  // rounding.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_NEAR(flat[size_t(y) * stride + x], 180, 1);

  // a square of 255 on 0, against scipy's Gaussian with the same sigma and nearest edges
  std::vector<BYTE> sq(size_t(stride) * h, 0);
  for (int y = 8; y < 16; ++y)
    for (int x = 10; x < 25; ++x) sq[size_t(y) * stride + x] = 255;
  char dir[] = "/tmp/psgaussXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string in = std::string(dir) + "/in.raw", out = std::string(dir) + "/out.raw";
  {
    // The input is saved before the blur, which overwrites sq. Only the w bytes of each row are
    // written, without the padding, so that the script can reshape them to h x w.
    std::ofstream f(in, std::ios::binary);
    for (int y = 0; y < h; ++y) f.write(reinterpret_cast<const char *>(&sq[size_t(y) * stride]), w);
  }
  // The 30 here belongs with the script's sigma, 4 / sqrt(2 ln 255) or about 1.2; change one and
  // the other must follow.
  ASSERT_TRUE(RecursiveGaussBlur(RECT{0, 0, w, h}, sq.data(), nullptr, 30));
  const std::string py = "import numpy as np, math\nfrom scipy import ndimage\n"
                         "a=np.fromfile('" + in + "',dtype=np.uint8).reshape(" + std::to_string(h) + "," +
                         std::to_string(w) + ").astype(float)\n"
                         "s=4/math.sqrt(2*math.log(255))\n"
                         "b=ndimage.gaussian_filter(a,s,mode='nearest',truncate=8)\n"
                         "np.clip(np.rint(b),0,255).astype(np.uint8).tofile('" + out + "')\n";
  const std::string script = std::string(dir) + "/ref.py";
  std::ofstream(script) << py;
  const char *python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  ASSERT_EQ(system((std::string(python) + " " + script).c_str()), 0);
  std::ifstream f(out, std::ios::binary);
  std::vector<char> want((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Checked first because the loops below index want up to w * h.
  ASSERT_EQ(want.size(), size_t(w * h));
  // The file is read as char, which may be signed, so each sample is cast to BYTE before the
  // comparison.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) EXPECT_NEAR(sq[size_t(y) * stride + x], BYTE(want[size_t(y * w + x)]), 3) << x << "," << y;
  std::string rm = std::string("rm -rf ") + dir;
  (void)system(rm.c_str());
}

// A set stop flag gives false and leaves the pixel as it was. An empty rectangle counts as
// success.
TEST(PsGauss, AbortAndDegenerate) {
  BYTE one[4] = {200, 0, 0, 0};
  const volatile char stop = 1, go = 0;
  EXPECT_FALSE(RecursiveGaussBlur(RECT{0, 0, 1, 1}, one, &stop, 10));
  EXPECT_EQ(one[0], 200);
  EXPECT_TRUE(RecursiveGaussBlur(RECT{0, 0, 1, 1}, one, &go, 10));
  EXPECT_TRUE(RecursiveGaussBlur(RECT{0, 0, 0, 5}, one, &go, 10));
}

// RECT holds edges and LVRECT a corner with a size, so the buffer is 7 pixels wide and 4 high,
// with rows padded to 8 bytes.
TEST(PsGauss, BufferAndMaskAroundEachOther) {
  // a 3 x 2 mask lying at (4, 5) inside a buffer over {2, 4} .. {9, 8}
  ZkWA2000::WA *wa = NewWA(8, 3, 2, nullptr);
  {
    // The inner block ends this accessor before the routines under test open the work area.
    WAPIX px(wa, 1);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) px.GetAccessToRow(y)[x] = BYTE(10 * y + x + 1);
  }
  const RECT r = {2, 4, 9, 8};
  const LVRECT where = {4, 5, 3, 2};
  // The fill of 0xEE shows that pixels outside the mask are set to 0 and not just left alone.
  std::vector<BYTE> buf(8 * 4, 0xEE);
  ASSERT_TRUE(MaskWAToBuffer(buf.data(), r, wa, where, POINT{0, 0}, nullptr));
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 7; ++i) {
      const int x = 2 + i, y = 4 + j;
      const bool in = x >= 4 && x < 7 && y >= 5 && y < 7;
      EXPECT_EQ(buf[size_t(j) * 8 + i], in ? BYTE(10 * (y - 5) + (x - 4) + 1) : 0) << i << "," << j;
    }
  // Doubling tells the copied values from those the mask already held: its last pixel goes from 13
  // to 26.
  for (BYTE &b : buf) b = BYTE(b * 2);
  ASSERT_TRUE(CopyBufferToMaskWA(buf.data(), r, wa, where, nullptr));
  WAPIX px(wa, 0);
  EXPECT_EQ(px.GetAccessToRow(1)[2], 2 * 13);
  // a mask partly outside the buffer: the uncovered pixels become 0
  const LVRECT beyond = {8, 7, 3, 2};
  // The mask now covers x 8 to 10 and y 7 to 8. The buffer ends before x = 9 and y = 8, so only
  // the mask's first pixel is covered, by row 3, column 6.
  ASSERT_TRUE(CopyBufferToMaskWA(buf.data(), r, wa, beyond, nullptr));
  WAPIX px2(wa, 0);
  EXPECT_EQ(px2.GetAccessToRow(0)[0], buf[3 * 8 + 6]);
  EXPECT_EQ(px2.GetAccessToRow(0)[1], 0);
  EXPECT_EQ(px2.GetAccessToRow(1)[0], 0);
  ZkWA2000::WA *colour = NewWA(16, 2, 2, nullptr);
  // A colour work area and a null one are both refused.
  EXPECT_FALSE(MaskWAToBuffer(buf.data(), r, colour, where, POINT{0, 0}, nullptr));
  EXPECT_FALSE(CopyBufferToMaskWA(buf.data(), r, nullptr, where, nullptr));
  colour->Release();
  wa->Release();
}

}  // namespace
