// TWAIN memory transfers: the pixel converters of each layout, the palette types, and strips
// stored into the 24-bit work area (clipped, offset, refused when the row or buffer is short).
#include "shelltest.h"
#include "twainstrip.h"

namespace {

twain::ImageInfo TwInfo(int type, int w, int h, std::vector<int> bps, int bpp, int planar = 0) {
  twain::ImageInfo i;
  i.pixelType = type;
  i.width = w;
  i.length = h;
  i.samplesPerPixel = int(bps.size());
  for (size_t k = 0; k < bps.size(); ++k) i.bitsPerSample[k] = bps[k];
  i.bitsPerPixel = bpp;
  i.planar = planar;
  return i;
}

// the work-area pixel at image (x, y from the top) as R, G, B
std::vector<int> TwAt(ZkWA2000::WA *wa, int x, int y) {
  WAPIX px(wa, 0);
  const BYTE *r = px.GetAccessToRow(wa->GetH() - 1 - y);
  return {r[3 * x + 2], r[3 * x + 1], r[3 * x]};
}

}  // namespace

TEST(TwainStrip, Converters) {
  PALETTEENTRY pal[256] = {};
  for (int n = 0; n < 256; ++n) pal[n] = PALETTEENTRY{BYTE(n), BYTE(2 * n), BYTE(255 - n), 0};
  struct Case {
    twain::ImageInfo info;
    std::vector<BYTE> row;
    uint32_t x, columns;
    std::vector<int> rgb;
  } cases[] = {
      {TwInfo(twain::kBW, 8, 1, {1}, 1), {0x40}, 1, 8, {128, 128, 128}},   // a set bit: 128
      {TwInfo(twain::kBW, 8, 1, {1}, 1), {0x40}, 2, 8, {0, 0, 0}},
      {TwInfo(twain::kGray, 4, 1, {8}, 8), {9, 99, 199}, 2, 3, {199, 199, 199}},
      {TwInfo(twain::kGray, 4, 1, {4}, 4), {0x3C}, 1, 2, {0xC0, 0xC0, 0xC0}},
      {TwInfo(twain::kRGB, 2, 1, {8, 8, 8}, 24), {1, 2, 3, 4, 5, 6}, 1, 2, {4, 5, 6}},
      {TwInfo(twain::kRGB, 2, 1, {4, 4, 4}, 12), {0x12, 0x34, 0x56}, 1, 2, {0x40, 0x50, 0x60}},
      // planar 8-bit: planes of (C + 3) / 4 * 4 bytes
      {TwInfo(twain::kRGB, 3, 1, {8, 8, 8}, 24, 1), {1, 2, 3, 0, 11, 12, 13, 0, 21, 22, 23}, 2, 3, {3, 13, 23}},
      // planar 1-bit: each plane a 32-bit aligned run
      {TwInfo(twain::kRGB, 3, 1, {1, 1, 1}, 3, 1), {0x20, 0, 0, 0, 0x00, 0, 0, 0, 0x20}, 2, 3, {128, 0, 128}},
      {TwInfo(twain::kPalette, 2, 1, {8}, 8), {7, 200}, 1, 2, {200, 144, 55}},
      {TwInfo(twain::kPalette, 2, 1, {4}, 4), {0x5A}, 1, 2, {10, 20, 245}},  // the index unshifted
      // YUV: R = min(Y + s2, 255), G = max(Y - ((521 s3 + 191 s2 + 512) >> 10), 0), B = min(Y + s3, 255)
      {TwInfo(twain::kYUV, 1, 1, {8, 8, 8}, 24), {100, 50, 30}, 0, 1, {150, 100 - ((521 * 30 + 191 * 50 + 512) >> 10), 130}},
      {TwInfo(twain::kYUV, 1, 1, {8, 8, 8}, 24), {240, 100, 200}, 0, 1, {255, 240 - ((521 * 200 + 191 * 100 + 512) >> 10), 255}},
      {TwInfo(twain::kYUV, 1, 1, {8, 8, 8}, 24), {10, 200, 200}, 0, 1, {210, 0, 210}},
  };
  for (const Case &c : cases) {
    BYTE rgb[3];
    twain::ConvertPixel(c.info, c.row.data(), c.x, c.columns, pal, rgb);
    EXPECT_EQ((std::vector<int>{rgb[0], rgb[1], rgb[2]}), c.rgb) << "type " << c.info.pixelType << " x " << c.x;
    EXPECT_LE(twain::RowBytesNeeded(c.info, c.columns), c.row.size()) << "type " << c.info.pixelType;
  }
  EXPECT_TRUE(twain::NeedsNative(TwInfo(twain::kGray, 1, 1, {16}, 16)));
  EXPECT_FALSE(twain::NeedsNative(TwInfo(twain::kRGB, 1, 1, {8, 8, 8}, 24)));
}

