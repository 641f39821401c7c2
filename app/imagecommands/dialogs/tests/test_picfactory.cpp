// The picture frame factory: which bitmap files it takes, its lists, the tiling, and whole
// compositions of pieces and mats made by ImageMagick and netpbm's ppmtobmp (odd widths, so rows
// carry padding) against picframe_model.py, which reads the same files with Pillow; the mat
// bevel, the mat tint row by row and the edge-template mask.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "picfactory.h"

namespace {

const char *PfPython() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

std::string PfTestFolder() {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, path, sizeof path);
  std::string p = path;
  return p.substr(0, p.find_last_of('/'));
}

bool PfRun(const std::string &cmd) { return std::system(cmd.c_str()) == 0; }

bool PfHaveTools() {
  return PfRun("convert -version >/dev/null 2>&1") && PfRun("ppmtobmp -version >/dev/null 2>&1") &&
         PfRun(std::string(PfPython()) + " -c 'import numpy, PIL' >/dev/null 2>&1");
}

std::vector<BYTE> PfReadAll(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void PfWriteAll(const std::string &path, const std::vector<BYTE> &bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

void PfPut32(std::vector<BYTE> &b, size_t at, DWORD v) {
  for (int i = 0; i < 4; ++i) b[at + i] = BYTE(v >> (8 * i));
}

// A 24-bit bottom-up BMP file; pixel(r, c) gives B, G, R of file row r.
std::vector<BYTE> PfMakeBmp(int w, int h, const std::function<void(int, int, BYTE *)> &pixel) {
  int stride = ((w * 3 + 3) / 4) * 4;
  std::vector<BYTE> b(54 + size_t(stride) * h, 0);
  b[0] = 'B', b[1] = 'M';
  PfPut32(b, 2, DWORD(b.size()));
  PfPut32(b, 10, 54);
  PfPut32(b, 14, 40);
  PfPut32(b, 18, DWORD(w));
  PfPut32(b, 22, DWORD(h));
  b[26] = 1;
  b[28] = 24;
  PfPut32(b, 34, DWORD(stride * h));
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) pixel(r, c, &b[54 + size_t(r) * stride + size_t(c) * 3]);
  return b;
}

// A folder of its own with the frame folders below it.
struct PfFolder {
  std::string root;
  PfFolder() {
    char tmpl[] = "/tmp/lvpicfactoryXXXXXX";
    root = mkdtemp(tmpl);
    PfRun("mkdir -p " + root + "/Frame/Frame " + root + "/Frame/Mat");
  }
  ~PfFolder() { PfRun("rm -rf " + root); }
  std::string Path(const std::string &rel) const { return root + "/" + rel; }
};

}  // namespace

TEST(PicFactory, BitmapReaderTakesOnlyItsLayout) {
  auto good = PfMakeBmp(5, 5, [](int r, int c, BYTE *p) { p[0] = BYTE(r), p[1] = BYTE(c), p[2] = 9; });
  struct Case {
    const char *what;
    std::function<void(std::vector<BYTE> &)> change;
    bool square, taken;
  } cases[] = {
      {"a square 24-bit file", [](std::vector<BYTE> &) {}, true, true},
      {"no BM", [](std::vector<BYTE> &b) { b[1] = 'A'; }, false, false},
      {"a 108-byte header", [](std::vector<BYTE> &b) { PfPut32(b, 14, 108); }, false, false},
      {"8 bits", [](std::vector<BYTE> &b) { b[28] = 8; }, false, false},
      {"run-length compressed", [](std::vector<BYTE> &b) { PfPut32(b, 30, 1); }, false, false},
      {"one byte short of its rows", [](std::vector<BYTE> &b) { b.pop_back(); }, false, false},
      {"top-down (negative height)", [](std::vector<BYTE> &b) { PfPut32(b, 22, DWORD(-5)); }, false, false},
      {"zero width", [](std::vector<BYTE> &b) { PfPut32(b, 18, 0); }, false, false},
      {"a width far beyond the file", [](std::vector<BYTE> &b) { PfPut32(b, 18, 0x7FFFFFFF); }, false, false},
      {"a height far beyond the file", [](std::vector<BYTE> &b) { PfPut32(b, 22, 0x40000000); }, false, false},
      {"not square, as a mat", [](std::vector<BYTE> &b) { PfPut32(b, 22, 4); }, false, true},
      {"not square, as a piece", [](std::vector<BYTE> &b) { PfPut32(b, 22, 4); }, true, false},
      {"only the file header", [](std::vector<BYTE> &b) { b.resize(14); }, false, false},
  };
  for (auto &c : cases) {
    std::vector<BYTE> b = good;
    c.change(b);
    PfBitmap out;
    EXPECT_EQ(PfReadBitmap(b.data(), b.size(), c.square, &out), c.taken) << c.what;
    if (c.taken) {
      EXPECT_EQ(out.stride, 16) << c.what;
      EXPECT_EQ(out.Row(2)[3 * 4 + 1], 4) << c.what;  // row 2, column 4, green
    }
  }
}

