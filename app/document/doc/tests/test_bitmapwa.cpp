// Bitmaps to work areas: packed bitmaps made by ImageMagick and Pillow (their 14-byte file
// header taken off, larger headers rewritten as the 40-byte one) against `convert f rgb:-`;
// stored row order kept, the grey ramp, bit fields without bit replication, biClrUsed, short
// blocks and non-positive heights; the scanner path always 24 bits.
#include "cliptest.h"

namespace {

bool HaveConvert() { return std::system("convert -version >/dev/null 2>&1") == 0; }

struct Pixel {
  int r, g, b;
  bool operator==(const Pixel &o) const { return r == o.r && g == o.g && b == o.b; }
};

// The colour of work-area pixel (x, y): palette entries for the paletted types.
Pixel WAPixel(ZkWA2000::WA *wa, int x, int y) {
  auto acc = wa->GetReadAccess();
  const BYTE *row = acc->GetReadRow(y);
  int idx = 0;
  switch (wa->GetType()) {
    case 16: return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
    case 8: return {row[x], row[x], row[x]};
    case 1: idx = (row[x / 8] >> (7 - x % 8)) & 1; break;
    case 2: idx = x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4; break;
    default: idx = row[x]; break;
  }
  PALETTEENTRY e{};
  wa->GetPaletteEntries(WORD(idx), 1, &e);
  return {e.peRed, e.peGreen, e.peBlue};
}

// The packed bitmap of a BMP file: a 40-byte header (a V4/V5 header shortened, its three
// colour masks kept after it for bit fields), the table and the rows.
std::string PackedOf(const std::string &file) {
  std::string d = file.substr(14);
  uint32_t hs;
  memcpy(&hs, d.data(), 4);
  if (hs <= 40) return d;
  uint32_t comp;
  memcpy(&comp, d.data() + 16, 4);
  std::string out = d.substr(0, 40);
  uint32_t forty = 40;
  memcpy(&out[0], &forty, 4);
  if (comp == 3) out += d.substr(40, 12);
  return out + d.substr(hs);
}

struct BitmapFixture : ::testing::Test {
  ClipHost host;
  ClipTempDir dir;
  // The picture as ImageMagick reads it: rows from the top.
  std::vector<Pixel> Reference(const std::string &path, int w, int h) {
    std::string rgb = ClipRunOut("convert '" + path + "' -depth 8 rgb:-");
    std::vector<Pixel> px;
    if (rgb.size() != size_t(w) * h * 3) return px;
    for (size_t i = 0; i < rgb.size(); i += 3) px.push_back({BYTE(rgb[i]), BYTE(rgb[i + 1]), BYTE(rgb[i + 2])});
    return px;
  }
};

TEST_F(BitmapFixture, ImageMagickBitmapsKeepTheirRowsAndColours) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
  struct Case {
    const char *name, *command;
    int type;
    int rb, gb, bb;  // the top bits of red, green and blue compared (16-bit pictures)
  } cases[] = {
      {"1 bit", "convert rose: -monochrome -compress none BMP3:%s", 1, 8, 8, 8},
      {"4 bits", "convert rose: -colors 12 -compress none BMP3:%s", 2, 8, 8, 8},
      {"8 bits with a palette", "convert rose: -colors 200 -type palette -compress none BMP3:%s", 4, 8, 8, 8},
      {"16 bits 5-6-5", "convert rose: -define bmp:subtype=RGB565 BMP:%s", 16, 5, 6, 5},
      {"16 bits 5-5-5 fields", "convert rose: -define bmp:subtype=RGB555 BMP:%s", 16, 5, 5, 5},
      {"24 bits", "convert rose: -type truecolor BMP3:%s", 16, 8, 8, 8},
      {"32 bits", "convert rose: -alpha set -channel A -evaluate set 50%% +channel BMP:%s", 16, 8, 8, 8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir / "p.bmp";
    char cmd[512];
    snprintf(cmd, sizeof cmd, c.command, path.c_str());
    ASSERT_EQ(std::system(cmd), 0);
    std::string packed = PackedOf(ClipReadBytes(path));
    ASSERT_EQ(CheckPackedDIB(packed.data(), packed.size()), 0);
    ZkWA2000::WA *wa = PackedDIBToWA(packed.data(), packed.size());
    ASSERT_NE(wa, nullptr);
    EXPECT_EQ(wa->GetType(), c.type);
    const int w = wa->GetW(), h = wa->GetH();
    ASSERT_EQ(w, 70);
    ASSERT_EQ(h, 46);
    std::vector<Pixel> ref = Reference(path, w, h);
    ASSERT_EQ(ref.size(), size_t(w) * h);
    int bad = 0;
    auto top = [](int v, int bits) { return (v >> (8 - bits)) << (8 - bits); };
    for (int y = 0; y < h && bad < 5; ++y)
      for (int x = 0; x < w && bad < 5; ++x) {
        // stored row y (work-area row y) is the picture's row h - 1 - y from the top
        Pixel want = ref[size_t(h - 1 - y) * w + x];
        want = {top(want.r, c.rb), top(want.g, c.gb), top(want.b, c.bb)};
        Pixel got = WAPixel(wa, x, y);
        if (!(got == want)) {
          ++bad;
          ADD_FAILURE() << x << "," << y << ": " << got.r << " " << got.g << " " << got.b << " want " << want.r << " "
                        << want.g << " " << want.b;
        }
      }
    // the scanner's path: the same colours, always 24 bits (bit fields are not its kind)
    if (c.type != 16 || std::string(c.name) == "24 bits") {
      ZkWA2000::WA *x24 = ExpandPackedDIBToWA(packed.data(), packed.size());
      ASSERT_NE(x24, nullptr);
      EXPECT_EQ(x24->GetType(), 16);
      for (int y = 0; y < h; y += 9)
        for (int x = 0; x < w; x += 7) EXPECT_TRUE(WAPixel(x24, x, y) == WAPixel(wa, x, y)) << x << "," << y;
      x24->Release();
    }
    wa->Release();
  }
}

TEST_F(BitmapFixture, CoreHeadersGoOnlyThroughTheScannerPath) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
  std::string path = dir / "o.bmp";
  ASSERT_EQ(std::system(("convert rose: -colors 12 BMP2:'" + path + "'").c_str()), 0);
  std::string packed = PackedOf(ClipReadBytes(path));
  EXPECT_EQ(PackedDIBToWA(packed.data(), packed.size()), nullptr);
  EXPECT_EQ(CheckPackedDIB(packed.data(), packed.size()), 36);
  ZkWA2000::WA *wa = ExpandPackedDIBToWA(packed.data(), packed.size());
  ASSERT_NE(wa, nullptr);
  std::vector<Pixel> ref = Reference(path, 70, 46);
  ASSERT_EQ(ref.size(), 70u * 46);
  for (int y = 0; y < 46; ++y)
    for (int x = 0; x < 70; ++x) ASSERT_TRUE(WAPixel(wa, x, y) == ref[size_t(45 - y) * 70 + x]) << x << "," << y;
  wa->Release();
}

