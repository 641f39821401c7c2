// The selection store: files written by python3's struct read back and written again byte for
// byte, the 18-byte rectangle, the one-bit older layout, the clipboard payload, and hostile
// stores (truncated, unknown types, deep nesting, counts beyond the bytes) refused as invalid
// files with host error 126.
#include <smoothedge.h>
#include <textfrag.h>

#include "cliptest.h"

namespace {

// Loaded fragments belong to the caller, so each test pairs a successful Load with DeleteFragment.
struct SelStoreFixture : ::testing::Test {
  ClipHost host;
  ClipTempDir dir;
  FRAGMENT *Load(const std::string &name, int *status) { return LoadSelectionFromFile((dir / name).c_str(), status); }
  // Saves to the fixed name out.frg and returns the bytes. Each call overwrites the last one, so a
  // test that then loads out.frg gets whatever was stored most recently.
  std::string Store(FRAGMENT *f) {
    std::string p = dir / "out.frg";
    EXPECT_EQ(SaveSelectionToFile(f, p.c_str()), 1);
    return ClipReadBytes(p);
  }
};

// The explicit length 8 keeps the embedded zero bytes, since a plain C string would end after
// LVFRG. The last two bytes are the version, low byte first: 00 04 is 0x0400, or 1024, and the
// older layout used further down has 00 03, or 768.
const std::string kSig("LVFRG\0\0\4", 8);

// The input files come from a separate script, not from SaveSelectionToFile, so a mistake made
// alike in loading and saving still shows up as a difference.
TEST_F(SelStoreFixture, PythonStoresReadAndWriteBackByteForByte) {
  ASSERT_EQ(std::system(("/usr/bin/python3 " + ClipProgramDir() + "/selstore_ref.py '" + dir.path + "'").c_str()), 0);
  struct Case {
    const char *name;
    int type, inverted;
    LVRECT bound;
  } cases[] = {
      {"rect", FRGT_RECT, 0, {10, 20, 30, 40}},     {"ellipse_inv", FRGT_ELLIPSE, 1, {-5, 7, 12, 9}},
      {"polygon", FRGT_POLYGON, 0, {}},             {"line", FRGT_LINE, 0, {}},
      {"text", FRGT_TEXT, 0, {}},                   {"mask", FRGT_MASK, 0, {}},
      {"empty_inv", FRGT_EMPTY, 1, {}},             {"combined", FRGT_COMBINED, 1, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int status = 0;
    FRAGMENT *f = Load(std::string(c.name) + ".frg", &status);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(GetFragmentType(f), c.type);
    EXPECT_EQ(IsFrgInverted(f), c.inverted);
    // A zero width marks a case without an expected rectangle; only rect and ellipse_inv have
    // their bounds compared.
    if (c.bound.width) {
      LVRECT b{};
      GetFragmentBoundRect(f, &b);
      EXPECT_TRUE(EqualLVRect(&b, &c.bound));
    }
    // Store writes out.frg, so the script's file is still intact when it is read for the
    // comparison.
    EXPECT_EQ(Store(f), ClipReadBytes(dir / (std::string(c.name) + ".frg")));
    DeleteFragment(f);
  }
  // Checked once after the loop: no load or save of a good store may report an error to the host.
  EXPECT_TRUE(host.recorded.empty());
}

TEST_F(SelStoreFixture, TheRectangleIsEighteenBytesAndTheWholeImageTwo) {
  LVRECT r{10, 20, 30, 40};
  FRAGMENT *f = CreateRectFrg(&r, 0);
  // After the 8-byte signature come type 1, the inverted flag 0 and four 16-bit values, low byte
  // first: 0A 00 is 10, 14 00 is 20, 1E 00 is 30 and 28 00 is 40. That makes 8 + 2 + 8 = 18 bytes.
  EXPECT_EQ(Store(f), kSig + std::string("\x01\x00\x0A\x00\x14\x00\x1E\x00\x28\x00", 10));
  DeleteFragment(f);
  // An empty fragment with the inverted flag set stands for the whole image. It has no
  // coordinates, so its record is just type 7 and flag 1.
  FRAGMENT *e = CreateEmptyFrg(1);
  EXPECT_EQ(Store(e), kSig + std::string("\x07\x01", 2));
  DeleteFragment(e);
}

TEST_F(SelStoreFixture, CombinedSelectionsKeepTextModesAndInversion) {
  LVRECT a{0, 0, 20, 20}, b{5, 5, 30, 10};
  LOGFONTA lf{};
  lf.lfHeight = -20;
  lf.lfWeight = 400;
  strcpy(lf.lfFaceName, "DejaVu Sans");
  FRGITEM first{FRGC_ADD, CreateRectFrg(&a, 0)};
  FRAGMENT *c = CreateComplexFrg(1, &first);
  // The caller gives up its own handle here, yet the combination is stored later, so it must keep
  // the item alive by itself. The same holds for the text and the ellipse below.
  DeleteFragment(first.item);
  FRAGMENT *t = CreateTextFrg(3, 4, &lf, "Hi", 0);
  FRAGMENT *e = CreateEllipticFrg(&b, 0);
  ASSERT_TRUE(AddToComplexFrg(c, t, FRGC_SUBTRACT));
  ASSERT_TRUE(AddToComplexFrg(c, e, FRGC_XOR));
  SetFrgInversion(c, 1);
  DeleteFragment(t);
  DeleteFragment(e);
  // Keep these bytes now: this call also writes the out.frg loaded next, and the final Store of
  // the loaded copy overwrites that file.
  std::string bytes = Store(c);
  int status = 0;
  FRAGMENT *back = Load("out.frg", &status);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(IsFrgInverted(back), 1);
  ASSERT_EQ(GetComplexFrgItemNum(back), 3);
  int modes[3] = {};
  char text[8] = {};
  for (int i = 0; i < 3; ++i) {
    FRGITEM it{};
    ASSERT_TRUE(GetComplexFrgItem(back, i, &it));
    modes[i] = it.table;
    if (i == 1) {
      EXPECT_EQ(GetFragmentType(it.item), FRGT_TEXT);
      GetTextFrgText(it.item, text, sizeof text);
    }
    // Each item fetched is the caller's to delete. The combination must survive this, as it is
    // stored once more after the loop.
    DeleteFragment(it.item);
  }
  EXPECT_STREQ(text, "Hi");
  EXPECT_EQ(modes[1], FRGC_SUBTRACT);
  EXPECT_EQ(modes[2], FRGC_XOR);
  EXPECT_EQ(Store(back), bytes);
  DeleteFragment(back);
  DeleteFragment(c);
}

// The pixels a selection selects, as a mask over the rectangle.
std::vector<int> SelStoreSelected(FRAGMENT *f, const LVRECT &r) {
  std::vector<int> v;
  FRAGMENT *m = CreateMaskIndirect(f, &r);
  EXPECT_NE(m, nullptr);
  if (!m) return v;
  LVRECT b{};
  GetMaskRect(m, &b);
  ZkWA2000::WA *wa = GetMaskWA(m);
  {
    auto acc = wa->GetReadAccess();
    for (int y = r.y; y < r.y + r.height; ++y)
      for (int x = r.x; x < r.x + r.width; ++x) {
        const bool inside = x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height;
        v.push_back(inside ? acc->GetReadRow(y - b.y)[x - b.x] : 0);
      }
  }
  // The access ended with the block above, before the work area is released. Both this reference
  // and the mask fragment have to be given back.
  wa->Release();
  DeleteFragment(m);
  return v;
}

// A polygon comes back from its file without the edge antialiasing the selection tools
// give it; it must still select the rows it selected, an L of whole-pixel edges exactly
// its pixels.
TEST_F(SelStoreFixture, APolygonLoadedBackSelectsThePixelsItSelected) {
  // The L is a bar over x 20 to 59, y 40 to 49, joined to a column over x 20 to 29, y 40 to 79.
  const POINT ell[] = {{20, 40}, {60, 40}, {60, 50}, {30, 50}, {30, 80}, {20, 80}};
  FRAGMENT *drawn = CreatePolygonFrg(ell, 6, ALTERNATE, 0);
  EnableFrgEdgeAntialiasing(drawn, 1);
  // Called only for the file it leaves behind; the bytes returned are not needed.
  Store(drawn);
  int status = 0;
  FRAGMENT *back = Load("out.frg", &status);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(status, 1);
  // Leaves a margin of 10 pixels on every side of the L, so pixels wrongly selected just outside
  // an edge are caught too.
  const LVRECT area{10, 30, 60, 60};
  const std::vector<int> before = SelStoreSelected(drawn, area), after = SelStoreSelected(back, area);
  ASSERT_EQ(after.size(), size_t(area.width) * size_t(area.height));
  for (int y = area.y; y < area.y + area.height; ++y)
    for (int x = area.x; x < area.x + area.width; ++x) {
      const size_t i = size_t(y - area.y) * size_t(area.width) + size_t(x - area.x);
      // The far edges are exclusive: x 59 is selected and x 60 is not, as the polygon's corners
      // lie on pixel boundaries.
      const bool in = (x >= 20 && x < 60 && y >= 40 && y < 50) || (x >= 20 && x < 30 && y >= 40 && y < 80);
      EXPECT_EQ(before[i], in ? 255 : 0) << x << "," << y;
      EXPECT_EQ(after[i], in ? 255 : 0) << x << "," << y;
    }
  DeleteFragment(back);
  DeleteFragment(drawn);
}

TEST_F(SelStoreFixture, VersionSevenSixtyEightReadsOneBitMasks) {
  ASSERT_EQ(std::system(("/usr/bin/python3 " + ClipProgramDir() + "/selstore_ref.py '" + dir.path + "'").c_str()), 0);
  int status = 0;
  FRAGMENT *f = Load("mask768.frg", &status);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(GetFragmentType(f), FRGT_MASK);
  ZkWA2000::WA *wa = GetMaskWA(f);
  ASSERT_NE(wa, nullptr);
  ASSERT_EQ(wa->GetW(), 10);
  ASSERT_EQ(wa->GetH(), 2);
  auto acc = wa->GetReadAccess();
  // Ten pixels at one bit each need a second byte per row, so the last two columns check that
  // reading carries on past the first byte. Set bits must come back as 255 and clear ones as 0.
  const char *want[2] = {"X.X......X", "XXXXXXXXXX"};
  for (int y = 0; y < 2; ++y) {
    const BYTE *row = acc->GetReadRow(y);
    for (int x = 0; x < 10; ++x) EXPECT_EQ(row[x], want[y][x] == 'X' ? 255 : 0) << x << "," << y;
  }
  // Ends the read access before the work area it reads from is released.
  acc = nullptr;
  wa->Release();
  DeleteFragment(f);
}

TEST_F(SelStoreFixture, AStoredMaskIsABitmapPillowReads) {
  if (!ClipHavePython("PIL")) GTEST_SKIP() << "python3-pil missing";
  ZkWA2000::WA *wa = NewWA(8, 5, 3, nullptr);
  {
    auto acc = wa->GetAccess();
    // Each pixel gets a distinct value, at most 4 * 50 + 2 = 202, so swapped rows or columns would
    // show and no value overflows a byte.
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) acc->GetWriteRow(y)[x] = BYTE(x * 50 + y);
  }
  FRAGMENT *m = CreateMaskUsingWA(wa, 7, 9);
  wa->Release();
  std::string s = Store(m);
  DeleteFragment(m);
  // after the signature, version, type, inverted flag and origin: header, palette and rows
  std::string dib = s.substr(8 + 2 + 4);
  // Puts a 14-byte BMP file header before the stored bitmap. The pixel offset 36 04 00 00 is
  // 0x436, or 1078: 14 for this header, 40 for the bitmap header and 1024 for a palette of 256
  // entries.
  std::string bmp = "BM" + std::string(4, 0) + std::string(4, 0) + std::string("\x36\x04\0\0", 4) + dib;
  // The size field at byte 2 can only be filled in once the whole file has been put together.
  uint32_t size = uint32_t(bmp.size());
  memcpy(&bmp[2], &size, 4);
  ClipWriteBytes(dir / "m.bmp", bmp);
  std::string out = ClipRunOut("/usr/bin/python3 -c \"from PIL import Image; im=Image.open('" + (dir / "m.bmp") +
                               "').convert('L'); print(im.size, list(im.getdata()))\"");
  // Pillow lists rows from the top; the store's row 0 is the bottom row
  EXPECT_EQ(out,
            "(5, 3) [2, 52, 102, 152, 202, 1, 51, 101, 151, 201, 0, 50, 100, 150, 200]\n");
}

TEST_F(SelStoreFixture, HostileStoresAreInvalidFiles) {
  auto u16 = [](int v) { return std::string{char(v & 255), char((v >> 8) & 255)}; };
  // A complete rectangle record, type 1 and not inverted, with every coordinate 0x0101, or 257.
  // The cases cut it short or embed it.
  const std::string rect = std::string("\x01\x00", 2) + std::string(8, '\x01');
  std::string deep = kSig;
  // Each round opens a combined record holding one item, which is the next record, so the
  // rectangle ends up 200 levels down.
  for (int i = 0; i < 200; ++i) deep += std::string("\x00\x00", 2) + u16(1);
  deep += rect;
  struct Case {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"short signature", "LVFR"},
      {"wrong signature", std::string("LVFRX\0\0\4\1\0", 10) + std::string(8, 0)},
      {"no record", kSig},
      {"unknown type", kSig + std::string("\x08\x00", 2)},
      {"unknown type 255", kSig + std::string("\xFF\x00", 2)},
      {"rectangle cut short", kSig + rect.substr(0, 6)},
      {"combined count beyond the bytes", kSig + std::string("\x00\x00", 2) + u16(65535) + rect + "\x0E"},
      {"combined item of unknown type", kSig + std::string("\x00\x00", 2) + u16(1) + std::string("\x09\x00\x0E", 3)},
      {"polygon count beyond the bytes", kSig + std::string("\x03\x00", 2) + u16(65535) + u16(1) + std::string(8, 1)},
      {"text length beyond the bytes", kSig + std::string("\x04\x00", 2) + std::string(54, 0) + u16(65535) + "ab"},
      {"mask of 24 bits", kSig + std::string("\x06\x00", 2) + std::string(4, 0) + std::string("\x28\0\0\0\1\0\0\0\1\0\0\0\1\0\x18\0", 16) + std::string(24, 0) + std::string(4, 0)},
      {"mask rows beyond the bytes", kSig + std::string("\x06\x00", 2) + std::string(4, 0) + std::string("\x28\0\0\0\xFF\xFF\0\0\xFF\xFF\0\0\1\0\x08\0", 16) + std::string(24, 0) + std::string(1024, 0)},
      {"mask of negative height", kSig + std::string("\x06\x00", 2) + std::string(4, 0) + std::string("\x28\0\0\0\1\0\0\0\xFF\xFF\xFF\xFF\1\0\x08\0", 16) + std::string(24, 0)},
      {"older mask beyond the bytes", std::string("LVFRG\0\0\3", 8) + std::string("\x06\x00", 2) + std::string(4, 0) + u16(30000) + u16(30000)},
      {"nesting too deep", deep},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ClipWriteBytes(dir / "bad.frg", c.bytes);
    // The host gathers errors across loads; without this reset the count of exactly one would fail
    // from the second case on.
    host.recorded.clear();
    host.shown = 0;
    int status = 0;
    FRAGMENT *f = Load("bad.frg", &status);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(status, 2);
    // Must stop the test on a mismatch, because the next lines index the first entry.
    ASSERT_EQ(host.recorded.size(), 1u);
    EXPECT_EQ(host.recorded[0].code, 126);
    EXPECT_EQ(host.recorded[0].source, "storeSel");
    EXPECT_EQ(host.shown, 1);
  }
  // A file that does not exist gives the same null result and status 2 as an invalid one.
  int status = 0;
  EXPECT_EQ(Load("missing.frg", &status), nullptr);
  EXPECT_EQ(status, 2);
}

