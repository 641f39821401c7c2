// The accessor classes and the rectangle copy, including raster operations and moves
// inside one work area.
#include <algorithm>
#include <utility>
#include <vector>

#include "wa_fixture.h"

using namespace ZkWA2000;
using namespace wa_test;

namespace {

TEST(WAPIXAccessor, ReadingAndWritable) {
  WAHandle wa = MakeWA(16, 20, 20);
  WAPIX writer(wa.get(), 1);
  EXPECT_EQ(writer.SetPixel(4, 5, 10, 20, 30), 1);
  BYTE *row = writer.GetAccessToRow(5);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row[12], 30);
  EXPECT_EQ(row[14], 10);
  EXPECT_EQ(writer.GetAccessToRow(20), nullptr);
  EXPECT_EQ(writer.GetAccessToRow(-1), nullptr);
  row[0] = 200;  // through the write access

  WAPIX reader(wa.get(), 0);
  unsigned short r = 0, g = 0, b = 0;
  EXPECT_EQ(reader.GetPixel(4, 5, &r, &g, &b), 1);
  EXPECT_EQ(r, 10);
  EXPECT_EQ(g, 20);
  EXPECT_EQ(b, 30);
  EXPECT_EQ(reader.GetAccessToRow(5)[0], 200);
  // a reading accessor cannot write
  EXPECT_EQ(reader.SetPixel(4, 5, 1, 1, 1), 0);
  reader.GetPixel(4, 5, &r, &g, &b);
  EXPECT_EQ(r, 10);

  // copies share nothing but the work area; the assigned accessor becomes writable
  WAPIX copy = reader;
  copy = writer;
  EXPECT_EQ(copy.SetPixel(0, 0, 1, 2, 3), 1);
  WAPIX *onHeap = new WAPIX(writer);
  onHeap->GetPixel(0, 0, &r, &g, &b);
  EXPECT_EQ(b, 3);
  delete onHeap;

  EXPECT_THROW(WAPIX(nullptr, 0), BadParams);
}

TEST(WAPIXAccessor, TwoAccessorsOnOneWorkArea) {
  WAHandle wa = MakeWA(8, 4000, 64);  // 8 rows a strip
  WAPIX a(wa.get(), 1), b(wa.get(), 1);
  BYTE *rowA = a.GetAccessToRow(3);
  BYTE *rowB = b.GetAccessToRow(40);  // another strip, held at the same time
  rowA[0] = 1;
  rowB[0] = 2;
  EXPECT_EQ(a.GetAccessToRow(40)[0], 2);
  EXPECT_EQ(b.GetAccessToRow(3)[0], 1);
}

TEST(WADIBAccessor, OffersNoDIBs) {
  EXPECT_THROW(WADIB(nullptr), BadParams);
  EXPECT_EQ(WADIB::GetDIBNum(nullptr), 0);
  WAHandle wa = MakeWA(8, 4, 4);
  {
    WADIB dib(wa.get());
    EXPECT_TRUE(wa->IsShared());  // holds a reference
    WADIB second(dib);
    WADIB third(wa.get());
    third = second;
    EXPECT_EQ(dib.GetDIBNum(), 0);
    EXPECT_EQ(WADIB::GetDIBNum(wa.get()), 0);
    POINT origin{5, 6};
    EXPECT_EQ(dib.SetDIB(0, 0, origin), nullptr);
  }
  EXPECT_FALSE(wa->IsShared());
}

// ---- rectangle copy ---------------------------------------------------------------------

// Pixel values of a work area as read by GetPixel (first value; colour as r|g|b packed).
std::vector<unsigned long long> Snapshot(const WA &wa) {
  auto access = wa.GetReadAccess();
  std::vector<unsigned long long> px;
  px.reserve(static_cast<std::size_t>(wa.GetW()) * wa.GetH());
  for (int y = 0; y < wa.GetH(); ++y)
    for (int x = 0; x < wa.GetW(); ++x) {
      WORD a = 0, b = 0, c = 0;
      access->GetPixel(x, y, &a, &b, &c);
      px.push_back(a | (static_cast<unsigned long long>(b) << 16) | (static_cast<unsigned long long>(c) << 32));
    }
  return px;
}

int Distinct(int type, int x, int y) {
  switch (type) {
    case 1: return ((x * 3 + y * 5 + (x >> 2)) % 7) < 3;
    case 2: return (x * 3 + y * 7) & 15;
    default: return Pattern(1, x, y) | (type >= 32 ? (x & 0xFF) << 8 : 0);
  }
}

