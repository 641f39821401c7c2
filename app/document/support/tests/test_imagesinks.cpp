// The reading sink and the writing sources of the import library.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imagesinks.h"

using ZkWA2000::WA;

namespace {

// Tests the reading sink and the writing sources by calling their methods directly, with no
// picture file involved. The reading tests announce a size and type, put rows, and then inspect
// the resulting work area. The writing tests wrap work areas from CreateWA and ask for their rows,
// palettes and properties. Status results are 0 for accepted and 1 for refused, whereas HasAlpha
// answers 1 for yes and 0 for no.
struct WARef {
  WA *p;
  explicit WARef(WA *wa) : p(wa) {}
  // A failed ASSERT returns from the test early; the destructor still releases the work area then.
  // Copying a holder would release it twice.
  ~WARef() {
    if (p) p->Release();
  }
  WA *operator->() const { return p; }
};

// Copies the bytes out, so the result stays valid after the accessor is gone. The row must hold at
// least n bytes.
std::vector<BYTE> ReadRow(WA *wa, int y, size_t n) {
  auto acc = wa->GetReadAccess();
  const BYTE *r = acc->GetReadRow(y);
  return std::vector<BYTE>(r, r + n);
}

}  // namespace

TEST(ReadSink, RowBytesByType) {
  // The expected sizes are the packed pixels rounded up to 4 bytes: 33 pixels of type 1 need 5
  // bytes and take 8, while 3 pixels of type 64 need 18 and take 20.
  struct Case {
    int type, width, bytes;
  } cases[] = {{1, 33, 8}, {16, 5, 16}, {2, 3, 4}, {4, 5, 8}, {8, 4, 4}, {32, 3, 8}, {64, 1, 8}, {64, 3, 20}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " width " << c.width);
    CReadFileWA sink;
    ASSERT_EQ(sink.SetSize(0, 0, c.width, 2), 0);
    ASSERT_EQ(sink.SetType(0, 0, c.type), 0);
    std::vector<BYTE> row(size_t(c.bytes), 0xA5);
    // The row has to come before the checks, because the work area does not exist until a row has
    // been put.
    ASSERT_EQ(sink.PutRow(0, 0, 1, row.data()), 0);
    EXPECT_EQ(sink.RowBytes(), c.bytes);
    ASSERT_TRUE(sink.Image());
    EXPECT_EQ(sink.Image()->GetBPLine(), c.bytes);
    EXPECT_EQ(ReadRow(sink.Image(), 1, size_t(c.bytes)), row);
  }
}

TEST(ReadSink, NoRowNoImage) {
  CReadFileWA sink;
  EXPECT_EQ(sink.SetSize(0, 0, 10, 10), 0);
  EXPECT_EQ(sink.SetType(0, 0, 16), 0);
  EXPECT_EQ(sink.SetResolution(0, 0, 300, 150), 0);
  EXPECT_EQ(sink.Image(), nullptr);
  EXPECT_EQ(sink.Transparency(), nullptr);
  // an unknown type or no size makes no work area
  CReadFileWA bad;
  BYTE row[64] = {};
  EXPECT_EQ(bad.PutRow(0, 0, 0, row), 1);
  EXPECT_EQ(bad.SetSize(0, 0, 4, 4), 0);
  // SetType accepts the unknown type; the refusal shows only when a row is put.
  EXPECT_EQ(bad.SetType(0, 0, 3), 0);
  EXPECT_EQ(bad.PutRow(0, 0, 0, row), 1);
  EXPECT_EQ(bad.Image(), nullptr);
}