TEST(PicFactory, TilingFillsTheSideExactly) {
  struct Case {
    int length, f, tile, switchAt;
  } cases[] = {
      {40, 4, 4, 36},   // 32 between the corners: eight tiles of 4
      {45, 6, 6, 18},   // 33 = 2 x 6 + 3 x 7: tiles one pixel longer after 18
      {24, 5, 7, 19},   // 14 = 2 x 7 (the remainder is not below the count)
      {20, 8, 4, 12},   // 4, shorter than a frame width: one tile stretched
      {16, 8, 1, 8},    // nothing between the corners
      {10, 8, 1, 8},    // corners overlapping
  };
  for (auto &c : cases) {
    PfTiling t = PfComputeTiling(c.length, c.f);
    EXPECT_EQ(t.tile, c.tile) << c.length << "/" << c.f;
    EXPECT_EQ(t.switchAt, c.switchAt) << c.length << "/" << c.f;
    int g = c.length - 2 * c.f;
    if (g >= c.f) {
      // (switch - f) / tile tiles of tile, then tiles of tile + 1 to the far corner
      EXPECT_EQ((t.switchAt - c.f) % t.tile, 0);
      EXPECT_EQ((c.f + g - t.switchAt) % (t.tile + 1), 0);
      EXPECT_EQ((t.switchAt - c.f) / t.tile + (c.f + g - t.switchAt) / (t.tile + 1), g / c.f);
    }
  }
}

TEST(PicFactory, ListsFollowTheFolders) {
  PfFolder dir;
  auto px = PfMakeBmp(4, 4, [](int, int, BYTE *p) { p[0] = p[1] = p[2] = 100; });
  PfRun("mkdir -p " + dir.Path("Frame/Frame/Wood/Nested") + " " + dir.Path("Frame/Frame/Metal") + " " +
        dir.Path("Frame/Mat/Sub"));
  PfWriteAll(dir.Path("Frame/Frame/Loose.bmp"), px);
  PfWriteAll(dir.Path("Frame/Frame/Metal/Gold.bmp"), px);
  PfWriteAll(dir.Path("Frame/Frame/Wood/Oak.bmp"), px);
  PfWriteAll(dir.Path("Frame/Frame/Wood/Nested/Deep.bmp"), px);
  PfWriteAll(dir.Path("Frame/Mat/Plain.bmp"), px);
  PfWriteAll(dir.Path("Frame/Mat/Linen.bmp"), px);
  CPicFactory f(dir.root.c_str());
  // "none" first, then the types as the scan meets them (a nested folder is a type of its own,
  // and the files after it in its folder join it)
  std::vector<std::string> types;
  for (int i = 0; i < f.GetTypeCount(); ++i) types.push_back(f.GetTypeName(i));
  EXPECT_EQ(types, (std::vector<std::string>{"none", "Metal", "Wood", "Nested"}));
  EXPECT_EQ(f.GetStyles(0), (std::vector<std::string>{"Loose"}));
  EXPECT_EQ(f.GetStyles(1), (std::vector<std::string>{"Gold"}));
  EXPECT_EQ(f.GetStyleCount(2), 0);
  EXPECT_EQ(f.GetStyles(3), (std::vector<std::string>{"Deep", "Oak"}));
  EXPECT_EQ(f.GetStyleCount(7), 0);
  EXPECT_EQ(f.GetMats(), (std::vector<std::string>{"Linen", "Plain"}));  // folders are not mats
  // a nested type's style and a loose style are found where they lie
  f.PrepareFrame(16, 20, 20, RGB(255, 255, 255), 2, 0, 0, 3, "Deep", nullptr);
  EXPECT_FALSE(f.Piece(0).Empty());
  f.PrepareFrame(16, 20, 20, RGB(255, 255, 255), 2, 0, 0, 3, "Oak", nullptr);
  EXPECT_FALSE(f.Piece(0).Empty());
  f.PrepareFrame(16, 20, 20, RGB(255, 255, 255), 2, 0, 0, 3, "Loose", "Linen");
  EXPECT_FALSE(f.Piece(3).Empty());
  EXPECT_FALSE(f.Mat().Empty());
  // names are matched exactly
  f.PrepareFrame(16, 20, 20, RGB(255, 255, 255), 2, 0, 0, 3, "gold", "plain");
  EXPECT_TRUE(f.Piece(0).Empty());
  EXPECT_TRUE(f.Mat().Empty());
  // no folders: "none" alone
  PfFolder empty;
  PfRun("rm -rf " + empty.Path("Frame"));
  CPicFactory none(empty.root.c_str());
  EXPECT_EQ(none.GetTypeCount(), 1);
  EXPECT_EQ(none.GetTypeName(0), "none");
  EXPECT_EQ(none.GetMatCount(), 0);
}