void FillPixels(WA &wa) {
  auto access = wa.GetAccess();
  for (int y = 0; y < wa.GetH(); ++y)
    for (int x = 0; x < wa.GetW(); ++x) {
      WORD v = static_cast<WORD>(Distinct(wa.GetType(), x, y));
      access->SetPixel(x, y, v, static_cast<WORD>(v ^ 0x55), static_cast<WORD>(v + 1));
    }
}

TEST(WACopy, RejectsAndClips) {
  WAHandle a = MakeWA(8, 10, 10), b = MakeWA(8, 10, 10), c = MakeWA(32, 10, 10);
  FillPixels(*a);
  EXPECT_EQ(ReadWriteWA::Copy(b.get(), POINT{0, 0}, a.get(), POINT{0, 0}, 0, 5, 12), 0);
  EXPECT_EQ(ReadWriteWA::Copy(b.get(), POINT{0, 0}, a.get(), POINT{0, 0}, 5, -1, 12), 0);
  EXPECT_EQ(ReadWriteWA::Copy(c.get(), POINT{0, 0}, a.get(), POINT{0, 0}, 5, 5, 12), 0);
  EXPECT_EQ(ReadWriteWA::Copy(b.get(), POINT{0, 0}, a.get(), POINT{50, 50}, 5, 5, 12), 1);
  EXPECT_EQ(ReadWriteWA::Copy(b.get(), POINT{0, 0}, a.get(), POINT{INT_MAX - 2, 0}, INT_MAX, 5, 12), 1);
  EXPECT_EQ(Snapshot(*b), std::vector<unsigned long long>(100, 0));

  // partly outside both: only the common part lands, at the right place
  POINT dst{-2, 7}, src{6, -1};
  EXPECT_EQ(ReadWriteWA::Copy(*b, &dst, *a, &src, 5, 5, 12), 1);
  auto before = Snapshot(*a), after = Snapshot(*b);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      bool inside = x >= 0 && x < 3 && y >= 7 && y < 10 && (x + 8) < 10 && (y - 8) >= 0;
      EXPECT_EQ(after[y * 10 + x], inside ? before[(y - 8) * 10 + x + 8] : 0) << x << "," << y;
    }
}

TEST(WACopy, RopTableOnBits) {
  // destination bits 0011, source bits 0101 in each nibble: every (d, s) pair appears
  for (int rop = 0; rop < 16; ++rop) {
    WAHandle dst = MakeWA(1, 16, 1), src = MakeWA(1, 16, 1);
    dst->GetAccess()->GetWriteRow(0)[0] = 0x33, dst->GetAccess()->GetWriteRow(0)[1] = 0x33;
    src->GetAccess()->GetWriteRow(0)[0] = 0x55, src->GetAccess()->GetWriteRow(0)[1] = 0x55;
    // an unaligned run exercises the bit-by-bit path, an aligned one the byte path
    ReadWriteWA::Copy(dst.get(), POINT{0, 0}, src.get(), POINT{0, 0}, 8, 1, rop);
    ReadWriteWA::Copy(dst.get(), POINT{9, 0}, src.get(), POINT{9, 0}, 7, 1, rop);
    auto r = dst->GetReadAccess();
    for (int x = 0; x < 16; ++x) {
      int d = (0x33 >> (7 - x % 8)) & 1, s = (0x55 >> (7 - x % 8)) & 1;
      WORD got = 9;
      r->GetPixel(x, 0, &got, nullptr, nullptr);
      int expected = x == 8 ? d : (rop >> (d + 2 * s)) & 1;
      EXPECT_EQ(got, expected) << "rop " << rop << " x " << x;
    }
  }
}

TEST(WACopy, RopTableOnLongRuns) {
  // runs long enough for the word-at-a-time loop and its tail, and for the vector loops of the
  // wider instruction sets (157 bytes: two 64-byte steps and more), at an offset: every byte
  // (and, for 1-bit areas, every bit of an aligned run and its last partial byte) against the table
  for (int type : {1, 8}) {
    for (int bytes : {29, 157}) {
      const int w = type == 1 ? bytes * 8 - 3 : bytes - 3, x0 = type == 1 ? 8 : 1;
      for (int rop = 0; rop < 16; ++rop) {
        WAHandle dst = MakeWA(type, bytes * (type == 1 ? 8 : 1) + 8, 1), src = MakeWA(type, bytes * (type == 1 ? 8 : 1) + 8, 1);
        BYTE *d0 = dst->GetAccess()->GetWriteRow(0), *s0 = src->GetAccess()->GetWriteRow(0);
        for (int i = 0; i < bytes; ++i) d0[i] = BYTE(i * 37 + 11), s0[i] = BYTE(i * 91 + 5);
        std::vector<BYTE> before(d0, d0 + bytes);
        ReadWriteWA::Copy(dst.get(), POINT{x0, 0}, src.get(), POINT{x0, 0}, w, 1, rop);
        const BYTE *r = dst->GetReadAccess()->GetReadRow(0);
        for (int i = 0; i < bytes; ++i)
          for (int b = 0; b < 8; ++b) {
            const int x = type == 1 ? i * 8 + 7 - b : i;
            const int d = (before[size_t(i)] >> b) & 1, s = (s0[i] >> b) & 1;
            const int expected = x >= x0 && x < x0 + w ? (rop >> (d + 2 * s)) & 1 : d;
            ASSERT_EQ((r[i] >> b) & 1, expected)
                << "type " << type << " run " << bytes << " rop " << rop << " byte " << i << " bit " << b;
          }
      }
    }
  }
}