TEST_F(SelStoreFixture, ClipboardPayloadCarriesTheSizesAndTheStore) {
  LVRECT r{1, 2, 3, 4};
  FRAGMENT *f = CreateRectFrg(&r, 0);
  HGLOBAL g = MakeMaskPayload(f, 640, 480);
  ASSERT_NE(g, nullptr);
  // Starts at -1 so that the 0 expected after a good read must have been written by the call.
  int w = 0, h = 0, line = -1;
  FRAGMENT *back = ReadMaskPayloadBlock(g, &w, &h, &line);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(line, 0);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  LVRECT b{};
  GetFragmentBoundRect(back, &b);
  EXPECT_TRUE(EqualLVRect(&b, &r));
  DeleteFragment(back);
  GlobalFree(g);
  DeleteFragment(f);
  // no selection: the whole image
  g = MakeMaskPayload(nullptr, 5, 6);
  const BYTE *p = static_cast<const BYTE *>(GlobalLock(g));
  // Width 5 and height 6 as 16-bit values, then the 8-byte signature and the two-byte whole-image
  // record: 4 + 8 + 2 = 14 bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(p), 14), std::string("\5\0\6\0LVFRG\0\0\4\7\1", 14));
  GlobalUnlock(g);
  GlobalFree(g);
  // One payload holds a record of unknown type 0x0B, the other ends after the width; both must
  // give null and the same line value.
  struct Bad {
    std::string bytes;
    int line;
  } bad[] = {{std::string("\1\0\1\0LVFRG\0\0\4\x0B\0", 14), 1957}, {std::string("\1\0", 2), 1957}};
  for (const Bad &c : bad) {
    HGLOBAL b2 = ClipGlobal(c.bytes);
    EXPECT_EQ(ReadMaskPayloadBlock(b2, &w, &h, &line), nullptr);
    EXPECT_EQ(line, c.line);
    GlobalFree(b2);
  }
}

}  // namespace