TEST(PicFactory, ComposesAsTheModel) {
  if (!PfHaveTools()) GTEST_SKIP() << "ImageMagick, netpbm or numpy/Pillow missing";
  PfFolder dir;
  std::string t1 = dir.Path("Frame/Frame/T1"), t2 = dir.Path("Frame/Frame/T2"), mats = dir.Path("Frame/Mat");
  ASSERT_TRUE(PfRun("mkdir -p " + t1 + " " + t2));
  ASSERT_TRUE(PfRun("convert -size 7x7 -seed 5 plasma:fractal -type TrueColor bmp3:" + t1 + "/Plasma.bmp"));
  ASSERT_TRUE(PfRun("convert -size 7x7 -seed 5 plasma:fractal " + t1 + "/V4.bmp"));  // a 108/124-byte header
  ASSERT_TRUE(PfRun("convert -size 5x5 -seed 7 plasma:fractal -depth 8 " + dir.Path("n.ppm") + " && ppmtobmp -bpp=24 " +
                    dir.Path("n.ppm") + " > " + t2 + "/Noise.bmp 2>/dev/null"));
  ASSERT_TRUE(PfRun("convert -size 6x5 -seed 2 plasma:fractal -type TrueColor bmp3:" + t2 + "/Wide.bmp"));
  ASSERT_TRUE(PfRun("convert -size 5x3 -seed 9 plasma:fractal -colorspace gray -depth 8 " + dir.Path("m.pgm") +
                    " && ppmtobmp -bpp=24 " + dir.Path("m.pgm") + " > " + mats + "/Odd.bmp 2>/dev/null"));
  ASSERT_TRUE(PfRun("convert -size 3x2 gradient:gray30-gray90 -type TrueColor bmp3:" + mats + "/Ramp.bmp"));
  for (const char *f : {"T1/Plasma.bmp", "T2/Noise.bmp", "T2/Wide.bmp"}) {
    std::vector<BYTE> b = PfReadAll(dir.Path(std::string("Frame/Frame/") + f));
    ASSERT_GT(b.size(), 54u);
    ASSERT_EQ(b[28], 24) << f;  // the fixtures really are 24-bit files
  }
  ASSERT_EQ(PfReadAll(mats + "/Odd.bmp")[28], 24);

  CPicFactory factory(dir.root.c_str());
  struct Case {
    const char *what;
    int W, H, f, m, light, shape;
    const char *style, *mat;
    int type, prepared;
  } cases[] = {
      {"plain tiling", 40, 30, 4, 3, 0, 0, "Plasma", "Odd", 16, 1},
      {"W - 2f not a multiple of f", 45, 38, 6, 2, 2, 1, "Noise", "Ramp", 16, 1},
      {"remainder not below the count, 48-bit", 24, 40, 5, 3, 1, 2, "Plasma", "Odd", 64, 1},
      {"side shorter than a frame width, 8-bit grey", 21, 40, 8, 2, 3, 0, "Noise", "Odd", 8, 1},
      {"a mat alone, 16-bit grey", 33, 27, 0, 7, 4, 0, "Plasma", "Odd", 32, 1},
      {"a piece that is not square is not taken", 30, 30, 5, 4, 0, 1, "Wide", "Ramp", 16, 1},
      {"a file with a newer header is not taken", 30, 30, 5, 4, 0, 1, "V4", "Ramp", 16, 1},
      {"no mat: the mat area is left", 30, 26, 5, 4, 2, 2, "Plasma", "Missing", 16, 1},
      {"no opening", 14, 12, 4, 4, 0, 0, "Plasma", "Odd", 16, 0},
      {"no frame, no mat", 20, 20, 0, 0, 1, 1, "Plasma", "Odd", 16, 1},
  };
  const COLORREF colour = RGB(200, 150, 90);
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    int bpp = c.type == 8 ? 1 : c.type == 16 ? 3 : c.type == 32 ? 2 : 6;
    EXPECT_EQ(factory.PrepareFrame(c.type, c.W, c.H, colour, c.f, c.m, c.light, c.shape, c.style, c.mat), c.prepared);
    std::vector<BYTE> ours(size_t(c.W) * bpp * c.H, 7);
    for (int y = 0; y < c.H; ++y) factory.ComposeRow(ours.data() + size_t(y) * c.W * bpp, y);
    std::string piece = std::string(c.style) == "Noise" || std::string(c.style) == "Wide"
                            ? t2 + "/" + c.style + ".bmp"
                            : t1 + "/" + c.style + ".bmp";
    std::string mat = std::string(c.mat) == "Missing" ? "-" : mats + "/" + c.mat + ".bmp";
    char args[256];
    std::snprintf(args, sizeof args, " %d %d %d %d %d %d %x %d 7 ", c.W, c.H, c.f, c.m, c.light, c.shape,
                  unsigned(colour), c.type);
    std::string out = dir.Path("model.raw");
    ASSERT_TRUE(PfRun(std::string(PfPython()) + " " + PfTestFolder() + "/picframe_model.py " + piece + " " + mat +
                      args + out));
    std::vector<BYTE> model = PfReadAll(out);
    ASSERT_EQ(model.size(), ours.size());
    size_t bad = 0, first = 0;
    for (size_t i = 0; i < ours.size(); ++i)
      if (ours[i] != model[i] && bad++ == 0) first = i;
    EXPECT_EQ(bad, 0u) << "first at row " << first / (size_t(c.W) * bpp) << " byte " << first % (size_t(c.W) * bpp);
    if (c.f == 0 && c.m == 0) {
      EXPECT_EQ(ours, std::vector<BYTE>(ours.size(), 7));  // nothing changed
    }
  }
}

