// The slices resource, the merged-image reader and the own variant as other readers see it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <imgio.h>

#include "lftest.h"
#include "pixelhelp.h"

using namespace lft;
using ZkWA2000::WA;

namespace {

// The rectangles come out in the stack's own order, which reading a file changes, so compare two
// such lists with SameRects and not element by element.
std::vector<RECT> SliceRects(CLayersManager *m) {
  std::vector<RECT> r;
  for (CSlice *s : m->Slices()) r.push_back(s->Data()->rect);
  return r;
}

// Takes both lists by value because it sorts them, leaving the caller's order alone. Sorting by
// top, left, right and bottom makes the comparison one of multisets: order does not matter, but a
// rectangle present twice on one side and once on the other fails on the size.
bool SameRects(std::vector<RECT> a, std::vector<RECT> b) {
  auto less = [](const RECT &x, const RECT &y) {
    return std::tie(x.top, x.left, x.right, x.bottom) < std::tie(y.top, y.left, y.right, y.bottom);
  };
  std::sort(a.begin(), a.end(), less);
  std::sort(b.begin(), b.end(), less);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!EqualRect(&a[i], &b[i])) return false;
  return true;
}

// A tiling of 40 x 30: the user slice 10..25 x 5..20 and the four pieces around it.
void SetTiling(CLayersManager *m) {
  // The list holds plain pointers, so clearing it alone would leak the slices the manager made;
  // they are deleted first and the new ones take their place.
  for (CSlice *s : m->Slices()) delete s;
  m->Slices().clear();
  // The five areas are 225, 200, 150, 225 and 400 pixels, together the 1200 of a 40 x 30 image, so
  // there is neither gap nor overlap. A changed rectangle must keep that sum, and the user slice
  // must stay first because the lines below fill in element 0.
  RECT rects[] = {{10, 5, 25, 20}, {0, 0, 40, 5}, {0, 5, 10, 20}, {25, 5, 40, 20}, {0, 20, 40, 30}};
  for (const RECT &r : rects) m->Slices().push_back(new CSlice(r.left, r.top, r.right, r.bottom));
  CSliceData *d = m->Slices()[0]->Data();
  d->name = "button";
  // Clearing the flags takes away FLAG_AUTO_NAME. RoundTrips expects the flag absent on this slice
  // and present on the four others, which keep what their constructor gave them.
  d->flags = 0;
  d->url = "http://example.org/";
  d->target = "_blank";
  d->statusText = "status";
  d->altText = "alt \xC3\xBC \xC4\x8C";  // "alt ü Č": a character of the 8-bit page and one beyond
  // These three values differ from what a PSD reads back as (gif, 50 and -1), so RoundTrips can
  // tell a stored value from a default.
  d->format = "png";
  d->jpegQuality = 77;
  d->gifTransparentIndex = 5;
}

// Counts the calls a reader makes. Since the last total is kept, a test can ask that the number of
// steps equals the total announced, that is, that the progress ran to its end.
class CountingProgress : public CProgress {
 public:
  int begun = 0, ended = 0, steps = 0, lastTotal = 0;
  void Begin() override { ++begun; }
  void End() override { ++ended; }
  int Step(int, int total) override {
    ++steps;
    lastTotal = total;
    return 1;
  }
};

}  // namespace

// The size function and the writer work out the same layout separately, and a caller that trusts
// the size needs them to agree. Checked for the manager's initial slice (tiling 0) and for the
// five of SetTiling (tiling 1), in both variants.
TEST(LayeredFileSlices, SizeFunctionEqualsBytesWritten) {
  CLayersManager *m = new CLayersManager(16, nullptr, 40, 30, 72, RGB(255, 255, 255), FALSE);
  for (int tiling = 0; tiling < 2; ++tiling) {
    if (tiling) SetTiling(m);
    for (BOOL own : {FALSE, TRUE}) {
      CMemFile f;
      {
        // The stream lives in an inner scope and is destroyed before the file's length and bytes
        // are examined.
        LfStream s(&f);
        WriteSlicesResource(s, m, "8BIM", own);
      }
      DWORD size = GetSlicesResourceSize(m, own);
      // The size leaves out the pad byte that makes the resource even: a size of 101 would mean
      // 102 bytes in the file.
      EXPECT_EQ(f.GetLength(), size + (size & 1)) << tiling << own;
      // the data size field follows the name
      const BYTE *d = f.GetData();
      size_t nameLen = d[6];
      // Four bytes of signature and two of id put the name's length byte at 6. Length byte and
      // name together are rounded up to even: "Slice" takes 6 bytes, so the size field is at 12;
      // "LVSlice" takes 8, so it is at 14.
      size_t at = 6 + ((1 + nameLen + 1) & ~size_t(1));
      DWORD dataSize = DWORD(d[at]) << 24 | DWORD(d[at + 1]) << 16 | DWORD(d[at + 2]) << 8 | d[at + 3];
      // The 11 is signature 4, id 2, length byte 1 and size field 4. It holds because both names
      // have an odd length and need no pad; a name of even length would add one byte.
      EXPECT_EQ(dataSize + 11 + nameLen, size);
      EXPECT_EQ(std::string(reinterpret_cast<const char *>(d + 7), nameLen), own ? "LVSlice" : "Slice");
    }
  }
  m->Release();
}

