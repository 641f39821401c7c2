// The brush shapes: the computed shapes and the picture brush against a numpy transcription
// over a table of sizes, aspects, rotations and edges; the documented sample values; the
// mask; a built-in picture missing from the module.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <psbrush.h>

#include "filltest.h"

namespace brush_tests {

using namespace plugsupport;

std::vector<BYTE> Values(BrushValueFn f, int s, int aspect, int c, int n, int e, BrushState *b) {
  std::vector<BYTE> v(size_t(s) * size_t(s));
  for (int y = 0; y < s; ++y)
    for (int x = 0; x < s; ++x) v[size_t(y) * s + x] = BYTE(f(x, y, s, aspect, c, n, e, b));
  return v;
}

std::vector<BYTE> ReadAll(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(f), {});
}

// A 24-bit picture of W x H in memory as the picture copy holds it: header, then stored rows.
std::vector<BYTE> Picture(int W, int H, unsigned seed) {
  const int stride = (24 * W + 31) / 32 * 4;
  std::vector<BYTE> p(40 + size_t(stride) * H);
  BITMAPINFOHEADER hd{};
  hd.biSize = 40, hd.biWidth = W, hd.biHeight = H, hd.biPlanes = 1, hd.biBitCount = 24;
  std::memcpy(p.data(), &hd, sizeof hd);
  for (size_t i = 40; i < p.size(); ++i) p[i] = BYTE((seed = seed * 1103515245u + 12345u) >> 16);
  return p;
}

TEST(BrushShapes, AgainstTranscription) {
  filltest::Host h("BrushShapes");
  struct Case { int kind, size, aspect, degrees, edge; };
  const Case cases[] = {{0, 20, 100, 0, 0},  {0, 20, 40, 30, 3},  {0, 17, 5, 90, 10},   {0, 33, 70, 200, 6},
                        {1, 20, 50, 0, 0},   {1, 21, 30, 45, 4},  {1, 16, 100, -60, 10}, {2, 20, 5, 0, 0},
                        {2, 25, 60, 135, 2}, {2, 20, 100, 90, 10}, {3, 19, 50, 20, 5},   {4, 22, 25, 75, 5},
                        {5, 18, 40, 310, 7}, {6, 20, 100, 0, 0},  {6, 29, 100, 33, 0},  {6, 7, 100, 180, 0},
                        {0, 1, 100, 0, 5},   {2, 2, 5, 0, 10}};
  const BrushValueFn fns[] = {EllipticBrushValue,     DoubleEllipticBrushValue,     RectangularBrushValue,
                              HardEllipticBrushValue, HardDoubleEllipticBrushValue, HardRectangularBrushValue,
                              BitmapBrushValue};
  std::vector<BYTE> pic = Picture(11, 7, 5);
  {
    std::ofstream f(h.dir + "/pic.raw", std::ios::binary);
    f.write(reinterpret_cast<const char *>(pic.data() + 40), std::streamsize(pic.size() - 40));
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    SCOPED_TRACE(i);
    int cs, sn;
    BrushRotation(c.degrees, &cs, &sn);
    BrushState b;
    b.picture = static_cast<BYTE *>(std::malloc(pic.size()));
    std::memcpy(b.picture, pic.data(), pic.size());
    const auto got = Values(fns[c.kind], c.size, c.aspect, cs, sn, c.edge, &b);
    FreeBrushPicture(&b);
    const std::string out = h.dir + "/b" + std::to_string(i);
    std::string args = out + " " + std::to_string(c.kind) + " " + std::to_string(c.size) + " " +
                       std::to_string(c.aspect) + " " + std::to_string(cs) + " " + std::to_string(sn) + " " +
                       std::to_string(c.edge);
    if (c.kind == 6) args += " " + h.dir + "/pic.raw 11 7";
    ASSERT_EQ(plugtest::Python("brush.py", args), 0);
    EXPECT_TRUE(got == ReadAll(out));
  }
}

