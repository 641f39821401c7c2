// The sink and the source through the import library, against ImageMagick: a 16-bit grey PNG
// with transparency made by ImageMagick reads into a 16-bit grey work area and an 8-bit
// transparency (the high bytes); written back with a transparency ramp, ImageMagick reads
// 0, 257, ..., 65535, and the grey values where they were. A 48-bit colour picture with a
// transparency (a document with layers saved as PNG) comes out as 16-bit RGBA the same way. Work-area row y is the picture's
// row H - 1 - y (row 0 is the bottom row). (Compiled only where the import library is part of the build.)
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "imagesinks.h"

namespace {

std::string TempDir() {
  char tmpl[] = "/tmp/lvsinksXXXXXX";
  return mkdtemp(tmpl) ? tmpl : "";
}

std::string ReadCommand(const std::string &cmd) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// grey value and transparency of pixel (x, y), y from the top
int Grey(int x, int y) { return (x * 4099 + y * 30011) & 0xFFFF; }
int Alpha(int x, int y) { return (x * 257 + y * 7919) & 0xFFFF; }

}  // namespace

TEST(SinksThroughImgio, SixteenBitGreyWithTransparency) {
  if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick is not installed";
  const std::string dir = TempDir();
  ASSERT_FALSE(dir.empty());
  const int W = 256, H = 3;
  {
    std::ofstream raw(dir + "/in.raw", std::ios::binary);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const int g = Grey(x, y), a = Alpha(x, y);
        const unsigned char px[8] = {BYTE(g >> 8), BYTE(g), BYTE(g >> 8), BYTE(g), BYTE(g >> 8), BYTE(g),
                                     BYTE(a >> 8), BYTE(a)};
        raw.write(reinterpret_cast<const char *>(px), 8);
      }
  }
  ASSERT_EQ(std::system(("cd " + dir + " && convert -size 256x3 -depth 16 -endian MSB rgba:in.raw "
                         "-define png:color-type=4 -define png:bit-depth=16 in.png")
                            .c_str()),
            0);
  char path[MAX_PATH] = {};
  snprintf(path, sizeof path, "%s/in.png", dir.c_str());
  CReadFileWA sink;
  ASSERT_NE(ImExp_ReadFile(&sink, nullptr, path, 0xFFFF, nullptr, nullptr, 0), 0);
  ZkWA2000::WA *img = sink.Image(), *trans = sink.Transparency();
  ASSERT_TRUE(img && trans);
  ASSERT_EQ(img->GetType(), 32);
  ASSERT_EQ(trans->GetType(), 8);
  {
    auto ia = img->GetReadAccess();
    auto ta = trans->GetReadAccess();
    for (int y = 0; y < H; ++y) {
      // the library hands over the picture's top row as the work area's last row
      const int top = H - 1 - y;
      const BYTE *ir = ia->GetReadRow(y);
      for (int x = 0; x < W; ++x) ASSERT_EQ(ir[2 * x] | ir[2 * x + 1] << 8, Grey(x, top)) << x << "," << y;
      const BYTE *tr = ta->GetReadRow(y);
      for (int x = 0; x < W; ++x) ASSERT_EQ(tr[x], Alpha(x, top) >> 8) << x << "," << y;
    }
  }
  // written back with a ramp of transparency 0..255 in every row
  {
    auto ta = trans->GetAccess();
    for (int y = 0; y < H; ++y) {
      BYTE *tr = ta->GetWriteRow(y);
      for (int x = 0; x < W; ++x) tr[x] = BYTE(x);
    }
  }
  CWriteFileWA source(img, trans);
  snprintf(path, sizeof path, "%s/out.png", dir.c_str());
  int format = 0;
  ASSERT_NE(ImExp_WriteFile(&source, nullptr, path, &format, nullptr, nullptr, 0), 0);
  std::string txt = ReadCommand("convert " + std::string(path) + " -alpha extract -depth 16 txt:- 2>/dev/null");
  std::istringstream lines(txt);
  std::string line;
  int seen = 0;
  while (std::getline(lines, line)) {
    int x, y, v;
    if (line.empty() || line[0] == '#' || sscanf(line.c_str(), "%d,%d: (%d", &x, &y, &v) != 3) continue;
    ASSERT_EQ(v, x * 257) << line;
    ++seen;
  }
  EXPECT_EQ(seen, W * H);
  // the grey values come back in the picture's own order
  txt = ReadCommand("convert " + std::string(path) + " -alpha off -depth 16 txt:- 2>/dev/null");
  std::istringstream greys(txt);
  seen = 0;
  while (std::getline(greys, line)) {
    int x, y, v;
    if (line.empty() || line[0] == '#' || sscanf(line.c_str(), "%d,%d: (%d", &x, &y, &v) != 3) continue;
    ASSERT_EQ(v, Grey(x, y)) << line;
    ++seen;
  }
  EXPECT_EQ(seen, W * H);
  std::system(("rm -rf " + dir).c_str());
}