TEST(WACopy, NamedRopsOnBitsAndBytes) {
  struct Case {
    int rop;
    BYTE dst, src, expected;
  };
  const Case bits[] = {{6, 0xF0, 0x3C, 0xCC},    // exclusive or: inverts where the source is 1
                       {14, 0xF0, 0x0F, 0xFF},   // or: sets them
                       {2, 0xFF, 0x0F, 0xF0},    // clears destination bits where the source is 1
                       {8, 0xF0, 0x3C, 0x30},    // and
                       {4, 0xF0, 0x3C, 0x0C},    // source bits where the destination is 0
                       {12, 0xF0, 0x3C, 0x3C}};  // copy
  for (int type : {1, 8}) {
    for (const Case &c : bits) {
      int w = type == 1 ? 8 : 1;
      WAHandle dst = MakeWA(type, 8, 1), src = MakeWA(type, 8, 1);
      dst->GetAccess()->GetWriteRow(0)[0] = c.dst;
      src->GetAccess()->GetWriteRow(0)[0] = c.src;
      ReadWriteWA::Copy(dst.get(), POINT{0, 0}, src.get(), POINT{0, 0}, w, 1, c.rop);
      EXPECT_EQ(dst->GetReadAccess()->GetReadRow(0)[0], c.expected) << "type " << type << " rop " << c.rop;
    }
  }
}

TEST(WACopy, RopIgnoredForOtherTypes) {
  for (int type : {2, 16, 32, 64}) {
    WAHandle dst = MakeWA(type, 6, 2), src = MakeWA(type, 6, 2);
    FillPixels(*src);
    ReadWriteWA::Copy(dst.get(), POINT{0, 0}, src.get(), POINT{0, 0}, 6, 2, 6);
    EXPECT_EQ(Snapshot(*dst), Snapshot(*src)) << "type " << type;
  }
}

