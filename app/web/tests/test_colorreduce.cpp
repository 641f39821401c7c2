// Colour reduction: the dispatch, the standard palettes, the octree palette (against
// ImageMagick's quantiser on the same picture) and the mapping of rows onto them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <sstream>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <ditherlib.h>
#include <pixelhelp.h>

#include "webwriters.h"

namespace colorreducetest {

struct Pal256 {
  WORD palVersion, palNumEntries;
  PALETTEENTRY e[256];
};

// A 24-bit work area from R, G, B triples, top row first.
ZkWA2000::WA *Wa24(int w, int h, const std::vector<BYTE> &rgb) {
  ZkWA2000::WA *wa = NewWorkArea(16, w, h, nullptr);
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> a = wa->GetAccess();
  for (int y = 0; y < h; ++y) {
    BYTE *row = a->GetWriteRow(h - 1 - y);
    for (int x = 0; x < w; ++x) {
      const BYTE *p = &rgb[(size_t(y) * w + x) * 3];
      row[3 * x] = p[2], row[3 * x + 1] = p[1], row[3 * x + 2] = p[0];
    }
  }
  return wa;
}

// Index of pixel (x, y) (top row 0) of a 1-, 4- or 8-bit work area.
int IndexAt(ZkWA2000::WA *wa, int x, int y) {
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> a = wa->GetReadAccess();
  const BYTE *r = a->GetReadRow(wa->GetH() - 1 - y);
  switch (wa->GetType()) {
    case 1: return (r[x >> 3] >> (7 - (x & 7))) & 1;
    case 2: return x & 1 ? r[x >> 1] & 15 : r[x >> 1] >> 4;
    default: return r[x];
  }
}

PALETTEENTRY Entry(ZkWA2000::WA *wa, int i) {
  PALETTEENTRY e{};
  wa->GetPaletteEntries(WORD(i), 1, &e);
  return e;
}

bool Same(const PALETTEENTRY &e, int r, int g, int b) { return e.peRed == r && e.peGreen == g && e.peBlue == b; }

std::string Shell(const std::string &cmd) {
  std::string out;
  FILE *p = popen((cmd + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Mean squared error a sample of the picture against its nearest palette colours.
double NearestError(const std::vector<BYTE> &rgb, const std::vector<std::array<int, 3>> &pal) {
  double sum = 0;
  for (size_t i = 0; i < rgb.size(); i += 3) {
    long best = 1L << 40;
    for (const auto &c : pal) {
      const int dr = rgb[i] - c[0], dg = rgb[i + 1] - c[1], db = rgb[i + 2] - c[2];
      best = std::min(best, long(dr * dr + dg * dg + db * db));
    }
    sum += best;
  }
  return sum / double(rgb.size());
}

}  // namespace colorreducetest

using namespace colorreducetest;

TEST(WebColorReduce, WebPaletteAndFixedSixteen) {
  // every web colour once, in shuffled order: each maps to its own index 36 r + 6 g + b
  std::vector<BYTE> rgb;
  for (int k = 0; k < 216; ++k) {
    const int j = (k * 77) % 216;
    rgb.insert(rgb.end(), {BYTE(51 * (j / 36)), BYTE(51 * ((j / 6) % 6)), BYTE(51 * (j % 6))});
  }
  ZkWA2000::WA *src = Wa24(216, 1, rgb);
  for (int dither : {0, 1}) {
    ZkWA2000::WA *r = ReduceColors(src, 8, 0, dither, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetType(), 4);
    for (int k = 0; k < 216; ++k) {
      const PALETTEENTRY e = Entry(r, k);
      EXPECT_TRUE(Same(e, 51 * (k / 36), 51 * ((k / 6) % 6), 51 * (k % 6))) << k;
      EXPECT_EQ(IndexAt(r, k, 0), (k * 77) % 216) << k;
    }
    for (int k = 216; k < 256; ++k) EXPECT_TRUE(Same(Entry(r, k), 0, 0, 0)) << k;
    r->Release();
  }
  // the eight corners of the cube onto the fixed 16 colours
  const int corners[8][3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
                             {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  std::vector<BYTE> c8;
  for (auto &c : corners) c8.insert(c8.end(), {BYTE(c[0]), BYTE(c[1]), BYTE(c[2])});
  ZkWA2000::WA *s8 = Wa24(8, 1, c8);
  // a given common palette is not used at 4 bits
  PALETTEENTRY common[256];
  for (auto &e : common) e = {9, 9, 9, 0};
  ZkWA2000::WA *r4 = ReduceColors(s8, 4, 0, 1, nullptr, common);
  ASSERT_NE(r4, nullptr);
  EXPECT_EQ(r4->GetType(), 2);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(IndexAt(r4, i, 0), i);
    EXPECT_TRUE(Same(Entry(r4, i), corners[i][0], corners[i][1], corners[i][2]));
    EXPECT_TRUE(Same(Entry(r4, 8 + i), 0, 0, 0));
  }
  r4->Release();
  s8->Release();
  src->Release();
}

TEST(WebColorReduce, FewColoursKeptExactlyAndSortedBySum) {
  const int colours[5][3] = {{200, 10, 10}, {255, 0, 0}, {0, 0, 1}, {90, 90, 90}, {255, 255, 255}};
  std::vector<BYTE> rgb;
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 11; ++x) {
      const int *c = colours[(x * x + y) % 5];
      rgb.insert(rgb.end(), {BYTE(c[0]), BYTE(c[1]), BYTE(c[2])});
    }
  ZkWA2000::WA *src = Wa24(11, 9, rgb);
  for (int n : {16, 256}) {
    Pal256 p{};
    ASSERT_EQ(BuildOptimizedPalette(src, n, reinterpret_cast<LOGPALETTE *>(&p)), 1);
    ASSERT_EQ(p.palNumEntries, 5);
    EXPECT_EQ(p.palVersion, 0x300);
    // sorted by R + G + B: (0,0,1) 1, (200,10,10) 220, (255,0,0) 255, (90,90,90) 270, white
    EXPECT_TRUE(Same(p.e[0], 0, 0, 1));
    EXPECT_TRUE(Same(p.e[1], 200, 10, 10));
    EXPECT_TRUE(Same(p.e[2], 255, 0, 0));
    EXPECT_TRUE(Same(p.e[3], 90, 90, 90));
    EXPECT_TRUE(Same(p.e[4], 255, 255, 255));
  }
  // reduced with dithering through the optimized palette every pixel keeps its colour
  for (int depth : {4, 8}) {
    ZkWA2000::WA *r = ReduceColors(src, depth, 1, 1, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 11; ++x) {
        const int *c = colours[(x * x + y) % 5];
        EXPECT_TRUE(Same(Entry(r, IndexAt(r, x, y)), c[0], c[1], c[2])) << depth << " " << x << "," << y;
      }
    r->Release();
  }
  src->Release();
}

TEST(WebColorReduce, PureRedStaysRed) {
  // red beside a blue-green ramp far from it, through the standard and the optimized palette, with and
  // without dithering, with a palette per call and one shared palette
  std::vector<BYTE> rgb;
  const int w = 64, h = 32;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (x < 8)
        rgb.insert(rgb.end(), {255, 0, 0});
      else
        rgb.insert(rgb.end(), {BYTE(x), BYTE(y * 8), BYTE(255 - x * 3)});
    }
  ZkWA2000::WA *src = Wa24(w, h, rgb);
  for (int opt : {0, 1})
    for (int dither : {0, 1})
      for (int shared : {0, 1}) {
        HDITHEROBJ obj = nullptr;
        PALETTEENTRY pal[256];
        if (shared) {
          ASSERT_EQ(BuildWebPalette(src, 8, opt, &obj, pal), 1);
        }
        ZkWA2000::WA *r = ReduceColors(src, 8, opt, dither, obj, shared ? pal : nullptr);
        ASSERT_NE(r, nullptr);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < 8; ++x)
            ASSERT_TRUE(Same(Entry(r, IndexAt(r, x, y)), 255, 0, 0)) << opt << dither << shared << " " << x << "," << y;
        r->Release();
        if (obj) DitherDestroyObject(obj);
      }
  src->Release();
}

TEST(WebColorReduce, DispatchTable) {
  PALETTEENTRY pal[256];
  for (int i = 0; i < 256; ++i) pal[i] = {BYTE(i), BYTE(255 - i), BYTE(i / 2), 0};
  struct Case {
    int depth, type, result;  // result type; 0 null; -1 the source itself
  } cases[] = {{1, 1, -1},  {4, 1, -1},  {4, 2, -1},  {8, 1, -1},  {8, 2, -1},  {8, 4, -1},  {8, 8, -1},
               {24, 16, -1}, {8, 32, 8},  {24, 64, 16}, {24, 4, 0},   {24, 8, 0},   {24, 32, 0},  {1, 2, 1},
               {1, 4, 1},   {1, 8, 1},   {1, 16, 1},  {1, 32, 1},  {1, 64, 1},  {4, 4, 2},   {4, 8, 2},
               {4, 16, 2},  {4, 32, 2},  {4, 64, 2},  {8, 16, 4},  {8, 64, 4},  {16, 16, 0}, {2, 4, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.depth) + " from " + std::to_string(c.type));
    ZkWA2000::WA *src = NewWorkArea(c.type, 5, 3, nullptr);
    if (c.type <= 4) src->SetPaletteEntries(0, WORD(1 << src->GetBPP()), pal);
    ZkWA2000::WA *r = ReduceColors(src, c.depth, 1, 1, nullptr, nullptr);
    if (c.result == 0) {
      EXPECT_EQ(r, nullptr);
    } else if (c.result == -1) {
      EXPECT_EQ(r, src);
    } else {
      ASSERT_NE(r, nullptr);
      EXPECT_NE(r, src);
      EXPECT_EQ(r->GetType(), c.result);
      EXPECT_EQ(r->GetW(), 5);
      EXPECT_EQ(r->GetH(), 3);
    }
    if (r) r->Release();
    src->Release();
  }
  EXPECT_EQ(ReduceColors(nullptr, 8, 1, 1, nullptr, nullptr), nullptr);
}