namespace {

// The colour of a 48-bit picture at (x, y from the top), channel c (0 red).
int SinkColour(int x, int y, int c) { return (x * 4099 + y * 30011 + c * 12345) & 0xFFFF; }

}  // namespace

TEST(SinksThroughImgio, FortyEightBitColourWithTransparency) {
  if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick is not installed";
  const std::string dir = TempDir();
  ASSERT_FALSE(dir.empty());
  const int W = 256, H = 2;
  ZkWA2000::WA *img = CreateWA(64, W, H, nullptr), *trans = CreateWA(8, W, H, nullptr);
  ASSERT_TRUE(img && trans);
  {
    auto ia = img->GetAccess();
    auto ta = trans->GetAccess();
    for (int y = 0; y < H; ++y) {
      const int top = H - 1 - y;
      BYTE *ir = ia->GetWriteRow(y);
      BYTE *tr = ta->GetWriteRow(y);
      for (int x = 0; x < W; ++x) {
        for (int c = 0; c < 3; ++c) {  // words blue, green, red
          ir[6 * x + 4 - 2 * c] = BYTE(SinkColour(x, top, c));
          ir[6 * x + 5 - 2 * c] = BYTE(SinkColour(x, top, c) >> 8);
        }
        tr[x] = BYTE(top == 0 ? x : 255);  // a ramp on the top row, opaque below
      }
    }
  }
  char path[MAX_PATH] = {};
  snprintf(path, sizeof path, "%s/rgba.png", dir.c_str());
  {
    CWriteFileWA source(img, trans);
    int format = 0;
    ASSERT_NE(ImExp_WriteFile(&source, nullptr, path, &format, nullptr, nullptr, 0), 0);
  }
  img->Release();
  trans->Release();
  EXPECT_EQ(ReadCommand("identify -format '%z %[channels]' " + std::string(path) + " 2>/dev/null"), "16 srgba");
  const std::string txt = ReadCommand("convert " + std::string(path) + " -depth 16 txt:- 2>/dev/null");
  std::istringstream lines(txt);
  std::string line;
  int seen = 0;
  while (std::getline(lines, line)) {
    int x, y, r, g, b, a;
    if (line.empty() || line[0] == '#' ||
        sscanf(line.c_str(), "%d,%d: (%d,%d,%d,%d", &x, &y, &r, &g, &b, &a) != 6)
      continue;
    ASSERT_EQ(a, y == 0 ? x * 257 : 65535) << line;
    ASSERT_EQ(r, SinkColour(x, y, 0)) << line;
    ASSERT_EQ(g, SinkColour(x, y, 1)) << line;
    ASSERT_EQ(b, SinkColour(x, y, 2)) << line;
    ++seen;
  }
  EXPECT_EQ(seen, W * H);
  std::system(("rm -rf " + dir).c_str());
}