// Writes and reads the stack twice, first with its initial slice and then with the tiling, and
// checks which slice properties survive in each variant.
TEST(LayeredFileSlices, RoundTrips) {
  for (BOOL own : {FALSE, TRUE}) {
    SCOPED_TRACE(own ? "LVD" : "PSD");
    // a new image: one whole-image slice, written as one record (id 0)
    CLayersManager *m = new CLayersManager(16, nullptr, 40, 30, 72, RGB(255, 255, 255), FALSE);
    CLayersManager *b = ReadBytes(WriteBytes(m, own));
    ASSERT_EQ(b->Slices().size(), 1u);
    RECT whole = {0, 0, 40, 30};
    EXPECT_TRUE(EqualRect(&b->Slices()[0]->Data()->rect, &whole));
    EXPECT_TRUE(b->Slices()[0]->Data()->flags & FLAG_AUTO_NAME);
    b->Release();
    SetTiling(m);
    b = ReadBytes(WriteBytes(m, own));
    EXPECT_TRUE(SameRects(SliceRects(b), SliceRects(m)));
    for (CSlice *s : b->Slices()) {
      const CSliceData *d = s->Data();
      // Reading reorders the slices, so the user slice is found by its corner instead of its
      // index.
      if (d->rect.left == 10 && d->rect.top == 5) {
        EXPECT_EQ(std::string(d->name), "button");
        EXPECT_FALSE(d->flags & FLAG_AUTO_NAME);
        EXPECT_EQ(std::string(d->url), "http://example.org/");
        EXPECT_EQ(std::string(d->target), "_blank");
        EXPECT_EQ(std::string(d->statusText), "status");
        EXPECT_EQ(std::string(d->altText), "alt \xC3\xBC \xC4\x8C");
        // Only the own variant carries format, quality and transparent index. From a PSD the slice
        // comes back with gif, 50 and -1 whatever was set.
        EXPECT_EQ(std::string(d->format), own ? "png" : "gif");
        EXPECT_EQ(d->jpegQuality, own ? 77 : 50);
        EXPECT_EQ(d->gifTransparentIndex, own ? 5 : -1);
      } else {
        EXPECT_TRUE(d->flags & FLAG_AUTO_NAME);
      }
    }
    if (!own && HavePsdTools()) {
      // another reader sees the texts as written: UTF-16, a unit a character
      TempDir dir;
      WriteAll(dir / "slices.psd", WriteBytes(m, own));
      // Resource 1050 is the slices resource. If no slice is called button, alts[0] raises and the
      // exit status check below fails. The text goes out as UTF-8 bytes to a file, so the
      // console's encoding plays no part.
      std::string script =
          "import sys\n"
          "from psd_tools import PSDImage\n"
          "res = PSDImage.open(sys.argv[1])._record.image_resources.get_data(1050)\n"
          "alts = [i.alt_tag for i in res.data.items if i.name == 'button']\n"
          "open(sys.argv[2], 'wb').write(alts[0].encode('utf-8'))\n";
      WriteAll(dir / "slices.py", std::vector<BYTE>(script.begin(), script.end()));
      ASSERT_EQ(std::system((std::string(Python()) + " " + (dir / "slices.py") + " " + (dir / "slices.psd") + " " +
                             (dir / "alt.txt") + " 2>/dev/null")
                                .c_str()),
                0);
      EXPECT_EQ(ReadText(dir / "alt.txt"), "alt \xC3\xBC \xC4\x8C");
    }
    // sorted from the top of the picture down, numbered from 1
    for (size_t i = 0; i < b->Slices().size(); ++i) EXPECT_EQ(b->Slices()[i]->Data()->number, LONG(i + 1));
    // Rows count upwards from the bottom of the image, so the topmost slice is the one whose
    // bottom is 30, here {0, 20, 40, 30}.
    EXPECT_EQ(b->Slices()[0]->Data()->rect.bottom, 30);
    b->Release();
    m->Release();
  }
}