// A flat grey mat of 120 tinted white stays 120; the four rows next to the opening get the bevel.
TEST(PicFactory, MatBevelByTheLight) {
  PfFolder dir;
  PfWriteAll(dir.Path("Frame/Mat/Flat.bmp"), PfMakeBmp(3, 3, [](int, int, BYTE *p) { p[0] = p[1] = p[2] = 120; }));
  CPicFactory f(dir.root.c_str());
  struct Case {
    int light;
    std::vector<int> side0;  // rows 0..7 at column 15, m = 8: rows 4..7 bevelled
  } cases[] = {
      {0, {120, 120, 120, 120, 248, 216, 184, 152}},
      {2, {120, 120, 120, 120, 88, 56, 24, 0}},
  };
  for (auto &c : cases) {
    ASSERT_EQ(f.PrepareFrame(8, 30, 30, RGB(255, 255, 255), 0, 8, c.light, 0, nullptr, "Flat"), 1);
    std::vector<int> got;
    for (int y = 0; y < 8; ++y) {
      BYTE row[30] = {};
      f.ComposeRow(row, y);
      got.push_back(row[15]);
    }
    EXPECT_EQ(got, c.side0) << "light " << c.light;
  }
  // the other sides with light 0: side 1 lightens, sides 3 and 2 darken
  f.PrepareFrame(8, 30, 30, RGB(255, 255, 255), 0, 8, 0, 0, nullptr, "Flat");
  BYTE row[30] = {};
  f.ComposeRow(row, 15);
  EXPECT_EQ(row[4], 88);     // 120 + 128 - 160
  EXPECT_EQ(row[7], 0);      // 120 + 32 - 160, held to 0
  EXPECT_EQ(row[8], 0);      // the opening is left
  EXPECT_EQ(row[22], 0);     // x = W - c is still the opening
  EXPECT_EQ(row[23], 152);   // 120 + 32
  EXPECT_EQ(row[26], 248);   // 120 + 128
  EXPECT_EQ(row[27], 120);
  BYTE top[30] = {};
  f.ComposeRow(top, 23);     // next to side 2: y - (H - c) = 1
  EXPECT_EQ(top[15], 0);
  f.ComposeRow(nullptr, 3);  // a null row is ignored
  f.ComposeRow(top, 30);     // so is a row past the end
}