// A converter steered by a hostile file: after the first row the geometry is fixed, rows
// outside the image are refused, and valid rows still land where they belong.
TEST(ReadSink, RefusesWhatWouldWriteOutside) {
  CReadFileWA sink;
  PALETTEENTRY pal[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  ASSERT_EQ(sink.SetSize(0, 0, 3, 4), 0);
  ASSERT_EQ(sink.SetType(0, 0, 4), 0);
  ASSERT_EQ(sink.SetPalette(0, 0, pal, 2), 0);
  // Three one-byte pixels and one byte of padding make up a full row.
  BYTE row[4] = {1, 2, 3, 0};
  ASSERT_EQ(sink.PutRow(0, 0, 0, row), 0);
  std::vector<BYTE> wide(4096, 7);
  PALETTEENTRY other[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
  struct Call {
    const char *what;
    int result;
  } calls[] = {
      {"row -1", sink.PutRow(0, 0, -1, row)},
      {"row 4", sink.PutRow(0, 0, 4, row)},
      {"alpha row 4", sink.PutAlphaRow(0, 0, 4, row)},
      {"alpha row -5", sink.PutAlphaRow(0, 0, -5, row)},
      {"wider", sink.SetSize(0, 0, 4000, 4)},
      {"taller", sink.SetSize(0, 0, 3, 5)},
      {"type", sink.SetType(0, 0, 64)},
      {"palette", sink.SetPalette(0, 0, other, 2)},
      {"null row", sink.PutRow(0, 0, 1, nullptr)},
  };
  // The calls already ran, in the order listed, while the array was being initialised; this loop
  // only compares their results.
  for (const Call &c : calls) EXPECT_EQ(c.result, 1) << c.what;
  // the same values again are harmless
  EXPECT_EQ(sink.SetSize(0, 0, 3, 4), 0);
  EXPECT_EQ(sink.SetType(0, 0, 4), 0);
  EXPECT_EQ(sink.SetPalette(0, 0, pal, 2), 0);
  // Row 3 is the last valid one of the four. The oversized buffer has no effect on the width,
  // which is still 3 below.
  EXPECT_EQ(sink.PutRow(0, 0, 3, wide.data()), 0);
  ASSERT_TRUE(sink.Image());
  EXPECT_EQ(sink.Image()->GetW(), 3);
  EXPECT_EQ(sink.Image()->GetH(), 4);
  EXPECT_EQ(sink.Image()->GetType(), 4);
  // Row 0 keeps its first contents, so none of the refused calls disturbed it.
  EXPECT_EQ(ReadRow(sink.Image(), 0, 3), std::vector<BYTE>({1, 2, 3}));
  PALETTEENTRY got[2];
  sink.Image()->GetPaletteEntries(0, 2, got);
  EXPECT_EQ(memcmp(got, pal, sizeof pal), 0);
}

// The transparency is 8 bits a pixel; for the 16-bit types its high byte.
TEST(ReadSink, TransparencyRows) {
  for (int type : {32, 64, 8, 16}) {
    SCOPED_TRACE(type);
    const bool wide = type == 32 || type == 64;
    CReadFileWA sink;
    ASSERT_EQ(sink.SetSize(0, 0, 5, 1), 0);
    ASSERT_EQ(sink.SetType(0, 0, type), 0);
    // For types 32 and 64 these are five little-endian words, whose high bytes are the
    // odd-numbered ones: 0x34, 0x12 is 0x1234 and gives 0x12. The other types take the first five
    // bytes unchanged.
    BYTE in[10] = {0x01, 0x00, 0xFF, 0x80, 0x00, 0xFF, 0x34, 0x12, 0x99, 0x07};
    // No PutRow comes first: a transparency row alone is enough to create the transparency.
    ASSERT_EQ(sink.PutAlphaRow(0, 0, 0, in), 0);
    ASSERT_TRUE(sink.Transparency());
    EXPECT_EQ(sink.Transparency()->GetType(), 8);
    std::vector<BYTE> want = wide ? std::vector<BYTE>{0x00, 0x80, 0xFF, 0x12, 0x07}
                                  : std::vector<BYTE>{0x01, 0x00, 0xFF, 0x80, 0x00};
    EXPECT_EQ(ReadRow(sink.Transparency(), 0, 5), want);
    // a transparency fixes the size too
    EXPECT_EQ(sink.SetSize(0, 0, 6, 1), 1);
    // Taking the transparency passes ownership to the caller, so the holder releases it and the
    // sink reports null afterwards.
    WARef taken(sink.TakeTransparency());
    EXPECT_EQ(sink.Transparency(), nullptr);
    EXPECT_EQ(taken->GetW(), 5);
  }
}

// 16-bit grey and 48-bit colour written with a transparency 0..255: the library gets
// 0, 257, ..., 65535 (opaque is 65535, not 65280).
TEST(WriteSource, SixteenBitTransparency) {
  for (int type : {32, 64}) {
    SCOPED_TRACE(type);
    WARef img(CreateWA(type, 256, 2, nullptr));
    WARef alpha(CreateWA(8, 256, 2, nullptr));
    ASSERT_TRUE(img.p && alpha.p);
    {
      auto acc = alpha->GetAccess();
      BYTE *r = acc->GetWriteRow(1);
      for (int x = 0; x < 256; ++x) r[x] = BYTE(x);
    }
    CWriteFileWA src(img.p, alpha.p);
    EXPECT_EQ(src.HasAlpha(0, 0), 1);
    // The fill value 1 is not a multiple of 257, so an entry left unwritten would fail the
    // comparison.
    std::vector<uint16_t> out(256, 1);
    ASSERT_EQ(src.GetAlphaRow(0, 0, 1, out.data()), 0);
    // Multiplying by 257 repeats the byte in both halves of the word: 128 becomes 0x8080, or
    // 32896.
    for (int x = 0; x < 256; ++x) ASSERT_EQ(out[size_t(x)], x * 257) << x;
    // With a height of 2 only rows 0 and 1 exist, so row 2 and row -1 are both refused.
    EXPECT_EQ(src.GetAlphaRow(0, 0, 2, out.data()), 1);
    EXPECT_EQ(src.GetRow(0, 0, -1, out.data()), 1);
    int got = 0, w = 0, h = 0;
    EXPECT_EQ(src.GetType(0, 0, &got), 0);
    EXPECT_EQ(src.GetSize(0, 0, &w, &h), 0);
    // Packs three values into one comparison; type 32 at 256 by 2 gives 322562.
    EXPECT_EQ(got * 10000 + w * 10 + h, type * 10000 + 2560 + 2);
  }
}

TEST(WriteSource, EmptySourcesFail) {
  CWriteFileWA none(nullptr, nullptr);
  CWriteWA unattached;
  int v = 0;
  BYTE buf[16];
  PALETTEENTRY pal[256];
  // One source was built on null work areas and the other never attached; through the base class
  // both must refuse alike.
  for (CAbstractWriteWA *s : {static_cast<CAbstractWriteWA *>(&none), static_cast<CAbstractWriteWA *>(&unattached)}) {
    EXPECT_EQ(s->GetImageCount(&v), 1);
    EXPECT_EQ(s->SelectImage(0, &v), 1);
    EXPECT_EQ(s->GetSize(0, 0, &v, &v), 1);
    EXPECT_EQ(s->GetType(0, 0, &v), 1);
    EXPECT_EQ(s->GetPalette(0, 0, pal), 1);
    EXPECT_EQ(s->GetResolution(0, 0, &v, nullptr), 1);
    EXPECT_EQ(s->GetRow(0, 0, 0, buf), 1);
    EXPECT_EQ(s->GetAlphaRow(0, 0, 0, buf), 1);
    EXPECT_EQ(s->HasAlpha(0, 0), 0);
  }
  EXPECT_EQ(unattached.Attach(nullptr), 1);
}

// The attached source's palette: the work area's for 1, 2, 4; a grey ramp for 8 (and 32,
// which hands out none).
TEST(WriteSource, AttachedPalettes) {
  PALETTEENTRY pal16[16];
  // Different factors for red, green and blue make a swapped channel show up.
  for (int i = 0; i < 16; ++i) pal16[i] = {BYTE(i * 3), BYTE(i * 5), BYTE(i * 7), 0};
  WARef four(CreateWA(2, 3, 3, pal16));
  WARef grey(CreateWA(8, 3, 3, nullptr));
  WARef wide(CreateWA(32, 3, 3, nullptr));
  ASSERT_TRUE(four.p && grey.p && wide.p);
  grey->SetXRes(123);
  grey->SetYRes(45);
  PALETTEENTRY got[256];
  CWriteWA s;
  // The same source is attached to three work areas in turn, and its answers must follow the
  // latest one.
  ASSERT_EQ(s.Attach(four.p), 0);
  // The 0xEE fill shows which entries GetPalette leaves untouched.
  memset(got, 0xEE, sizeof got);
  ASSERT_EQ(s.GetPalette(0, 0, got), 0);
  EXPECT_EQ(memcmp(got, pal16, sizeof pal16), 0);
  EXPECT_EQ(got[16].peRed, 0xEE);  // 2^4 entries only
  ASSERT_EQ(s.Attach(grey.p), 0);
  ASSERT_EQ(s.GetPalette(0, 0, got), 0);
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(got[i].peRed == i && got[i].peGreen == i && got[i].peBlue == i && !got[i].peFlags);
  int x = 0, y = 0;
  EXPECT_EQ(s.GetResolution(0, 0, &x, &y), 0);
  // 123 * 1000 + 45 is 123045, so swapped x and y resolutions would fail.
  EXPECT_EQ(x * 1000 + y, 123045);
  ASSERT_EQ(s.Attach(wide.p), 0);
  memset(got, 0xEE, sizeof got);
  ASSERT_EQ(s.GetPalette(0, 0, got), 0);
  // The call reports success although it writes nothing, so a caller cannot take 0 to mean that
  // the palette was filled.
  EXPECT_EQ(got[0].peRed, 0xEE);
}