TEST(WebColorReduce, DeepSourcesAndGreyOneBit) {
  // 48-bit to 24 bits and 16-bit grey to 8 bits by the high bytes
  ZkWA2000::WA *deep = NewWorkArea(64, 2, 1, nullptr);
  {
    ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> a = deep->GetAccess();
    const WORD px[6] = {0x1234, 0x5678, 0x9ABC, 0xFF00, 0x00FF, 0x8080};
    memcpy(a->GetWriteRow(0), px, sizeof px);
  }
  ZkWA2000::WA *r24 = ReduceColors(deep, 24, 0, 0, nullptr, nullptr);
  ASSERT_NE(r24, nullptr);
  {
    ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> a = r24->GetReadAccess();
    const BYTE *row = a->GetReadRow(0);
    EXPECT_EQ(row[0], 0x12);
    EXPECT_EQ(row[1], 0x56);
    EXPECT_EQ(row[2], 0x9A);
    EXPECT_EQ(row[3], 0xFF);
    EXPECT_EQ(row[4], 0x00);
    EXPECT_EQ(row[5], 0x80);
  }
  r24->Release();
  deep->Release();
  // a paletted picture to 1 bit without dithering goes by the grey (R + G + B + 1) / 3
  PALETTEENTRY pal[256] = {};
  pal[0] = {255, 0, 0, 0};    // grey 85: black
  pal[1] = {200, 200, 90, 0};  // grey 163: white
  pal[2] = {20, 40, 60, 0};    // grey 40: black
  pal[3] = {250, 250, 250, 0};
  ZkWA2000::WA *p8 = NewWorkArea(4, 4, 1, nullptr);
  p8->SetPaletteEntries(0, 256, pal);
  {
    ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> a = p8->GetAccess();
    BYTE *row = a->GetWriteRow(0);
    for (int i = 0; i < 4; ++i) row[i] = BYTE(i);
  }
  ZkWA2000::WA *r1 = ReduceColors(p8, 1, 0, 0, nullptr, pal);
  ASSERT_NE(r1, nullptr);
  EXPECT_EQ(r1->GetType(), 1);
  EXPECT_EQ(IndexAt(r1, 0, 0), 0);
  EXPECT_EQ(IndexAt(r1, 1, 0), 1);
  EXPECT_EQ(IndexAt(r1, 2, 0), 0);
  EXPECT_EQ(IndexAt(r1, 3, 0), 1);
  EXPECT_TRUE(Same(Entry(r1, 0), 0, 0, 0));
  EXPECT_TRUE(Same(Entry(r1, 1), 255, 255, 255));
  r1->Release();
  p8->Release();
  // a 1-bit picture's colours come through its own two palette entries
  ZkWA2000::WA *b1 = NewWorkArea(1, 9, 2, nullptr);
  PALETTEENTRY two[2];
  b1->GetPaletteEntries(0, 2, two);
  {
    ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> a = b1->GetAccess();
    a->GetWriteRow(0)[0] = 0xF0;
  }
  Pal256 p{};
  ASSERT_EQ(BuildOptimizedPalette(b1, 16, reinterpret_cast<LOGPALETTE *>(&p)), 1);
  ASSERT_EQ(p.palNumEntries, 2);
  EXPECT_TRUE(Same(p.e[0], two[0].peRed, two[0].peGreen, two[0].peBlue));
  EXPECT_TRUE(Same(p.e[1], two[1].peRed, two[1].peGreen, two[1].peBlue));
  b1->Release();
}