// Shows that the own variant has the structure of a PSD apart from its signatures: with those
// replaced, psd-tools finds the layer's record and the same samples as the layer in memory.
TEST(LayeredFileOwnVariant, PatchedSignaturesReadInPsdTools) {
  if (!HavePsdTools()) GTEST_SKIP() << "python3-psd-tools missing";
  for (int type : {16, 64}) {
    CLayersManager *m = new CLayersManager(type, nullptr, 20, 10, 72, RGB(255, 255, 255), FALSE);
    // The largest samples are 6 * 9000 + 4 * 300 + 2 = 55202 for 16 bits and 6 * 30 + 4 + 14 = 198
    // for 8, so neither pattern wraps.
    WA *img = MakeWA(type, 7, 5, [&](int x, int y, int c) { return type == 64 ? x * 9000 + y * 300 + c : x * 30 + y + c * 7; });
    WA *mask = MakeWA(8, 7, 5, [](int x, int y, int) { return x * 30 + y; });
    CLayer *l = new CLayer(img, POINT{3, 2}, TRUE, mask, 7);
    img->Release();
    mask->Release();
    l->SetName("own");
    m->AddLayer(l);
    l->Release();
    std::vector<BYTE> bytes = WriteBytes(m, TRUE);
    ASSERT_EQ(std::memcmp(bytes.data(), "LV40", 4), 0);
    // every "WIN4" and the file signature patched to the PSD ones
    std::memcpy(bytes.data(), "8BPS", 4);
    // The search covers the whole file, pixel data included, so new patterns must not produce the
    // bytes "WIN4" themselves.
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
      if (std::memcmp(&bytes[i], "WIN4", 4) == 0) std::memcpy(&bytes[i], "8BIM", 4);
    TempDir dir;
    WriteAll(dir / "own.psd", bytes);
    // Record 1 is the layer above the background. Channels with a negative id hold coverage and
    // are skipped, which leaves the colour planes one after another in the raw file.
    std::string script =
        "import sys, numpy as np\n"
        "from psd_tools import PSDImage\n"
        "psd = PSDImage.open(sys.argv[1])\n"
        "li = psd._record.layer_and_mask_information.layer_info\n"
        "rec = li.layer_records[1]\n"
        "print(rec.name, rec.blend_mode.value.decode(), rec.left, rec.top, rec.right, rec.bottom)\n"
        "w, h = rec.right - rec.left, rec.bottom - rec.top\n"
        "out = b''\n"
        "for j, ci in enumerate(rec.channel_info):\n"
        "    if int(ci.id) >= 0:\n"
        "        out += li.channel_image_data[1][j].get_data(w, h, psd.depth)\n"
        "open(sys.argv[2], 'wb').write(out)\n";
    WriteAll(dir / "own.py", std::vector<BYTE>(script.begin(), script.end()));
    ASSERT_EQ(std::system((std::string(Python()) + " " + (dir / "own.py") + " " + (dir / "own.psd") + " " +
                           (dir / "own.raw") + " > " + (dir / "own.txt") + " 2>/dev/null")
                              .c_str()),
              0);
    // The layer covers rows 2 to 7 from the bottom of a 10-row image; counted from the top, as the
    // file does, that is 10 - 7 = 3 to 10 - 2 = 8. The two spaces are the blank in "mul " and
    // print's separator.
    EXPECT_EQ(ReadText(dir / "own.txt"), "own mul  3 3 10 8\n");
    std::vector<BYTE> raw = ReadAll(dir / "own.raw");
    const int n = type == 64 ? 3 : 3, sz = type == 64 ? 2 : 1;
    ASSERT_EQ(raw.size(), size_t(7 * 5 * n * sz));
    WA *got = m->GetLayerAt(1)->GetImage();
    for (int c = 0; c < n; ++c)
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
          // The planes have 7 * 5 = 35 samples each, rows from the top. Samples of 16 bits are
          // stored high byte first.
          size_t at = size_t((c * 35 + y * 7 + x) * sz);
          int v = sz == 1 ? raw[at] : (raw[at] << 8 | raw[at + 1]);
          ASSERT_EQ(v, Sample(got, x, y, c));
        }
    got->Release();
    m->Release();
  }
}