// Rows with padding: each pixel takes its own first byte, the fill bytes stay.
TEST(PicFactory, TintMatRowByRow) {
  auto bmp = PfMakeBmp(5, 2, [](int r, int c, BYTE *p) { p[0] = BYTE(r * 100 + c * 20), p[1] = 1, p[2] = 2; });
  bmp[54 + 15] = 0xAB;  // row 0's fill byte
  bmp[54 + 31] = 0xCD;
  PfBitmap mat;
  ASSERT_TRUE(PfReadBitmap(bmp.data(), bmp.size(), false, &mat));
  CPicFactory::TintMat(&mat, RGB(255, 128, 0));
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 5; ++c) {
      int i = r * 100 + c * 20;
      if (i == 0) i = 1;
      const BYTE *p = mat.Row(r) + c * 3;
      EXPECT_EQ(p[0], 0) << r << "," << c;  // blue 0
      EXPECT_EQ(p[1], (128 * i + 127) / 255) << r << "," << c;
      EXPECT_EQ(p[2], (255 * i + 127) / 255) << r << "," << c;
    }
  EXPECT_EQ(mat.Row(0)[15], 0xAB);
  EXPECT_EQ(mat.Row(1)[15], 0xCD);
}

TEST(PicFactory, EdgeTemplateOverAMask) {
  // a 4 x 2 template: row 0 white, black, 128, 64; row 1 all 255
  std::vector<BYTE> dib(40 + 1024 + 8, 0);
  PfPut32(dib, 0, 40);
  PfPut32(dib, 4, 4);
  PfPut32(dib, 8, 2);
  dib[12] = 1;
  dib[14] = 8;
  BYTE rows[8] = {255, 0, 128, 64, 255, 255, 255, 255};
  memcpy(dib.data() + 1064, rows, 8);
  struct Case {
    int w, h;
    std::vector<int> row0;  // after laying over 200s
  } cases[] = {
      {4, 2, {0, 200, 200 * 127 / 255, 200 * 191 / 255}},
      {8, 4, {0, 0, 200, 200, 200 * 127 / 255, 200 * 127 / 255, 200 * 191 / 255, 200 * 191 / 255}},  // stretched
      {2, 1, {0, 200 * 127 / 255}},                                                                     // shrunk
  };
  for (auto &c : cases) {
    ZkWA2000::WA *wa = new ZkWA2000::WA(8, c.w, c.h, nullptr, true);
    {
      auto acc = wa->GetAccess();
      for (int y = 0; y < c.h; ++y) memset(acc->GetWriteRow(y), 200, size_t(c.w));
    }
    ASSERT_EQ(CPicFactory::ApplyMaskBitmap(wa, dib.data(), dib.size()), 1);
    auto acc = wa->GetAccess();
    const BYTE *r0 = acc->GetReadRow(0);
    EXPECT_EQ(std::vector<int>(r0, r0 + c.w), c.row0) << c.w << "x" << c.h;
    if (c.h > 1) {
      EXPECT_EQ(acc->GetReadRow(c.h - 1)[0], 0);  // the white row clears
    }
    wa->Release();
  }
  // refused: a short block, a work area of another type, a resource the program lacks
  ZkWA2000::WA *grey = new ZkWA2000::WA(8, 4, 2, nullptr, true);
  ZkWA2000::WA *colour = new ZkWA2000::WA(16, 4, 2, nullptr, true);
  EXPECT_EQ(CPicFactory::ApplyMaskBitmap(grey, dib.data(), dib.size() - 1), 0);
  EXPECT_EQ(CPicFactory::ApplyMaskBitmap(colour, dib.data(), dib.size()), 0);
  EXPECT_EQ(CPicFactory::ApplyBitmapResourceMask(grey, 65000), 0);
  grey->Release();
  colour->Release();
}