TEST(BrushShapes, DocumentedSamples) {
  BrushState b;
  int c, n;
  BrushRotation(90, &c, &n);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(n, 127);
  BrushRotation(0, &c, &n);
  ASSERT_EQ(c, 128);
  EXPECT_EQ(EllipticBrushValue(10, 10, 20, 100, 128, 0, 0, &b), 0);
  EXPECT_EQ(EllipticBrushValue(0, 0, 20, 100, 128, 0, 0, &b), 255);
  EXPECT_EQ(EllipticBrushValue(10, 10, 20, 100, 128, 0, 10, &b), 192);
  EXPECT_EQ(EllipticBrushValue(10, 10, 20, 100, 128, 0, 5, &b), 0);
  for (BYTE v : Values(EllipticBrushValue, 20, 100, 128, 0, 10, &b)) EXPECT_NE(v, 0);
  // the rectangle of aspect 5 spans m = 4 to 16 across its main axis, both ends inside
  int across = 0;
  for (int y = 0; y < 20; ++y) across += RectangularBrushValue(10, y, 20, 5, 128, 0, 0, &b) == 0;
  EXPECT_EQ(across, 13);
  // an aspect of 0 does not divide by zero
  EXPECT_EQ(EllipticBrushValue(10, 10, 20, 0, 128, 0, 0, &b), 0);
}

TEST(BrushShapes, MaskAndMissingPicture) {
  BrushState b;
  b.id = kBrushRectangular;
  b.value = BrushValueFor(&b, false);
  std::vector<BYTE> mask(15 * 15);
  BuildBrushMask(&b, 15, 60, 90, 90, 3, mask.data());
  const auto v = Values(RectangularBrushValue, 15, 60, 90, 90, 3, &b);
  for (size_t i = 0; i < mask.size(); ++i) ASSERT_EQ(mask[i], 255 - v[i]) << i;
  // no module holds the picture: the picture brush paints the whole square
  b.id = kBrushStar;
  b.value = BrushValueFor(&b, false);
  EXPECT_EQ(b.value, BitmapBrushValue);
  BuildBrushMask(&b, 9, 100, 128, 0, 0, mask.data());
  for (int i = 0; i < 81; ++i) ASSERT_EQ(mask[size_t(i)], 255);
  EXPECT_EQ(b.picture, nullptr);
  // an unreadable file picture turns the brush elliptic at once
  b.id = kBrushFromFile;
  b.value = BrushValueFor(&b, false);
  std::strcpy(b.filePath, "/nonexistent/brush.bmp");
  BuildBrushMask(&b, 9, 100, 128, 0, 0, mask.data());
  EXPECT_EQ(b.id, kBrushElliptic);
  EXPECT_EQ(b.value, EllipticBrushValue);
  EXPECT_EQ(mask[0], 255);      // the first sample answered 0
  EXPECT_EQ(mask[9], 0);  // the next samples elliptic: (0, 1) lies outside
}

}  // namespace brush_tests