// Reads the merged image back from our own files in the four pixel types and compares it with the
// stack rendered over white. The layer's graded mask and the area it leaves uncovered make the
// picture a real blend and not a copy of the layer.
TEST(MergedImageReader, ReadsOurFiles) {
  TempDir dir;
  for (int type : {16, 8, 64, 32}) {
    SCOPED_TRACE(type);
    CLayersManager *m = new CLayersManager(type, nullptr, 23, 9, 72, RGB(255, 255, 255), FALSE);
    WA *img = MakeWA(type, 11, 6, [&](int x, int y, int c) { return (type == 32 || type == 64) ? x * 5000 + y * 77 + c : x * 20 + y * 3 + c; });
    WA *mask = MakeWA(8, 11, 6, [](int x, int, int) { return x * 25; });
    CLayer *l = new CLayer(img, POINT{4, 2}, TRUE, mask, 0);
    img->Release();
    mask->Release();
    m->AddLayer(l);
    l->Release();
    std::string p = dir / "m.lvd";
    CRWLayers(m).WriteFile(p.c_str(), TRUE);
    CountingProgress prog;
    WA *got = ReadLayeredFileComposite(p.c_str(), &prog);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->GetType(), type);
    // One Begin, one End and as many steps as the announced total: a reader that left early or
    // reported twice would break one of these.
    EXPECT_EQ(prog.begun, 1);
    EXPECT_EQ(prog.ended, 1);
    EXPECT_EQ(prog.steps, prog.lastTotal);
    WA *want = m->RenderRegion(TRUE, 255, 255, 255);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 23; ++x)
        for (int c = 0; c < ((type == 16 || type == 64) ? 3 : 1); ++c) ASSERT_EQ(Sample(got, x, y, c), Sample(want, x, y, c));
    got->Release();
    want->Release();
    m->Release();
  }
}

namespace {

// What MakeFlat needs for a file without layers. The fields go into the file as they are and are
// not checked against each other, so a test can describe an unusable file.
struct Flat {
  int channels, depth, mode;
  std::vector<BYTE> colour;
  int compression = 0;
  std::vector<std::vector<BYTE>> rows;  // file rows, channel by channel (already packed for 1)
};

std::vector<BYTE> MakeFlat(int w, int h, const Flat &f) {
  std::vector<BYTE> b = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
  auto u16 = [&](int v) {
    b.push_back(BYTE(v >> 8));
    b.push_back(BYTE(v));
  };
  auto u32 = [&](uint32_t v) {
    u16(int(v >> 16));
    u16(int(v & 0xFFFF));
  };
  u16(f.channels);
  // The header has the height before the width, the reverse of this function's parameters.
  u32(uint32_t(h));
  u32(uint32_t(w));
  u16(f.depth);
  u16(f.mode);
  u32(uint32_t(f.colour.size()));
  b.insert(b.end(), f.colour.begin(), f.colour.end());
  // Two zero lengths: no image resources and no layer section, so the merged image follows
  // directly.
  u32(0);
  u32(0);
  u16(f.compression);
  // For packed data the byte counts of the rows of all channels come first, as one table, and only
  // then the rows themselves.
  if (f.compression)
    for (auto &r : f.rows) u16(int(r.size()));
  for (auto &r : f.rows) b.insert(b.end(), r.begin(), r.end());
  return b;
}

// Overwrites the same file on each call. The caller releases the work area, which is null when the
// reader finds the file unusable.
WA *ReadFlat(const TempDir &dir, const std::vector<BYTE> &bytes) {
  std::string p = dir / "flat.psd";
  WriteAll(p, bytes);
  return ReadLayeredFileComposite(p.c_str(), nullptr);
}

}  // namespace

