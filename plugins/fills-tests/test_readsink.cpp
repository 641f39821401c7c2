// The reader sinks: driven slot by slot, and fed by imgio from files ImageMagick wrote, their
// rows compared with ImageMagick's own raw dumps.
#include <gtest/gtest.h>
#include <imgio.h>
#include <psreadsink.h>
#include <psworkarea.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plugtest.h"

namespace readsink_tests {

using plugsupport::CReadFileWA;
using plugsupport::CReadImageWA;

// The shell answers with a non-zero status when the command is missing, so a machine without it
// skips the file test instead of failing it.
bool HaveMagick() { return std::system("convert -version >/dev/null 2>&1") == 0; }

// A file that cannot be opened gives an empty vector, which the caller's size check then reports.
std::vector<unsigned char> Slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
}

// mkdtemp writes the unique name over the X's, so the template has to be a writable array and not
// a string literal. The folder goes with the object, files included, also when an ASSERT leaves
// the test early.
struct TempFolder {
  std::string dir;
  TempFolder() {
    char t[] = "/tmp/lvfillsXXXXXX";
    dir = mkdtemp(t);
  }
  ~TempFolder() { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string operator/(const char *n) const { return dir + "/" + n; }
};

// Both sinks behave alike: the tests run over each.
template <class Sink>
class ReadSink : public ::testing::Test {};
using SinkTypes = ::testing::Types<CReadFileWA, CReadImageWA>;
TYPED_TEST_SUITE(ReadSink, SinkTypes);

// The expected strides are rounded up to multiples of four: 33 one-bit pixels fill 5 bytes and
// take 8, three pixels of three bytes fill 9 and take 12.
TYPED_TEST(ReadSink, RowsLandAtTheirIndexesWithTheWorkAreaStride) {
  struct Case { int type, w, rowBytes; };
  for (Case c : {Case{1, 33, 8}, Case{16, 3, 12}, Case{2, 9, 8}, Case{32, 3, 8}, Case{64, 2, 12}}) {
    SCOPED_TRACE(c.type);
    const int h = 4;
    EXPECT_EQ(plugsupport::ReadSinkRowBytes(c.type, c.w), c.rowBytes);
    TypeParam sink;
    EXPECT_EQ(sink.SetSize(0, 0, c.w, h), 0);
    EXPECT_EQ(sink.SetType(0, 0, c.type), 0);
    // a sink's stride is the work area's: the delivered rows carry exactly that many bytes
    std::vector<std::vector<BYTE>> rows(h, std::vector<BYTE>(size_t(c.rowBytes)));
    for (int y = h - 1; y >= 0; --y) {  // bottom-up
      // The value depends on row and byte, so a misplaced row shows: the four rows start with 1,
      // 38, 75 and 112.
      for (int i = 0; i < c.rowBytes; ++i) rows[y][i] = BYTE(y * 37 + i * 11 + 1);
      ASSERT_EQ(sink.PutRow(0, 0, y, rows[y].data()), 0);
    }
    ZkWA2000::WA *wa = sink.Image();
    ASSERT_NE(wa, nullptr);
    EXPECT_EQ(wa->GetBPLine(), c.rowBytes);
    auto a = wa->GetReadAccess();
    for (int y = 0; y < h; ++y) EXPECT_EQ(memcmp(a->GetReadRow(y), rows[y].data(), size_t(c.rowBytes)), 0) << y;
  }
}

TYPED_TEST(ReadSink, RefusesWhatItCannotMakeOrPlace) {
  BYTE row[64] = {};
  {
    TypeParam sink;  // no size: the image cannot be made, the next row tries again
    sink.SetType(0, 0, 8);
    EXPECT_EQ(sink.PutRow(0, 0, 0, row), 1);
    EXPECT_EQ(sink.Image(), nullptr);
    sink.SetSize(0, 0, 5, 2);
    EXPECT_EQ(sink.PutRow(0, 0, 0, row), 0);
    EXPECT_NE(sink.Image(), nullptr);
  }
  {
    TypeParam sink;
    sink.SetSize(0, 0, 5, 2);
    sink.SetType(0, 0, 8);
    // One below the first row, one past the last (the height is 2), and an index so large that
    // multiplying it by the stride would overflow an int.
    for (int y : {-1, 2, 1 << 30}) EXPECT_EQ(sink.PutRow(0, 0, y, row), 1) << y;
    // The refused rows must leave the sink usable: the last valid row is still taken.
    EXPECT_EQ(sink.PutRow(0, 0, 1, row), 0);
  }
  {
    TypeParam sink;  // the work area's size limit is refused with 1, never thrown
    sink.SetSize(0, 0, 1 << 30, 1 << 30);
    sink.SetType(0, 0, 16);
    EXPECT_EQ(sink.PutRow(0, 0, 0, row), 1);
    EXPECT_EQ(sink.Image(), nullptr);
  }
  { TypeParam sink; }  // nothing delivered: nothing but itself to free
}

TYPED_TEST(ReadSink, KeepsTheFirst256PaletteEntriesAndTheImageOutlivesTheSink) {
  std::vector<PALETTEENTRY> pal(300);
  // Entry 256 wraps in red and green but has blue 128 where entry 0 has 0, so entries past 255
  // that overwrote the first ones would be noticed.
  for (int i = 0; i < 300; ++i) pal[i] = PALETTEENTRY{BYTE(i), BYTE(255 - (i & 255)), BYTE(i / 2), 0};
  ZkWA2000::WA *taken = nullptr;
  {
    TypeParam sink;
    sink.SetSize(0, 0, 2, 1);
    sink.SetType(0, 0, 4);
    EXPECT_EQ(sink.SetPalette(0, 0, pal.data(), 300), 0);
    sink.SetResolution(0, 0, 72, 72);
    // Two one-byte pixels and two bytes of padding; pixel 1 holds index 255, the last entry that
    // is kept.
    BYTE row[4] = {0, 255, 0, 0};
    ASSERT_EQ(sink.PutRow(0, 0, 0, row), 0);
    taken = sink.Image();
    // The test takes a reference of its own, since the sink is destroyed at the closing brace. The
    // Release at the end of the test pairs with it.
    taken->AddRef();
  }
  PALETTEENTRY got[256];
  taken->GetPaletteEntries(0, 256, got);
  EXPECT_EQ(memcmp(got, pal.data(), sizeof got), 0);
  WAPIX *px = plugsupport::NewWAPIX(taken, 0);
  unsigned short a = 0, b = 0, c = 0;
  // For this palette type the first value is the index stored in the row, not a colour.
  EXPECT_EQ(plugsupport::GetWAPIXPixel(1, 0, &a, &b, &c, px), 1);
  EXPECT_EQ(a, 255);
  // a read-only accessor and a null one write nothing
  EXPECT_EQ(plugsupport::SetWAPIXPixel(1, 0, 3, 0, 0, px), 0);
  EXPECT_EQ(plugsupport::SetWAPIXPixel(1, 0, 3, 0, 0, nullptr), 0);
  EXPECT_EQ(plugsupport::GetWAPIXPixel(1, 0, &a, &b, &c, nullptr), 0);
  // The accessor was made on the image, so it goes before the last reference is released.
  plugsupport::DeleteWAPIX(px);
  taken->Release();
}

// Files of several kinds through imgio: every row equals ImageMagick's raw dump of the
// picture, work-area row y holding the picture's row 6 - y (row 0 is the bottom row).
TEST(ReadSinkFiles, RowsEqualImageMagicksDumps) {
  if (!HaveMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  TempFolder t;
  struct Case { const char *name, *make; int type; bool grey; };
  // The swirl makes the picture vary along both axes, so mirrored or shifted rows cannot match by
  // chance. The width of 33 is no multiple of 4 or 8, which brings row padding into play.
  const char *src = "convert -size 33x7 gradient:red-blue -swirl 90 -depth 8 ";
  // A type of 0 leaves the work area's type unchecked; only the colours are compared then.
  const Case cases[] = {
      {"rgb.bmp", "BMP3:", 16, false},
      {"rgb.tif", "-compress none TIFF:", 16, false},
      {"rgb.png", "PNG24:", 16, false},
      {"grey.png", "-colorspace gray PNG8:", 0, true},
      {"bw.bmp", "-monochrome -type bilevel BMP3:", 1, false},
      {"pal16.bmp", "-colors 16 -type palette -define bmp:format=bmp3 BMP3:", 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = t / c.name;
    ASSERT_EQ(std::system((src + std::string(c.make) + path).c_str()), 0);
    // The reference is dumped from the written file, not from the gradient, so colours lost in
    // reducing it to 16 or to two are not counted as errors.
    ASSERT_EQ(std::system(("convert " + path + " -depth 8 rgb:" + path + ".rgb").c_str()), 0);
    std::vector<unsigned char> want = Slurp(path + ".rgb");
    // 693 bytes: the raw dump has no row padding, which the offset computed below relies on.
    ASSERT_EQ(want.size(), size_t(33 * 7 * 3));
    CReadFileWA sink;
    char buf[MAX_PATH];
    snprintf(buf, sizeof buf, "%s", path.c_str());
    ASSERT_NE(ImExp_ReadFile(&sink, nullptr, buf, 0xFFFF, nullptr, nullptr, 1), 0);
    ZkWA2000::WA *wa = sink.Image();
    ASSERT_NE(wa, nullptr);
    if (c.type) {
      EXPECT_EQ(wa->GetType(), c.type);
    }
    if (wa->GetType() == 1) {
      EXPECT_EQ(wa->GetBPLine(), 8);
    }
    ASSERT_EQ(wa->GetW(), 33);
    ASSERT_EQ(wa->GetH(), 7);
    WAPIX *px = plugsupport::NewWAPIX(wa, 0);
    PALETTEENTRY pal[256] = {};
    wa->GetPaletteEntries(0, WORD(wa->GetPaletteSize() ? wa->GetPaletteSize() : 0), pal);
    int bad = 0;
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 33; ++x) {
        unsigned short v[3];
        ASSERT_EQ(plugsupport::GetWAPIXPixel(x, y, &v[0], &v[1], &v[2], px), 1);
        int rgb[3];
        // Types 1, 2 and 4 deliver a palette index in the first value, type 8 a grey level that
        // stands for all three colours, the others the three channels themselves.
        switch (wa->GetType()) {
          case 1: case 2: case 4:
            rgb[0] = pal[v[0]].peRed, rgb[1] = pal[v[0]].peGreen, rgb[2] = pal[v[0]].peBlue;
            break;
          case 8: rgb[0] = rgb[1] = rgb[2] = v[0]; break;
          default: rgb[0] = v[0], rgb[1] = v[1], rgb[2] = v[2];
        }
        // Pixel (2, 0) is compared with the dump's row 6: (6 * 33 + 2) * 3 = byte 600.
        const unsigned char *e = &want[(size_t(6 - y) * 33 + x) * 3];
        // Mismatches are counted, so a wrong picture gives one failure with its extent instead of
        // up to 231.
        if (rgb[0] != e[0] || rgb[1] != e[1] || rgb[2] != e[2]) ++bad;
      }
    EXPECT_EQ(bad, 0);
    plugsupport::DeleteWAPIX(px);
  }
}

}  // namespace readsink_tests
