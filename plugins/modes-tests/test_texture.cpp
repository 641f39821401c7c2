// The texture tools: the per-pixel arithmetic, the built-in textures' exact pixels and
// statistics, the tile run against a numpy transcription fed the same field rows, the
// parameters (bounded path, copies between instances) and the Noise pane's ranges.
#include <gtest/gtest.h>
#include <randlib.h>
#include <texturefx/texturecore.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "modestest.h"

namespace {

// Parameter 3, the texture's path, is a string parameter: its value holds the text's pointer.
int TxSetPath(LVSITE *s, LVTOOLINSTANCE *t, const std::string &path) {
  const char *text = path.c_str();
  return LVSetParameter(s, t, 3, 0, &text);
}
// The path the tool hands out (a string of the caller's own); "?" when the get fails.
std::string TxPath(LVSITE *s, LVTOOLINSTANCE *t) {
  char *text = nullptr;
  if (LVGetParameter(s, t, 3, 0, &text) != 0) return "?";
  std::string out = text ? text : "";
  LVDeleteParameter(s, &text, LVPT_STRING);
  return out;
}

TEST(TextureCore, PixelsByKind) {
  EXPECT_EQ(texture::Grey8(128, 10), 133);    // Noise field 80: h = 10
  EXPECT_EQ(texture::Grey8(128, -7 / 8), 128);  // field -7 truncates to h = 0
  EXPECT_EQ(texture::Grey8(200, 200), 255);
  EXPECT_EQ(texture::Grey8(100, -300), 0);
  EXPECT_EQ(texture::Grey8(1, -1), 0);  // arithmetic shift rounds down
  EXPECT_EQ(texture::Grey16(60000, 32), 65535);
  EXPECT_EQ(texture::Grey16(1000, -256), 0);
  struct Case {
    int b, g, r, h, top, eb, eg, er;
  } cases[] = {{40, 200, 100, 64, 255, 90, 250, 150},
               {40, 200, 100, 128, 255, 140, 255, 200},
               {40, 200, 100, -64, 255, 0, 150, 50},
               {10000, 40000, 20000, 64, 65535, 20000, 50000, 30000}};
  for (const Case &c : cases) {
    int b = c.b, g = c.g, r = c.r;
    texture::Colour(&b, &g, &r, c.h, c.top);
    EXPECT_EQ(b, c.eb);
    EXPECT_EQ(g, c.eg);
    EXPECT_EQ(r, c.er);
  }
  // 1 bit: set above 192, clear below 64, its own value between
  const int bits[][3] = {{0, 193, 1}, {1, 192, 1}, {0, 192, 0}, {1, 64, 1}, {0, 64, 0}, {1, 63, 0}, {1, -50, 0}};
  for (const auto &b : bits) EXPECT_EQ(texture::Bit(b[0], b[1]), b[2]) << b[0] << " " << b[1];
}

TEST(TextureCore, ShiftsAndWrap) {
  const int shifts[][3] = {{0, -1, 16}, {1, 0, 1}, {15, 0, 15}, {16, 1, 0}, {17, 1, 1},
                           {-1, -1, 15}, {-15, -1, 1}, {-16, -2, 16}, {-17, -2, 15}};
  for (const auto &s : shifts) {
    int w = 0, f = 0;
    texture::SplitShift(s[0], &w, &f);
    EXPECT_EQ(w, s[1]) << s[0];
    EXPECT_EQ(f, s[2]) << s[0];
  }
  // zero displacement: fraction 16 on the upper neighbour samples (x, y) exactly
  EXPECT_EQ(texture::Blend(10, 20, 99, 77, 16, 16), 77);
  EXPECT_EQ(texture::Blend(10, 20, 30, 40, 0, 0), 10);
  EXPECT_EQ(texture::Blend(0, 255, 0, 255, 8, 0), 127);
  EXPECT_EQ(texture::Wrap(-1, 8), 7);
  EXPECT_EQ(texture::Wrap(-17, 8), 7);
  EXPECT_EQ(texture::Wrap(20, 8), 4);
}

struct Bitmap {
  int w = 0, h = 0;
  std::vector<int> grey;  // stored order, first stored row first
  bool allGrey = true;
};

Bitmap Resource(HMODULE m, const char *name) {
  Bitmap b;
  HRSRC r = FindResourceA(m, name, RT_BITMAP);
  const BYTE *p = r ? static_cast<const BYTE *>(LockResource(LoadResource(m, r))) : nullptr;
  if (!p) return b;
  BITMAPINFOHEADER hd;
  std::memcpy(&hd, p, sizeof hd);
  if (hd.biBitCount != 24 || hd.biCompression != 0) return b;
  b.w = hd.biWidth, b.h = hd.biHeight;
  const size_t stride = (24 * size_t(b.w) + 31) / 32 * 4;
  for (int y = 0; y < b.h; ++y)
    for (int x = 0; x < b.w; ++x) {
      const BYTE *q = p + 40 + y * stride + 3 * x;
      b.allGrey = b.allGrey && q[0] == q[1] && q[1] == q[2];
      b.grey.push_back(q[0]);
    }
  return b;
}

TEST(TextureBitmaps, SizesLevelsMeansAndTheMosaicTile) {
  modes::Host h("modes_texture_bitmaps");
  HMODULE m = LoadLibraryA((plugtest::ProgramDir() + "/texturefx.so").c_str());
  ASSERT_TRUE(m);
  struct Case {
    const char *name;
    int w, h, levels, mean;
  } cases[] = {{"CANVAS", 20, 20, 117, 140}, {"CRACKS", 27, 33, 149, 135}, {"MOSAIC", 8, 8, 4, 105},
               {"PADDING", 50, 37, 75, 104}};
  for (const Case &c : cases) {
    const Bitmap b = Resource(m, c.name);
    ASSERT_EQ(b.w, c.w) << c.name;
    ASSERT_EQ(b.h, c.h) << c.name;
    EXPECT_TRUE(b.allGrey) << c.name;
    const std::set<int> levels(b.grey.begin(), b.grey.end());
    EXPECT_EQ(int(levels.size()), c.levels) << c.name;
    EXPECT_EQ(*levels.begin(), 0) << c.name;
    EXPECT_EQ(*levels.rbegin(), 255) << c.name;
    long long sum = 0;
    for (int v : b.grey) sum += v;
    EXPECT_EQ(int(sum / (c.w * c.h)), c.mean) << c.name;
  }
  // the tile as drawn, top row of the picture first; stored bottom row first
  const int tile[8][8] = {{0, 0, 0, 0, 0, 0, 0, 0},         {0, 128, 255, 255, 255, 255, 255, 0},
                          {0, 128, 192, 192, 192, 192, 255, 0}, {0, 128, 192, 192, 192, 192, 255, 0},
                          {0, 128, 192, 192, 192, 192, 255, 0}, {0, 128, 192, 192, 192, 192, 255, 0},
                          {0, 128, 128, 128, 128, 128, 128, 0}, {0, 0, 0, 0, 0, 0, 0, 0}};
  const Bitmap mosaic = Resource(m, "MOSAIC");
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(mosaic.grey[size_t(7 - y) * 8 + x], tile[y][x]) << x << "," << y;
  FreeLibrary(m);
}

// The tile run on a 24-bit and an 8-bit grey image against numpy, the smooth field rows made
// again from the same seed and handed to the transcription.
TEST(TextureRun, TilesAgainstNumpy) {
  modes::Host h("modes_texture_numpy");
  struct Case {
    const char *tool, *bmp;
    int mean, type;
  } cases[] = {{"Canvas", "canvas.bmp", 140, 16}, {"Cracks", "cracks.bmp", 135, 8}, {"Mosaic", "mosaic.bmp", 105, 16},
               {"Padding", "padding.bmp", 104, 64}};
  int round = 0;
  for (const Case &c : cases) {
    plugtest::Image im = plugtest::Noise(c.type, 37, 23, 11 + round);
    const plugtest::Image before = im;
    const unsigned seed = 4711 + round++;
    int depth = 0, horizontal = 0, vertical = 0;
    my_srand(seed);
    ASSERT_EQ(plugtest::Run(h, c.tool, im,
                            [&](LVSITE *s, LVTOOLINSTANCE *t) {
                              const int *d = static_cast<const int *>(LVGetDataAddress(s, t));
                              depth = d[0], horizontal = d[1], vertical = d[2];
                            }),
              0)
        << c.tool;
    // the same field again
    my_srand(seed);
    RANDSTATE st = {};
    st.reseed = 1;
    const int n = im.w + 10;
    ASSERT_TRUE(InitSmoothGenerator(&st, n, depth, horizontal, vertical));
    std::vector<int16_t> rows;
    for (int y = 0; y < im.h; ++y) {
      int16_t *a = nullptr, *b = nullptr;
      ASSERT_TRUE(PrepareSmooth(&st, &a, &b, n, y));
      rows.insert(rows.end(), a, a + im.w);
      rows.insert(rows.end(), b, b + im.w);
    }
    ShutupRandomGenerator(&st);
    const std::string in = h.dir + "/in.bin", fields = h.dir + "/fields.bin", out = h.dir + "/out.bin";
    plugtest::WriteImage(in, before);
    std::ofstream(fields, std::ios::binary)
        .write(reinterpret_cast<const char *>(rows.data()), std::streamsize(rows.size() * 2));
    const std::string bmp = std::string(TEXTURE_ART_DIR) + "/" + c.bmp;
    ASSERT_EQ(plugtest::Python("texture_ref.py", in + " " + fields + " " + bmp + " " + std::to_string(c.mean) + " " + out), 0)
        << c.tool;
    const plugtest::Image expected = plugtest::ReadImage(out);
    EXPECT_TRUE(expected == im) << c.tool;
    EXPECT_FALSE(before == im) << c.tool;  // the relief did something
  }
}

// A custom texture read from the file a built-in texture is made of, with the built-in's
// settings, relieves the image exactly as the built-in does (both stand upright: row 0 of
// each is the picture's bottom row).
TEST(TextureRun, CustomTextureFromTheCracksFileEqualsCracks) {
  modes::Host h("modes_texture_custom_builtin");
  const plugtest::Image before = plugtest::Noise(16, 41, 29, 9);
  plugtest::Image builtIn = before, custom = before;
  my_srand(99);
  ASSERT_EQ(plugtest::Run(h, "Cracks", builtIn, [](LVSITE *, LVTOOLINSTANCE *) {}), 0);
  const std::string file = std::string(TEXTURE_ART_DIR) + "/cracks.bmp";
  my_srand(99);
  ASSERT_EQ(plugtest::Run(h, "CustomTexture", custom,
                          [&](LVSITE *s, LVTOOLINSTANCE *t) {
                            plugtest::Set(s, t, 0, 64);
                            plugtest::Set(s, t, 1, 32);
                            plugtest::Set(s, t, 2, 32);
                            TxSetPath(s, t, file);
                          }),
            0);
  EXPECT_FALSE(builtIn == before);
  EXPECT_TRUE(custom == builtIn);
}

TEST(TextureParams, PathBoundedAndCopiesOnlyIntoTheSameTool) {
  modes::Host h("modes_texture_params");
  LVTOOLINSTANCE *custom = h.Create("CustomTexture");
  ASSERT_TRUE(custom);
  // a longer path than the buffer holds is refused, the old path kept
  std::string longPath(200, 'a');
  EXPECT_EQ(TxSetPath(h.s, custom, longPath), 256);
  EXPECT_EQ(TxPath(h.s, custom), "");
  // a file that cannot be read leaves no texture
  std::string missing = h.dir + "/none.png";
  EXPECT_EQ(TxSetPath(h.s, custom, missing), 256);
  // a readable texture file is taken and its path kept
  // a uniform 5 x 4 texture written by PIL
  const std::string file = h.dir + "/tex.png";
  ASSERT_EQ(std::system(("/usr/bin/python3 -c \"from PIL import Image; Image.new('RGB', (5, 4), (120, 80, 40)).save('" +
                         file + "')\"").c_str()),
            0);
  EXPECT_EQ(TxSetPath(h.s, custom, file), 0);
  EXPECT_EQ(TxPath(h.s, custom), file);
  // a uniform texture gives h = 0: the image stays as it was
  plugtest::Image im = plugtest::Noise(16, 9, 7, 5);
  const plugtest::Image before = im;
  EXPECT_EQ(plugtest::Run(h, "CustomTexture", im, [&](LVSITE *s, LVTOOLINSTANCE *t) {
              TxSetPath(s, t, file);
            }),
            0);
  EXPECT_TRUE(im == before);

  // parameter 55: Noise copies its three settings into another Noise, never into another tool
  LVTOOLINSTANCE *noise = h.Create("Noise"), *noise2 = h.Create("Noise"), *canvas = h.Create("Canvas");
  ASSERT_TRUE(noise && noise2 && canvas);
  EXPECT_EQ(plugtest::Set(h.s, noise, 0, 77), 0);
  EXPECT_EQ(plugtest::Set(h.s, noise, 1, 3), 0);
  EXPECT_EQ(plugtest::Set(h.s, noise, 2, 5), 0);
  const int *n2 = static_cast<const int *>(LVGetDataAddress(h.s, noise2));
  const int *cv = static_cast<const int *>(LVGetDataAddress(h.s, canvas));
  LVTOOLINSTANCE *target = noise2;
  EXPECT_EQ(LVGetParameter(h.s, noise, 55, 0, &target), 0);
  EXPECT_EQ(n2[0], 77);
  EXPECT_EQ(n2[1], 3);
  EXPECT_EQ(n2[2], 5);
  target = canvas;
  EXPECT_EQ(LVGetParameter(h.s, noise, 55, 0, &target), 0);
  EXPECT_EQ(cv[0], 32);  // Canvas keeps its own values
  EXPECT_EQ(cv[1], 32);
  target = noise2;
  EXPECT_EQ(LVGetParameter(h.s, canvas, 55, 0, &target), 0);
  EXPECT_EQ(n2[0], 77);
  for (LVTOOLINSTANCE *t : {custom, noise, noise2, canvas}) LVDeleteTool(h.s, t);
}

TEST(TexturePane, NoiseRangesAndErodedHasNoVertical) {
  modes::Host h("modes_texture_pane");
  {
    plugtest::Pane p(h, "Noise");
    ASSERT_TRUE(p.window);
    const int *d = static_cast<const int *>(LVGetDataAddress(p.s, p.tool));
    EXPECT_EQ(p.Text(1000), "(1..16)");
    EXPECT_EQ(p.Text(1002), "(1..100)");
    EXPECT_EQ(p.Text(201), "Grain Size");
    p.Type(203, "17");
    EXPECT_EQ(d[1], 8);
    p.Type(203, "16");
    EXPECT_EQ(d[1], 16);
    p.Type(207, "0");
    EXPECT_EQ(d[0], 20);
  }
  {
    plugtest::Pane p(h, "Eroded");
    ASSERT_TRUE(p.window);
    const int *d = static_cast<const int *>(LVGetDataAddress(p.s, p.tool));
    EXPECT_FALSE(p.Item(204));
    EXPECT_EQ(d[2], 0);
  }
}

}  // namespace