TEST(MergedImageReader, ChannelsRowsAndHeaders) {
  TempDir dir;
  // RGB with a fourth channel: the fourth is passed over; the first file row is the last work-area row
  Flat rgba{4, 8, 3, {}, 0, {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12}, {99, 99}, {99, 99}}};
  WA *wa = ReadFlat(dir, MakeFlat(2, 2, rgba));
  ASSERT_TRUE(wa);
  EXPECT_EQ(wa->GetType(), 16);
  EXPECT_EQ(Sample(wa, 1, 0, 0), 2);
  EXPECT_EQ(Sample(wa, 0, 1, 1), 7);
  EXPECT_EQ(Sample(wa, 1, 1, 2), 12);
  wa->Release();
  // grey with a transparency channel gives the grey
  Flat ga{2, 8, 1, {}, 0, {{50, 60}, {0, 0}}};
  wa = ReadFlat(dir, MakeFlat(2, 1, ga));
  ASSERT_TRUE(wa);
  EXPECT_EQ(wa->GetType(), 8);
  EXPECT_EQ(Sample(wa, 1, 0, 0), 60);
  wa->Release();
  // colour data of 768 bytes in an RGB file is read and not used; 4 bytes give null
  Flat pal{3, 8, 3, std::vector<BYTE>(768, 7), 0, {{1}, {2}, {3}}};
  wa = ReadFlat(dir, MakeFlat(1, 1, pal));
  ASSERT_TRUE(wa);
  wa->Release();
  pal.colour.resize(4);
  EXPECT_EQ(ReadFlat(dir, MakeFlat(1, 1, pal)), nullptr);
  // unusable depth or mode
  Flat bad{1, 32, 1, {}, 0, {{0, 0, 0, 0}}};
  EXPECT_EQ(ReadFlat(dir, MakeFlat(1, 1, bad)), nullptr);
  // The depth goes back to a usable value so that the mode alone is the reason for the second
  // null.
  bad.depth = 8;
  bad.mode = 4;
  EXPECT_EQ(ReadFlat(dir, MakeFlat(1, 1, bad)), nullptr);
  // a bitmap row of 9 pixels takes 2 bytes, inverted; raw and packed give the same
  for (int comp : {0, 1}) {
    Flat bits{1, 1, 0, {}, comp, {{0x80, 0x80}}};
    if (comp) {
      BYTE packed[64];
      int n = PackBitsEncode(bits.rows[0].data(), packed, 2);
      // MakeFlat takes the table entry from the row's size, so the packed bytes must replace the
      // raw ones before it is called.
      bits.rows[0].assign(packed, packed + n);
    }
    wa = ReadFlat(dir, MakeFlat(9, 1, bits));
    ASSERT_TRUE(wa);
    EXPECT_EQ(wa->GetType(), 1);
    ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> acc = wa->GetReadAccess();
    EXPECT_EQ(acc->GetReadRow(0)[0], 0x7F);
    // Only the ninth pixel lies in this byte, but the seven unused bits are inverted with it, so
    // 0x80 gives 0x7F here too.
    EXPECT_EQ(acc->GetReadRow(0)[1], 0x7F);
    // The access is let go before the work area it reads from is released.
    acc = nullptr;
    wa->Release();
  }
  // 16-bit packed rows unpack to two bytes a sample
  std::vector<BYTE> row16 = {0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0xAB, 0xCD};
  BYTE packed[64];
  // PackBits works on bytes, so the count is 8 for four samples, and the unpacked row must also be
  // measured in bytes and not in pixels.
  int n = PackBitsEncode(row16.data(), packed, 8);
  Flat g16{1, 16, 1, {}, 1, {std::vector<BYTE>(packed, packed + n)}};
  wa = ReadFlat(dir, MakeFlat(4, 1, g16));
  ASSERT_TRUE(wa);
  EXPECT_EQ(Sample(wa, 0, 0, 0), 0x1234);
  EXPECT_EQ(Sample(wa, 3, 0, 0), 0xABCD);
  wa->Release();
  // a table of packed rows too short to fill their rows is not usable (a large picture from a
  // few bytes)
  Flat empty{1, 8, 1, {}, 1, {{}, {}, {}}};
  EXPECT_EQ(ReadFlat(dir, MakeFlat(3000, 3, empty)), nullptr);
  {
    std::vector<BYTE> bytes = MakeFlat(3000, 3, empty);
    // The layered reader meets the same table with an exception where the composite reader returns
    // null.
    EXPECT_THROW(ReadBytes(bytes), layer_err_fread);
  }
  // a file that ends early and a missing file: the platform's file exceptions
  std::vector<BYTE> cut = MakeFlat(2, 2, rgba);
  // Five bytes take away the fourth channel's four and the last blue one, so the cut reaches data
  // the reader needs and not only the channel it passes over.
  cut.resize(cut.size() - 5);
  for (const std::string &p : {dir / "cut.psd", dir / "missing.psd"}) {
    if (p == dir / "cut.psd") WriteAll(p, cut);
    bool thrown = false;
    try {
      WA *x = ReadLayeredFileComposite(p.c_str(), nullptr);
      if (x) x->Release();
    } catch (CFileException *e) {
      // These exceptions are thrown as pointers, and whoever catches one must delete it.
      e->Delete();
      thrown = true;
    }
    EXPECT_TRUE(thrown) << p;
  }
}