TEST(WebColorReduce, SharedPaletteAndDitherObject) {
  PALETTEENTRY pal[256];
  HDITHEROBJ obj = reinterpret_cast<HDITHEROBJ>(1);
  // within the depth: the source's own entries, no dither object
  ZkWA2000::WA *p4 = NewWorkArea(2, 3, 3, nullptr);
  PALETTEENTRY own[16];
  for (int i = 0; i < 16; ++i) own[i] = {BYTE(i * 16), BYTE(i), BYTE(255 - i), 0};
  p4->SetPaletteEntries(0, 16, own);
  ASSERT_EQ(BuildWebPalette(p4, 8, 1, &obj, pal), 1);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(memcmp(pal, own, sizeof own), 0);
  p4->Release();
  // 24-bit at depth 8: the web palette, or an optimized one, with a dither object
  std::vector<BYTE> rgb;
  for (int i = 0; i < 300; ++i) rgb.insert(rgb.end(), {BYTE(i * 7), BYTE(i * 13), BYTE(i * 3)});
  ZkWA2000::WA *src = Wa24(30, 10, rgb);
  ASSERT_EQ(BuildWebPalette(src, 8, 0, &obj, pal), 1);
  ASSERT_NE(obj, nullptr);
  EXPECT_TRUE(Same(pal[215], 255, 255, 255));
  EXPECT_TRUE(Same(pal[51], 51, 102, 153));
  // the shared web palette serves a reduction with the shared object
  ZkWA2000::WA *r = ReduceColors(src, 8, 0, 0, obj, pal);
  ASSERT_NE(r, nullptr);
  r->Release();
  DitherDestroyObject(obj);
  ASSERT_EQ(BuildWebPalette(src, 8, 1, &obj, pal), 1);
  ASSERT_NE(obj, nullptr);
  for (int i = 1; i < 256; ++i)
    if (pal[i].peRed + pal[i].peGreen + pal[i].peBlue) {
      EXPECT_LE(pal[i - 1].peRed + pal[i - 1].peGreen + pal[i - 1].peBlue, pal[i].peRed + pal[i].peGreen + pal[i].peBlue) << i;
    }
  DitherDestroyObject(obj);
  ASSERT_EQ(BuildWebPalette(src, 24, 1, &obj, pal), 1);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(BuildWebPalette(nullptr, 8, 1, &obj, pal), 0);
  src->Release();
}