// A copy of whole rows into whole strips takes the source's pages instead of their bytes;
// everything else is copied byte by byte, and either side written later leaves the other
// as it was.
TEST(WACopy, WholeStripsShareTheSourcesPages) {
  struct Case {
    const char *name;
    int type, width, srcH, dstH, sy, dy, h, rop;
    std::vector<std::pair<int, int>> shared;  // (destination strip, source strip)
  };
  // 400 colour pixels: 1200-byte rows, 27 to a strip (the last strip of 100 rows has 19)
  const Case cases[] = {
      {"whole picture", 16, 400, 100, 100, 0, 0, 100, 12, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {"a strip down", 16, 400, 100, 100, 27, 0, 73, 12, {{0, 1}, {1, 2}}},  // 19 rows into 27: copied
      {"rows off the strips", 16, 400, 100, 100, 1, 0, 99, 12, {}},
      {"padded rows", 16, 401, 100, 100, 0, 0, 100, 12, {}},
      {"raster operation", 8, 1200, 100, 100, 0, 0, 100, 6, {}},
      {"16-bit grey, operation ignored", 32, 600, 60, 60, 0, 0, 60, 6, {{0, 0}, {1, 1}, {2, 2}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WAHandle src = MakeWA(c.type, c.width, c.srcH), dst = MakeWA(c.type, c.width, c.dstH);
    FillRows(*src, 1);
    FillRows(*dst, 2);
    const int stride = src->GetBPLine(), rowBytes = (c.width * src->GetBPP() + 7) / 8;
    ASSERT_EQ(ReadWriteWA::Copy(dst.get(), POINT{0, c.dy}, src.get(), POINT{0, c.sy}, c.width, c.h, c.rop), 1);
    auto pages = [&]() {
      for (int k = 0; k * dst->GetBandSize() < c.dstH; ++k) {
        const auto listed = std::find_if(c.shared.begin(), c.shared.end(), [&](auto p) { return p.first == k; });
        for (int j = 0; j * src->GetBandSize() < c.srcH; ++j)
          EXPECT_EQ(Strip(*dst, k).page == Strip(*src, j).page, listed != c.shared.end() && listed->second == j)
              << "strip " << k << " and the source's " << j;
      }
    };
    // the destination as it should be: its own bytes (seed) where the copy did not reach
    auto check = [&](int seed, int srcSeed, const char *when) {
      auto r = dst->GetReadAccess();
      long wrong = 0;
      for (int y = 0; y < c.dstH; ++y)
        for (int x = 0; x < stride; ++x) {
          const bool copied = y >= c.dy && y < c.dy + c.h && x < rowBytes;
          const BYTE d = Pattern(seed, x, y), s = Pattern(srcSeed, x, y - c.dy + c.sy);
          const BYTE expected = !copied ? d : c.rop == 12 || c.type != 8 ? s : BYTE(d ^ s);
          wrong += r->GetReadRow(y)[x] != expected;
        }
      EXPECT_EQ(wrong, 0) << when;
    };
    pages();
    check(2, 1, "after the copy");
    FillRows(*dst, 3);  // the destination written: the source keeps its bytes
    EXPECT_EQ(CountWrong(*src, 1), 0);
    ASSERT_EQ(ReadWriteWA::Copy(dst.get(), POINT{0, c.dy}, src.get(), POINT{0, c.sy}, c.width, c.h, c.rop), 1);
    pages();
    FillRows(*src, 4);  // and the other way round
    check(3, 1, "after the source was written");
  }
}

TEST(WACopy, StripHeldByAnAccessIsCopiedIntoInPlace) {
  // a row pointer of the destination that an access object holds goes on showing the strip
  WAHandle src = MakeWA(16, 400, 30), dst = MakeWA(16, 400, 30);
  FillRows(*src, 1);
  auto held = dst->GetAccess();
  BYTE *row = held->GetWriteRow(0);
  ASSERT_EQ(ReadWriteWA::Copy(dst.get(), POINT{0, 0}, src.get(), POINT{0, 0}, 400, 30, 12), 1);
  EXPECT_NE(Strip(*dst, 0).page, Strip(*src, 0).page);
  EXPECT_EQ(Strip(*dst, 1).page, Strip(*src, 1).page);
  EXPECT_EQ(row[5], Pattern(1, 5, 0));
  row[5] = BYTE(~row[5]);
  EXPECT_EQ(dst->GetReadAccess()->GetReadRow(0)[5], BYTE(~Pattern(1, 5, 0)));
  EXPECT_EQ(CountWrong(*src, 1), 0);
}

struct MoveCase {
  int type, width;
  int sx, sy, dx, dy, w, h, rop;
};

class WACopyInside : public ::testing::TestWithParam<MoveCase> {};

TEST_P(WACopyInside, OverlappingMoveReadsEverySourcePixelFirst) {
  const MoveCase &m = GetParam();
  const int height = 100;
  WAHandle wa = MakeWA(m.type, m.width, height);
  ASSERT_LT(wa->GetBandSize(), 40);  // the moves cross strips
  FillPixels(*wa);
  auto before = Snapshot(*wa);
  EXPECT_EQ(ReadWriteWA::Copy(wa.get(), POINT{m.dx, m.dy}, wa.get(), POINT{m.sx, m.sy}, m.w, m.h, m.rop), 1);
  auto after = Snapshot(*wa);
  long wrong = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < m.width; ++x) {
      unsigned long long expected = before[y * m.width + x];
      if (x >= m.dx && x < m.dx + m.w && y >= m.dy && y < m.dy + m.h) {
        unsigned long long s = before[(y - m.dy + m.sy) * m.width + (x - m.dx + m.sx)];
        expected = m.rop == 12 || m.type != 1 ? s : (m.rop >> (int(expected) + 2 * int(s))) & 1;
      }
      wrong += after[y * m.width + x] != expected;
    }
  EXPECT_EQ(wrong, 0);
}

std::vector<MoveCase> Moves() {
  std::vector<MoveCase> cases;
  const struct {
    int type, width;
  } types[] = {{1, 8000}, {2, 2000}, {4, 1000}, {8, 1000}, {16, 333}, {32, 500}, {64, 166}};
  const int shifts[][2] = {{3, 5}, {-3, -5}, {5, -40}, {0, 33}, {-7, 0}, {9, 0}, {1, 1}};
  for (const auto &t : types)
    for (const auto &s : shifts) {
      int sx = 20, sy = 45;
      cases.push_back(MoveCase{t.type, t.width, sx, sy, sx + s[0], sy + s[1], t.width - 40, 50, 12});
    }
  cases.push_back(MoveCase{1, 8000, 20, 45, 23, 50, 7000, 50, 6});
  cases.push_back(MoveCase{1, 8000, 20, 45, 13, 10, 7000, 50, 6});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, WACopyInside, ::testing::ValuesIn(Moves()));

}  // namespace