TEST(TwainStrip, PaletteTypes) {
  const BYTE colors[2][3] = {{10, 20, 30}, {200, 100, 0}};
  PALETTEENTRY out[256];
  ASSERT_TRUE(twain::TakePalette(2, colors, 2, out));  // CMY: inverted
  EXPECT_EQ(out[0].peRed, 245);
  EXPECT_EQ(out[1].peBlue, 255);
  ASSERT_TRUE(twain::TakePalette(0, colors, 2, out));
  EXPECT_EQ(out[1].peRed, 200);
  EXPECT_FALSE(twain::TakePalette(3, colors, 2, out));  // reported as an incompatible source
  EXPECT_EQ(twain::ErrorStringForCondition(4), 11u);
  EXPECT_EQ(twain::ErrorStringForCondition(5), 0u);
  EXPECT_EQ(twain::ErrorStringForCondition(7), 20u);
}

TEST(TwainStrip, StripsStored) {
  const twain::ImageInfo info = TwInfo(twain::kRGB, 4, 3, {8, 8, 8}, 24);
  ZkWA2000::WA *wa = NewWA(16, 4, 3, nullptr);
  // two columns at XOffset 2, rows 1 .. 4 (the image has 3: the strip is clipped)
  std::vector<BYTE> buf;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x) buf.insert(buf.end(), {BYTE(10 * y + x), BYTE(100 + y), BYTE(200 + x)});
  twain::Strip s;
  s.bytesPerRow = 6;
  s.columns = 2;
  s.rows = 3;
  s.xOffset = 2;
  s.yOffset = 1;
  s.bytesWritten = 18;
  s.data = buf.data();
  s.length = uint32_t(buf.size());
  EXPECT_EQ(twain::StoreStrip(wa, info, s, nullptr), nullptr);
  EXPECT_EQ(TwAt(wa, 2, 1), (std::vector<int>{0, 100, 200}));   // strip column 0 at image column 2
  EXPECT_EQ(TwAt(wa, 3, 2), (std::vector<int>{11, 101, 201}));
  EXPECT_EQ(TwAt(wa, 1, 1), (std::vector<int>{0, 0, 0}));        // left of the strip: untouched
  EXPECT_EQ(TwAt(wa, 2, 0), (std::vector<int>{0, 0, 0}));

  struct Bad {
    uint32_t bytesPerRow, length;
    int compression;
    const char *text;
  } bads[] = {{5, 18, 0, twain::kIncompatible},   // a row shorter than two pixels
              {0, 18, 0, twain::kIncompatible},   // no row at all
              {6, 17, 0, twain::kIncompatible},   // a buffer shorter than its rows
              {6, 18, 1, twain::kCompressed}};
  for (const Bad &b : bads) {
    twain::Strip t = s;
    t.bytesPerRow = b.bytesPerRow;
    t.length = b.length;
    t.compression = b.compression;
    const char *r = twain::StoreStrip(wa, info, t, nullptr);
    EXPECT_STREQ(r ? r : "", b.text) << b.bytesPerRow << " " << b.length;
  }
  // a 1-bit black-and-white strip: 0 and 128
  ZkWA2000::WA *bw = NewWA(16, 9, 1, nullptr);
  const BYTE bits[2] = {0x80, 0x80};
  twain::Strip b;
  b.bytesPerRow = 2;
  b.columns = 9;
  b.rows = 1;
  b.bytesWritten = 2;
  b.data = bits;
  b.length = 2;
  EXPECT_EQ(twain::StoreStrip(bw, TwInfo(twain::kBW, 9, 1, {1}, 1), b, nullptr), nullptr);
  EXPECT_EQ(TwAt(bw, 0, 0), (std::vector<int>{128, 128, 128}));
  EXPECT_EQ(TwAt(bw, 1, 0), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(TwAt(bw, 8, 0), (std::vector<int>{128, 128, 128}));
  bw->Release();
  wa->Release();
}