TEST(WebColorReduce, OctreeErrorAgainstImageMagick) {
  // a photo-like picture made by ImageMagick; the octree palette's nearest-colour error
  // against ImageMagick's own quantiser with as many colours, both without dithering
  char tmpl[] = "/tmp/lvwebquantXXXXXX";
  const std::string dir = std::string(mkdtemp(tmpl)) + "/";
  Shell("convert -seed 11 -size 160x120 plasma:fractal -blur 0x1 -depth 8 '" + dir + "photo.ppm'");
  std::ifstream f(dir + "photo.ppm", std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxv = 0;
  f >> magic >> w >> h >> maxv;
  f.get();
  ASSERT_EQ(w, 160);
  ASSERT_EQ(maxv, 255);
  std::vector<BYTE> rgb(size_t(w) * h * 3);
  f.read(reinterpret_cast<char *>(rgb.data()), std::streamsize(rgb.size()));
  ZkWA2000::WA *src = Wa24(w, h, rgb);
  for (int n : {16, 64, 256}) {
    Pal256 p{};
    ASSERT_EQ(BuildOptimizedPalette(src, n, reinterpret_cast<LOGPALETTE *>(&p)), 1);
    EXPECT_LE(p.palNumEntries, n);
    std::vector<std::array<int, 3>> ours, theirs;
    for (int i = 0; i < p.palNumEntries; ++i) ours.push_back({p.e[i].peRed, p.e[i].peGreen, p.e[i].peBlue});
    const std::string hist = Shell("convert '" + dir + "photo.ppm' -dither None -colors " + std::to_string(n) +
                                  " -depth 8 -format %c histogram:info:-");
    std::istringstream lines(hist);
    std::string line;
    while (std::getline(lines, line)) {
      int r, g, b;
      const size_t open = line.find('(');
      if (open != std::string::npos && sscanf(line.c_str() + open, "(%d,%d,%d)", &r, &g, &b) == 3) theirs.push_back({r, g, b});
    }
    ASSERT_FALSE(theirs.empty());
    const double a = NearestError(rgb, ours), b = NearestError(rgb, theirs);
    printf("octree %d colours: mean squared error %.1f (%zu colours), ImageMagick %.1f (%zu colours)\n", n, a,
           ours.size(), b, theirs.size());
    EXPECT_LT(a, b * 1.5 + 4.0);
  }
  src->Release();
  Shell("rm -rf '" + dir + "'");
}