// A hand-made packed bitmap: 8 bits, the table of `entries` entries given in biClrUsed.
std::string Packed8(int w, int h, int used, const std::vector<Pixel> &table, int tableEntries) {
  std::string b(40, 0);
  auto put32 = [&](int off, uint32_t v) { memcpy(&b[size_t(off)], &v, 4); };
  put32(0, 40);
  put32(4, uint32_t(w));
  put32(8, uint32_t(h));
  b[12] = 1;
  b[14] = 8;
  put32(32, uint32_t(used));
  for (int i = 0; i < tableEntries; ++i) {
    Pixel p = i < int(table.size()) ? table[size_t(i)] : Pixel{0, 0, 0};
    b += std::string{char(p.b), char(p.g), char(p.r), 0};
  }
  const int stride = (w + 3) / 4 * 4;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < stride; ++x) b += char(x < w ? (x + y) % int(std::max<size_t>(1, table.size())) : 0);
  return b;
}

TEST_F(BitmapFixture, TablesHeightsAndBlockSizes) {
  // biClrUsed of 3: three entries, the rows right after them
  std::vector<Pixel> three = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  std::string b = Packed8(5, 2, 3, three, 3);
  ZkWA2000::WA *wa = PackedDIBToWA(b.data(), b.size());
  ASSERT_NE(wa, nullptr);
  EXPECT_EQ(wa->GetType(), 4);
  EXPECT_TRUE(WAPixel(wa, 0, 0) == three[0]);
  EXPECT_TRUE(WAPixel(wa, 1, 0) == three[1]);
  EXPECT_TRUE(WAPixel(wa, 0, 1) == three[1]);
  wa->Release();
  // the full grey ramp gives grey; one entry off gives a palette
  std::vector<Pixel> ramp;
  for (int i = 0; i < 256; ++i) ramp.push_back({i, i, i});
  b = Packed8(4, 3, 0, ramp, 256);
  wa = PackedDIBToWA(b.data(), b.size());
  ASSERT_NE(wa, nullptr);
  EXPECT_EQ(wa->GetType(), 8);
  wa->Release();
  ramp[200].g = 7;
  b = Packed8(4, 3, 256, ramp, 256);
  wa = PackedDIBToWA(b.data(), b.size());
  ASSERT_NE(wa, nullptr);
  EXPECT_EQ(wa->GetType(), 4);
  wa->Release();
  // short blocks, bad heights and sizes, unknown depths: nothing
  std::string good = Packed8(4, 3, 3, three, 3);
  struct Bad {
    const char *what;
    std::string bytes;
    int check;
  } bad[] = {
      {"no rows", good.substr(0, good.size() - 1), 36},
      {"no table", good.substr(0, 44), 36},
      {"short header", good.substr(0, 20), 36},
      {"height 0", [&] { std::string s = good; memset(&s[8], 0, 4); return s; }(), 36},
      {"negative height", [&] { std::string s = good; memset(&s[8], 0xFF, 4); return s; }(), 36},
      {"huge width", [&] { std::string s = good; uint32_t v = 0x7FFFFFFF; memcpy(&s[4], &v, 4); return s; }(), 36},
      {"7 bits", [&] { std::string s = good; s[14] = 7; return s; }(), 36},
      {"RLE8", [&] { std::string s = good; s[16] = 1; return s; }(), 36},
      {"header 41", [&] { std::string s = good; s[0] = 41; return s; }(), 36},
  };
  for (const Bad &c : bad) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CheckPackedDIB(c.bytes.data(), c.bytes.size()), c.check);
    EXPECT_EQ(PackedDIBToWA(c.bytes.data(), c.bytes.size()), nullptr);
    EXPECT_EQ(ExpandPackedDIBToWA(c.bytes.data(), c.bytes.size()), nullptr);
  }
  EXPECT_EQ(PackedDIBToWA(nullptr, 100), nullptr);
  // a global block: read within its size
  HGLOBAL g = ClipGlobal(good);
  wa = ExpandDIBHandleToWA(g);
  ASSERT_NE(wa, nullptr);
  EXPECT_EQ(wa->GetType(), 16);
  wa->Release();
  GlobalFree(g);
}

TEST_F(BitmapFixture, FieldMasks) {
  struct Case {
    DWORD mask;
    int shift, bits;
  } cases[] = {{0xF800, 11, 5}, {0x07E0, 5, 6}, {0x001F, 0, 5}, {0, 0, 0}, {0x0F0F, 0, 4}};
  for (const Case &c : cases) {
    EXPECT_EQ(CountMaskShift(c.mask), c.shift) << c.mask;
    EXPECT_EQ(CountMaskBits(c.mask), c.bits) << c.mask;
  }
}

}  // namespace
