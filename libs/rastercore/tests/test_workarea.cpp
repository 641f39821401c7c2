// The work-area model: geometry, pixels of every type, palettes, resolution, sharing and
// bands.
#include <climits>
#include <cstring>
#include <vector>

#include <wagrow.h>

#include "wa_fixture.h"

using namespace ZkWA2000;
using namespace wa_test;

namespace {

// One row of the geometry table: the first three fields go to the constructor, the rest are what
// the work area must report. The strides are the pixel bits rounded up to whole 4-byte units: 17
// one-bit pixels need 3 bytes and get 4, 7 pixels of 48 bits need 42 and get 44. The rows per
// strip fit 32752 / stride rounded down, then raised to at least 8 and cut to the height, so
// stride 64 gives 511 rows.
struct Geometry {
  int type, width, height;
  int typeReported, bpp, stride, rowsPerStrip, paletteSize, strips;
};

class WAGeometry : public ::testing::TestWithParam<Geometry> {};

TEST_P(WAGeometry, LayoutOfStripsAndRows) {
  const Geometry &g = GetParam();
  WAHandle wa = MakeWA(g.type, g.width, g.height);
  EXPECT_EQ(wa->GetType(), g.typeReported);
  EXPECT_EQ(wa->GetW(), g.width);
  EXPECT_EQ(wa->GetH(), g.height);
  EXPECT_EQ(wa->GetBPP(), g.bpp);
  EXPECT_EQ(wa->GetBPLine(), g.stride);
  EXPECT_EQ(wa->GetBandSize(), g.rowsPerStrip);
  EXPECT_EQ(wa->GetPaletteSize(), g.paletteSize);
  PageStoreProbe::StripState s;
  // Asking for the last expected strip and the one after it pins the strip count exactly; the
  // state itself is not looked at.
  EXPECT_TRUE(PageStoreProbe::GetStripState(wa.get(), g.strips - 1, &s));
  EXPECT_FALSE(PageStoreProbe::GetStripState(wa.get(), g.strips, &s));

  WAINFO info = wa->GetInfo();
  EXPECT_EQ(info.type, g.typeReported);
  EXPECT_EQ(info.planes, 1);
  EXPECT_EQ(info.bitsPerPixel, g.bpp);
  EXPECT_EQ(info.bytesPerLine, g.stride);
  EXPECT_EQ(wa->GetInfo(nullptr), 1);

  // every row is reachable, the last strip may be short, rows lie at the stride
  auto access = wa->GetAccess();
  // Marks the first and last byte of each row, so the read loop below notices rows that overlap or
  // a stride that runs into other data. The marks are row numbers cut to a byte and repeat after
  // 256 rows.
  for (int y = 0; y < g.height; ++y) {
    BYTE *row = access->GetWriteRow(y);
    ASSERT_NE(row, nullptr);
    row[0] = static_cast<BYTE>(y);
    row[g.stride - 1] = static_cast<BYTE>(y + 1);
    // Addresses can only be compared within a strip: the first row of a strip lies in another
    // page, at no fixed distance from the row before it.
    if (y % g.rowsPerStrip != 0) {
      EXPECT_EQ(row - access->GetWriteRow(y - 1), g.stride);
    }
  }
  for (int y = 0; y < g.height; ++y) {
    const BYTE *row = access->GetReadRow(y);
    EXPECT_EQ(row[0], static_cast<BYTE>(y));
    EXPECT_EQ(row[g.stride - 1], static_cast<BYTE>(y + 1));
  }
  // Row access reports a bad row with a null pointer, unlike SetPixel and GetPixel, which return 1
  // for a bad point as well.
  EXPECT_EQ(access->GetReadRow(-1), nullptr);
  EXPECT_EQ(access->GetReadRow(g.height), nullptr);
  EXPECT_EQ(access->GetWriteRow(g.height), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WAGeometry,
    ::testing::Values(Geometry{1, 17, 3, 1, 1, 4, 3, 2, 1},           // rows per strip lowered to the height
                      Geometry{16, 10923, 20, 16, 24, 32772, 8, 0, 3},  // raised to 8
                      Geometry{8, 64, 1024, 8, 8, 64, 511, 256, 3},     // strips of 511, 511 and 2 rows
                      Geometry{2, 5, 1, 2, 4, 4, 1, 16, 1},
                      Geometry{4, 33, 2000, 4, 8, 36, 909, 256, 3},
                      Geometry{32, 3, 100, 32, 16, 8, 100, 0, 1},
                      Geometry{64, 7, 2000, 64, 48, 44, 744, 0, 3},
                      Geometry{3, 2, 2, 16, 24, 8, 2, 0, 1}));  // an unknown code is 24-bit colour

// The last two sizes are positive, but their rows are too long for an int stride: INT_MAX / 2
// pixels of 3 bytes make about 3.2 billion bytes.
TEST(WAConstruction, BadSizesThrow) {
  const int sizes[][3] = {{8, 0, 5}, {8, 5, 0}, {16, -1, 5}, {1, 5, -7}, {64, INT_MAX, 1}, {16, INT_MAX / 2, 1}};
  for (const auto &s : sizes) EXPECT_THROW(WA(s[0], s[1], s[2], nullptr, false), BadParams) << s[1] << "x" << s[2];
}

// Row numbers next to INT_MAX leave no room for arithmetic that adds to a row before dividing or
// comparing. The test can afford this height because pages get memory only when first touched,
// here just those of the strips it visits.
TEST(WAConstruction, TallestWorkAreaReachesItsLastRow) {
  WAHandle wa = MakeWA(1, 1, INT_MAX);  // 8188 rows a strip, 262,270 strips, no memory yet
  auto access = wa->GetAccess();
  EXPECT_EQ(access->SetPixel(0, INT_MAX - 1, 1, 0, 0), 1);
  WORD v = 0;
  access->GetPixel(0, INT_MAX - 1, &v, nullptr, nullptr);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(access->GetReadRow(INT_MAX), nullptr);
  // One strip height back from the end is the strip before the last, so the access object has to
  // move to another strip to answer.
  EXPECT_NE(access->GetReadRow(INT_MAX - 8188), nullptr);
}

// One pixel write and its expected result, both as raw row bytes and as read back. The two can
// differ from the input, since values wider than the pixel are cut: 0x1AB in an 8-bit pixel comes
// back as 0xAB.
struct PixelCase {
  int type, x;
  WORD a, b, c;
  std::vector<BYTE> bytes;  // row bytes from offset 0 after the write
  WORD ra, rb, rc;          // read back; rb and rc 0xEEEE when not written
};

class WAPixels : public ::testing::TestWithParam<PixelCase> {};

TEST_P(WAPixels, SetThenGet) {
  const PixelCase &p = GetParam();
  // Twelve pixels leave room for every x in the table, and writing the middle of three rows lets
  // the check at the end see spills both upwards and downwards.
  WAHandle wa = MakeWA(p.type, 12, 3);
  auto access = wa->GetAccess();
  EXPECT_EQ(access->SetPixel(p.x, 1, p.a, p.b, p.c), 1);
  const BYTE *row = access->GetReadRow(1);
  for (std::size_t i = 0; i < p.bytes.size(); ++i) EXPECT_EQ(row[i], p.bytes[i]) << "byte " << i;
  // The filler shows which channels GetPixel writes: single-channel types must leave b and c at
  // 0xEEEE.
  WORD a = 0xEEEE, b = 0xEEEE, c = 0xEEEE;
  EXPECT_EQ(access->GetPixel(p.x, 1, &a, &b, &c), 1);
  EXPECT_EQ(a, p.ra);
  EXPECT_EQ(b, p.rb);
  EXPECT_EQ(c, p.rc);
  // the other rows stay zero
  for (int y : {0, 2})
    for (int i = 0; i < wa->GetBPLine(); ++i) EXPECT_EQ(access->GetReadRow(y)[i], 0);
}

constexpr WORD kNot = 0xEEEE;
// The bytes fix the storage order. One-bit pixels start at the top bit, so x = 9 is byte 1, mask
// 0x80 >> 1 = 0x40. Of two 4-bit pixels the even x takes the high half. Colour pixels are stored
// c, b, a, so (10, 20, 30) becomes 30, 20, 10, and 16-bit channels put the low byte first.
INSTANTIATE_TEST_SUITE_P(
    Table, WAPixels,
    ::testing::Values(PixelCase{1, 9, 1, 0, 0, {0x00, 0x40}, 1, kNot, kNot},
                      PixelCase{1, 0, 7, 0, 0, {0x80, 0x00}, 1, kNot, kNot},
                      PixelCase{2, 2, 0x1F, 0, 0, {0x00, 0xF0}, 15, kNot, kNot},
                      PixelCase{2, 3, 0x0A, 0, 0, {0x00, 0x0A}, 10, kNot, kNot},
                      PixelCase{4, 3, 0x1AB, 0, 0, {0, 0, 0, 0xAB}, 0xAB, kNot, kNot},
                      PixelCase{8, 1, 200, 0, 0, {0, 200, 0}, 200, kNot, kNot},
                      PixelCase{16, 1, 10, 20, 30, {0, 0, 0, 30, 20, 10}, 10, 20, 30},
                      PixelCase{16, 0, 0x1FF, 0x102, 0x3, {3, 2, 0xFF}, 0xFF, 2, 3},
                      PixelCase{32, 1, 0x1234, 0, 0, {0, 0, 0x34, 0x12}, 0x1234, kNot, kNot},
                      PixelCase{64, 1, 0x1111, 0x2222, 0x3333, {0, 0, 0, 0, 0, 0, 0x33, 0x33, 0x22, 0x22, 0x11, 0x11},
                                0x1111, 0x2222, 0x3333}));

// Both calls return 1 for a point outside, so a caller cannot tell from the result; what counts is
// that the output variables keep 7, 8 and 9 and that no pixel changes.
TEST(WAPixels, OutOfRangeIsANoOp) {
  for (int type : {1, 2, 4, 8, 16, 32, 64}) {
    WAHandle wa = MakeWA(type, 5, 4);
    auto access = wa->GetAccess();
    const int points[][2] = {{-1, 0}, {5, 0}, {0, 4}, {0, -1}, {INT_MIN, INT_MAX}};
    for (const auto &pt : points) {
      WORD a = 7, b = 8, c = 9;
      EXPECT_EQ(access->GetPixel(pt[0], pt[1], &a, &b, &c), 1);
      EXPECT_EQ(a, 7);
      EXPECT_EQ(b, 8);
      EXPECT_EQ(c, 9);
      EXPECT_EQ(access->SetPixel(pt[0], pt[1], 0xFFFF, 0xFFFF, 0xFFFF), 1);
    }
    // A write at x = -1 or x = 5 that slipped into a visible pixel of a neighbouring row would
    // show up here as a value other than 0.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) {
        WORD a = 1, b = 1, c = 1;
        access->GetPixel(x, y, &a, &b, &c);
        EXPECT_EQ(a, 0) << "type " << type;
      }
  }
}

TEST(WAPalette, FixedAndCreatorPalettes) {
  WAHandle bw = MakeWA(1, 4, 4);
  PALETTEENTRY e[2];
  ASSERT_EQ(bw->GetPaletteEntries(0, 2, e), 2);
  EXPECT_EQ(e[0].peRed + e[0].peGreen + e[0].peBlue, 0);
  // The AND of the three channels is 255 only if each one is 255, so this one line proves entry 1
  // white.
  EXPECT_EQ(e[1].peRed & e[1].peGreen & e[1].peBlue, 255);
  PALETTEENTRY red{255, 0, 0, 0};
  // The return value is the number of entries set; 0 means this palette is fixed and the call
  // changed nothing.
  EXPECT_EQ(bw->SetPaletteEntries(0, 1, &red), 0);

  WAHandle grey = MakeWA(8, 4, 4);
  PALETTEENTRY out[10];
  // A range that runs past the end is cut, not refused: of the ten entries from 250 only 250 to
  // 255 exist, which makes 6.
  EXPECT_EQ(grey->GetPaletteEntries(250, 10, out), 6);
  EXPECT_EQ(out[5].peRed, 255);
  EXPECT_EQ(out[0].peGreen, 250);
  EXPECT_EQ(grey->SetPaletteEntries(3, 1, &red), 0);
  grey->GetPaletteEntries(3, 1, out);
  EXPECT_EQ(out[0].peRed, 3);
  EXPECT_EQ(MakeWA(16, 4, 4)->GetPaletteEntries(0, 4, out), 0);

  // planes: red[256], green[256], blue[256]
  std::vector<char> planes(768);
  for (int i = 0; i < 256; ++i) planes[i] = char(i), planes[256 + i] = char(255 - i), planes[512 + i] = char(i / 2);
  // With true as the last argument the palette pointer is read as three planes of 256 bytes, of
  // which a 16-colour work area uses the first 16 each. Entry 15 is therefore red 15, green 255 -
  // 15 = 240, blue 15 / 2 = 7.
  WAHandle sixteen(new WA(2, 4, 4, planes.data(), true));
  EXPECT_EQ(sixteen->GetPaletteSize(), 16);
  ASSERT_EQ(sixteen->GetPaletteEntries(14, 5, out), 2);
  EXPECT_EQ(out[1].peRed, 15);
  EXPECT_EQ(out[1].peGreen, 240);
  EXPECT_EQ(out[1].peBlue, 7);
  // Only entry 15 is left to set, and the count must be cut before the source is read, because red
  // is a single entry and not an array of four.
  EXPECT_EQ(sixteen->SetPaletteEntries(15, 4, &red), 1);
  sixteen->GetPaletteEntries(15, 1, out);
  EXPECT_EQ(out[0].peRed, 255);
  EXPECT_EQ(out[0].peGreen, 0);

  PALETTEENTRY pal[256];
  for (int i = 0; i < 256; ++i) pal[i] = PALETTEENTRY{BYTE(i), 1, 2, 0};
  WAHandle indexed = MakeWA(4, 4, 4, pal);
  indexed->GetPaletteEntries(200, 1, out);
  EXPECT_EQ(out[0].peRed, 200);
  EXPECT_EQ(out[0].peBlue, 2);
}

TEST(WAResolution, PackedAndSeparateForms) {
  WAHandle wa = MakeWA(16, 4, 4);
  EXPECT_EQ(wa->GetDPI(), 300u * 65536 + 300);
  // The packed form holds the vertical resolution in the high word and the horizontal one in the
  // low word, and the call returns the previous pair.
  EXPECT_EQ(wa->SetDPI(DWORD(150 * 65536 + 72)), 300u * 65536 + 300);
  int x = 0, y = 0;
  wa->GetDPI(&x, &y);
  EXPECT_EQ(x, 72);
  EXPECT_EQ(y, 150);
  int ox = 0, oy = 0;
  wa->SetDPI(96, 97, &ox, &oy);
  EXPECT_EQ(ox, 72);
  EXPECT_EQ(oy, 150);
  // The setter hands back the old value, and a negative resolution is stored as it is.
  EXPECT_EQ(wa->SetXRes(-5), 96);
  EXPECT_EQ(wa->GetXRes(), -5);
  wa->GetDPI(nullptr, &y);
  EXPECT_EQ(y, 97);
  // a copy takes the resolution along
  EXPECT_EQ(CopyOf(*wa)->GetYRes(), 97);
}

TEST(WASharing, CopyOnWriteIsolatesBothWays) {
  WAHandle source = MakeWA(8, 64, 1024);  // three strips
  FillRows(*source, 1);
  WAHandle copy = CopyOf(*source);
  // Copying a work area copies no pixels: the strips of both sides point at the same pages until
  // one side is written.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Strip(*source, k).page, Strip(*copy, k).page);

  // reading either side never unshares
  EXPECT_EQ(CountWrong(*copy, 1), 0);
  EXPECT_EQ(CountWrong(*source, 1), 0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Strip(*source, k).page, Strip(*copy, k).page);

  // a write into the copy's middle strip gives it a page of its own there only
  copy->GetAccess()->SetPixel(3, 600, 99, 0, 0);
  EXPECT_NE(Strip(*source, 1).page, Strip(*copy, 1).page);
  EXPECT_EQ(Strip(*source, 0).page, Strip(*copy, 0).page);
  EXPECT_EQ(Strip(*source, 2).page, Strip(*copy, 2).page);
  WORD v = 0;
  // Row 600 lies in strip 1 (rows 511 to 1021), the one just unshared, so the source must still
  // show its own pattern there.
  source->GetReadAccess()->GetPixel(3, 600, &v, nullptr, nullptr);
  EXPECT_EQ(v, Pattern(1, 3, 600));
  copy->GetReadAccess()->GetPixel(3, 600, &v, nullptr, nullptr);
  EXPECT_EQ(v, 99);

  // and the other way round: the source written, the copy keeps the old pixels
  source->GetAccess()->SetPixel(5, 10, 77, 0, 0);
  copy->GetReadAccess()->GetPixel(5, 10, &v, nullptr, nullptr);
  EXPECT_EQ(v, Pattern(1, 5, 10));

  // the copy outlives its source
  source.reset();
  copy->GetReadAccess()->GetPixel(5, 11, &v, nullptr, nullptr);
  EXPECT_EQ(v, Pattern(1, 5, 11));
}

// A taller work area over a source's rows: whole strips on whole strips are shared (the
// source here has strips of 511, 511 and 2 rows), the rest copied, the new rows 0.
TEST(WASharing, ATallerWorkAreaSharesTheStripsItCanAndCopiesTheRest) {
  WAHandle source = MakeWA(8, 64, 1024);
  FillRows(*source, 4);
  source->SetXRes(150);
  // A strip can be shared only if it starts on a strip start of the new work area, so first must
  // be a multiple of 511. With first = 511, source strip 0 covers rows 511 to 1021, which is new
  // strip 1; with first = 100 nothing lines up and both strips are copied.
  const struct {
    int height, first;
    int sharedAt[2];  // the new strips that share source strips 0 and 1 (-1: copied)
  } cases[] = {{2048, 0, {0, 1}}, {2048, 511, {1, 2}}, {1535, 511, {1, 2}}, {2048, 100, {-1, -1}}, {1024, 0, {0, 1}}};
  for (const auto &c : cases) {
    WAHandle tall(NewTallerWA(*source, c.height, c.first));
    ASSERT_EQ(tall->GetH(), c.height);
    EXPECT_EQ(tall->GetW(), 64);
    EXPECT_EQ(tall->GetXRes(), 150);
    for (int k = 0; k < 2; ++k)
      if (c.sharedAt[k] >= 0)
        EXPECT_EQ(Strip(*tall, c.sharedAt[k]).page, Strip(*source, k).page) << c.first << " strip " << k;
      else
        for (int t = 0; t * 511 < c.height; ++t) EXPECT_NE(Strip(*tall, t).page, Strip(*source, k).page) << c.first;
    // the source's rows where they belong, 0 elsewhere
    auto read = tall->GetReadAccess();
    long wrong = 0;
    for (int y = 0; y < c.height; ++y) {
      const BYTE *row = read->GetReadRow(y);
      const bool inside = y >= c.first && y < c.first + 1024;
      for (int x = 0; x < 64; ++x) wrong += row[x] != (inside ? Pattern(4, x, y - c.first) : 0);
    }
    EXPECT_EQ(wrong, 0) << c.first;
    // a write on either side stays there
    tall->GetAccess()->SetPixel(1, c.first + 3, 222, 0, 0);
    WORD v = 0;
    source->GetReadAccess()->GetPixel(1, 3, &v, nullptr, nullptr);
    EXPECT_EQ(v, Pattern(4, 1, 3));
  }
  // a paletted source keeps its colours; rows that do not fit are refused
  const PALETTEENTRY red[16] = {{255, 0, 0, 0}};
  WAHandle paletted = MakeWA(2, 10, 10, red);
  // Rows 20 to 29 fill a height of 30 exactly, the tightest fit allowed; with 29 the last source
  // row would have no place.
  WAHandle grown(NewTallerWA(*paletted, 30, 20));
  PALETTEENTRY got = {};
  grown->GetPaletteEntries(0, 1, &got);
  EXPECT_EQ(got.peRed, 255);
  EXPECT_THROW(NewTallerWA(*paletted, 29, 20), BadParams);
  EXPECT_THROW(NewTallerWA(*paletted, 30, -1), BadParams);
}

// An access object keeps the view it fetched until a row of another strip is asked for. Until then
// it shows the old page, even after a write through a different access object has moved the strip
// to a new one.
TEST(WASharing, ViewOutlivesThePageItShows) {
  WAHandle wa = MakeWA(8, 64, 1024);  // strips of 511 rows
  FillRows(*wa, 30);
  WAHandle copy = CopyOf(*wa);
  auto reader = wa->GetReadAccess();
  const BYTE *row = reader->GetReadRow(5);  // a view of the shared page
  wa->GetAccess()->SetPixel(0, 5, 1, 0, 0);  // the work area's strip gets a page of its own
  copy.reset();                              // no strip uses the old page any more
  EXPECT_EQ(row[3], Pattern(30, 3, 5));      // the view still holds it
  EXPECT_EQ(reader->GetReadRow(6), row + 64);
  EXPECT_EQ(reader->GetReadRow(700)[3], Pattern(30, 3, 700));  // another strip: the old view goes
  // Coming back from row 700 fetches strip 0 afresh, and only now does this reader see the 1
  // written above.
  EXPECT_EQ(reader->GetReadRow(5)[0], 1);
}

// Pages held for writing must not be shared with a new copy, since their holders go on writing
// through plain addresses that no copy-on-write check can catch. The pixel access holds strip 0
// through row 7, the band holds strip 1 through rows 600 and 601.
TEST(WASharing, CopyTakenWhileAStripIsHeldForWriting) {
  WAHandle wa = MakeWA(8, 64, 1024);
  FillRows(*wa, 31);
  WAPIX pix(wa.get(), 1);
  BYTE *row = pix.GetAccessToRow(7);
  WABAND band(wa.get(), 600, 2, 0);
  WAHandle snapshot = CopyOf(*wa);
  row[2] = 0xEE;  // through addresses taken before the copy
  band.GetAddress()[64 + 3] = 0xEF;
  WORD v = 0;
  snapshot->GetReadAccess()->GetPixel(2, 7, &v, nullptr, nullptr);
  EXPECT_EQ(v, Pattern(31, 2, 7));
  snapshot->GetReadAccess()->GetPixel(3, 601, &v, nullptr, nullptr);
  EXPECT_EQ(v, Pattern(31, 3, 601));
  wa->GetReadAccess()->GetPixel(2, 7, &v, nullptr, nullptr);
  EXPECT_EQ(v, 0xEE);
  wa->GetReadAccess()->GetPixel(3, 601, &v, nullptr, nullptr);
  EXPECT_EQ(v, 0xEF);
  // the strip nobody was writing is still shared
  EXPECT_EQ(Strip(*wa, 2).page, Strip(*snapshot, 2).page);
  EXPECT_NE(Strip(*wa, 0).page, Strip(*snapshot, 0).page);
}

// The access object keeps the work area alive by itself. The digits of 321 check three channels at
// once: 1 + 2 * 10 + 3 * 100.
TEST(WASharing, AccessOutlivesHandle) {
  WAHandle wa = MakeWA(16, 10, 10);
  wa->GetAccess()->SetPixel(2, 3, 1, 2, 3);
  auto access = wa->GetReadAccess();
  wa.reset();
  WORD r = 0, g = 0, b = 0;
  access->GetPixel(2, 3, &r, &g, &b);
  EXPECT_EQ(r + g * 10 + b * 100, 321);
}

TEST(WACounting, AddRefFlagAndRelease) {
  // A new work area starts with a count of 0, so the first AddRef gives 1. Lock and Unlock move
  // the same count, and the work area counts as shared from 2 on. After the Release that returns 0
  // the raw pointer must not be used.
  WA *held = new WA(8, 2, 2, nullptr, false);
  EXPECT_FALSE(held->IsShared());
  EXPECT_EQ(held->AddRef(), 1);
  EXPECT_EQ(held->Lock(), 2);
  EXPECT_TRUE(held->IsShared());
  EXPECT_EQ(held->Unlock(), 1);
  EXPECT_EQ(held->Release(), 0);  // deleted here

  Ptr<WA> viaPointer(new WA(8, 2, 2, nullptr, false));
  EXPECT_FALSE(viaPointer->IsShared());
  Ptr<WA> second = viaPointer;
  EXPECT_TRUE(viaPointer->IsShared());
}

TEST(WABands, BadRangesThrow) {
  WAHandle wa = MakeWA(8, 16, 20);
  // The pairs with INT_MAX catch a range check that adds first and count: 1 + INT_MAX does not fit
  // an int and could pass as a small end row.
  const int ranges[][2] = {{0, 0}, {-1, 1}, {19, 2}, {0, -3}, {INT_MAX, 1}, {1, INT_MAX}};
  for (const auto &r : ranges) EXPECT_THROW(wa->GetBand(r[0], r[1], 0), BadParams) << r[0] << "," << r[1];
}

// Rows 520 to 523 all lie in strip 1, so the band points straight into the page. Flags of 0
// therefore do not hold back the write, as they do for a band with its own buffer.
TEST(WABands, InsideOneStripIsDirect) {
  WAHandle wa = MakeWA(8, 64, 1024);
  FillRows(*wa, 2);
  WAHandle copy = CopyOf(*wa);
  {
    auto band = copy->GetBand(520, 4, 0);
    // the band unshares the strip even before anything is written
    EXPECT_NE(Strip(*wa, 1).page, Strip(*copy, 1).page);
    BYTE *p = band->GetAddress();
    EXPECT_EQ(p[64 * 2 + 5], Pattern(2, 5, 522));
    p[64 * 3 + 1] = 0xCC;
    WORD v = 0;
    copy->GetReadAccess()->GetPixel(1, 523, &v, nullptr, nullptr);
    EXPECT_EQ(v, 0xCC);  // visible before the band is released
  }
  EXPECT_EQ(CountWrong(*wa, 2), 0);
}

// Flag value 1 forces a buffer of the band's own, value 2 has that buffer written back at the end.
// Rows 100 to 119 cross the strip boundary at 109 and need a buffer even without the first flag.
struct BandCase {
  int first, count;
  WORD flags;
  bool reachesWorkArea;
};

class WABandCopies : public ::testing::TestWithParam<BandCase> {};

TEST_P(WABandCopies, OwnBufferWrittenBackOnlyWithBit1) {
  const BandCase &c = GetParam();
  WAHandle wa = MakeWA(16, 100, 300);  // stride 300, 109 rows a strip
  FillRows(*wa, 3);
  {
    WABAND band(wa.get(), c.first, c.count, c.flags);
    BYTE *p = band.GetAddress();
    // The buffer lays its rows one after another at the work area's stride of 300, across strip
    // boundaries too, so row i of the band starts at i * 300.
    for (int i = 0; i < c.count; ++i) {
      EXPECT_EQ(p[i * 300 + 7], Pattern(3, 7, c.first + i));
      p[i * 300 + 7] = 0x5A;
    }
    WABAND kept = band;  // a second reference delays the write-back
  }
  // Read only after the block has ended: locals go in reverse order, kept first and then band, and
  // the write-back comes with the last reference.
  auto access = wa->GetReadAccess();
  for (int i = 0; i < c.count; ++i)
    EXPECT_EQ(access->GetReadRow(c.first + i)[7], c.reachesWorkArea ? 0x5A : Pattern(3, 7, c.first + i));
}

INSTANTIATE_TEST_SUITE_P(Table, WABandCopies,
                         ::testing::Values(BandCase{100, 20, 0, false},  // across a strip boundary
                                           BandCase{100, 20, 2, true},
                                           BandCase{10, 5, 1, false},    // own buffer forced
                                           BandCase{10, 5, 3, true},
                                           BandCase{0, 300, 2, true}));

}  // namespace