namespace brush_tests {

// File pictures made by ImageMagick, read through imgio: fitted into the square keeping their
// proportions, centred on the shorter side (one row off centre, as the across axis runs
// upward); 16-bit grey read by its high byte.
TEST(BrushShapes, FilePictures) {
  if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick is not installed";
  filltest::Host h("BrushFiles");
  const std::string wide = h.dir + "/wide.bmp", g16 = h.dir + "/g16.tif", g16low = h.dir + "/g16low.tif";
  ASSERT_EQ(std::system(("convert -size 4x4 xc:white -size 4x4 'xc:rgb(102,102,102)' +append BMP3:" + wide).c_str()), 0);
  ASSERT_EQ(std::system(("convert -size 2x2 xc:white -colorspace gray -depth 16 -compress none TIFF:" + g16).c_str()), 0);
  ASSERT_EQ(std::system(("convert -size 2x2 'xc:gray(0.389%)' -colorspace gray -depth 16 -compress none TIFF:" +
                         g16low).c_str()), 0);
  BrushState b;
  b.id = kBrushFromFile;
  b.value = BrushValueFor(&b, false);
  std::snprintf(b.filePath, sizeof b.filePath, "%s", wide.c_str());
  const auto v = Values(FileBrushValue, 8, 100, 128, 0, 0, &b);
  ASSERT_NE(b.fileImage, nullptr);
  EXPECT_EQ(b.id, kBrushFromFile);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // v runs up the square (v = -dy): brush row y reads work-area row 8 - y - 2, the
      // picture's row y - 3 from the top
      const int want = y < 3 || y >= 7 ? 255 : x < 4 ? 0 : 153;
      EXPECT_EQ(v[size_t(y) * 8 + x], want) << x << "," << y;
    }
  FreeBrushImage(&b);
  std::snprintf(b.filePath, sizeof b.filePath, "%s", g16.c_str());
  EXPECT_EQ(FileBrushValue(1, 1, 2, 100, 128, 0, 0, &b), 0);
  ASSERT_NE(b.fileImage, nullptr);
  EXPECT_EQ(b.fileImage->GetType(), 32);
  FreeBrushImage(&b);
  std::snprintf(b.filePath, sizeof b.filePath, "%s", g16low.c_str());
  EXPECT_EQ(FileBrushValue(1, 1, 2, 100, 128, 0, 0, &b), 255);  // grey 255 of 65535
  FreeBrushImage(&b);
  // white over grey, 2 x 4: the picture stands upright in the brush square (its top row
  // in the square's upper rows, as a built-in picture's)
  const std::string tall = h.dir + "/tall.bmp";
  ASSERT_EQ(std::system(("convert -size 2x2 xc:white -size 2x2 'xc:rgb(102,102,102)' -append BMP3:" + tall).c_str()),
            0);
  std::snprintf(b.filePath, sizeof b.filePath, "%s", tall.c_str());
  const std::vector<BYTE> upright = {255, 255, 255, 255, 255, 0,   0,   255,
                                     255, 0,   0,   255, 255, 153, 153, 255};
  EXPECT_TRUE(Values(FileBrushValue, 4, 100, 128, 0, 0, &b) == upright);
  FreeBrushImage(&b);
}

// The same picture as a built-in picture and as a BMP file (the stored rows under a file
// header) gives the same brush at every size and rotation.
TEST(BrushShapes, FilePictureMatchesTheBuiltInPicture) {
  filltest::Host h("BrushFileBuiltIn");
  const std::vector<BYTE> pic = Picture(9, 9, 77);
  const std::string path = h.dir + "/same.bmp";
  {
    BITMAPFILEHEADER fh{};
    fh.bfType = 0x4D42;
    fh.bfSize = DWORD(14 + pic.size());
    fh.bfOffBits = 14 + 40;
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char *>(&fh), sizeof fh);
    f.write(reinterpret_cast<const char *>(pic.data()), std::streamsize(pic.size()));
  }
  struct Case { int size, degrees; };
  for (Case c : {Case{9, 0}, Case{20, 0}, Case{17, 30}, Case{12, 90}, Case{25, 200}}) {
    SCOPED_TRACE(c.size * 1000 + c.degrees);
    int cs, sn;
    BrushRotation(c.degrees, &cs, &sn);
    BrushState built;
    built.picture = static_cast<BYTE *>(std::malloc(pic.size()));
    std::memcpy(built.picture, pic.data(), pic.size());
    const auto want = Values(BitmapBrushValue, c.size, 100, cs, sn, 0, &built);
    FreeBrushPicture(&built);
    BrushState file;
    file.id = kBrushFromFile;
    std::snprintf(file.filePath, sizeof file.filePath, "%s", path.c_str());
    const auto got = Values(FileBrushValue, c.size, 100, cs, sn, 0, &file);
    ASSERT_NE(file.fileImage, nullptr);
    EXPECT_TRUE(got == want);
    FreeBrushImage(&file);
  }
}

}  // namespace brush_tests
