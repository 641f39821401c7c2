// Outline chains: step bytes, the worked chains, a chain reaching its cap, and painting.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "fragtesting.h"
#include "outlinechain.h"

using namespace fragtest;
using namespace frg;

namespace {

struct Table {
  OutlineChainTable *t = nullptr;
  ~Table() { ReleaseChainTable(t); }
  std::vector<const OutlineChain *> Chains() const {
    std::vector<const OutlineChain *> v;
    for (int i = 0; t && i < t->count; ++i)
      if (t->slots[i]) v.push_back(t->slots[i]);
    return v;
  }
  std::vector<BYTE> Bytes(const OutlineChain *c) const { return std::vector<BYTE>(c->steps, c->steps + c->used); }
};

const RECT kNoArea{0, 0, 0, 0};

}  // namespace

TEST(OutlineChain, WorkedChains) {
  {  // One inside pixel at (0, 0): one closed chain in the second slot.
    Frag m = Mask(0, 0, 3, 4);
    Write(m.get(), 0, 0, 255);
    Table tb;
    ASSERT_EQ(TraceOutlineChains(m.get(), kNoArea, 0, 0, &tb.t), 1);
    ASSERT_NE(tb.t, nullptr);
    EXPECT_EQ(tb.t->slots[0], nullptr);
    const OutlineChain *c = tb.t->slots[1];
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->closed, 1);
    EXPECT_EQ(c->startX, 1);
    EXPECT_EQ(c->startY, 1);
    EXPECT_EQ(tb.Bytes(c), (std::vector<BYTE>{64, 0, 128, 192}));
    EXPECT_EQ(tb.Chains().size(), 1u);
  }
  {  // Nothing inside, and an inverted mask of only 0: empty tables.
    for (int inverted : {0, 1}) {
      Frag m = Mask(0, 0, 5, 5);
      Table tb;
      ASSERT_EQ(TraceOutlineChains(m.get(), kNoArea, inverted, 0, &tb.t), 1);
      EXPECT_TRUE(tb.Chains().empty());
    }
  }
}

TEST(OutlineChain, InvertedBlockIsRingedFromOutside) {
  ZkWA2000::WA *wa = NewWA(8, 2, 2, nullptr);
  ASSERT_NE(wa, nullptr);
  Frag m(CreateMaskUsingWA(wa, 0, 0));
  wa->Release();
  Fill(m.get(), 255);
  Table tb;
  ASSERT_EQ(TraceOutlineChains(m.get(), kNoArea, 1, 0, &tb.t), 1);
  auto chains = tb.Chains();
  ASSERT_EQ(chains.size(), 1u);
  const OutlineChain *c = chains[0];
  EXPECT_EQ(c->closed, 1);
  EXPECT_EQ(c->startX, 2);
  EXPECT_EQ(c->startY, 2);
  // Up 2, left 2, down 2, right 2.
  EXPECT_EQ(tb.Bytes(c), (std::vector<BYTE>{0 | 1, 64 | 1, 192 | 1, 128 | 1}));
}

TEST(OutlineChain, RunsAreCodedAtTheEndOrTheFront) {
  Table back, front;
  back.t = NewChainTable();
  front.t = NewChainTable();
  for (int x = 0; x < 65; ++x) ASSERT_EQ(AddOutlineStep(POINT{x, 0}, POINT{x + 1, 0}, OUTLINE_RIGHT, back.t), 1);
  for (int x = 64; x >= 0; --x) ASSERT_EQ(AddOutlineStep(POINT{x, 0}, POINT{x + 1, 0}, OUTLINE_RIGHT, front.t), 1);
  EXPECT_EQ(back.Bytes(back.Chains().at(0)), (std::vector<BYTE>{191, 128}));
  EXPECT_EQ(front.Bytes(front.Chains().at(0)), (std::vector<BYTE>{128, 191}));
  const OutlineChain *c = front.Chains().at(0);
  EXPECT_EQ(c->startX, 0);
  EXPECT_EQ(c->endX, 65);
  EXPECT_LE(c->bounds.left, -1);
  EXPECT_GE(c->bounds.right, 66);
}

TEST(OutlineChain, ClipClosesAShapeCutByTheImageArea) {
  Frag m = Mask(0, 0, 10, 10);
  Fill(m.get(), 255);
  Table tb;
  ASSERT_EQ(TraceOutlineChains(m.get(), RECT{2, 3, 6, 8}, 0, 1, &tb.t), 1);
  auto chains = tb.Chains();
  ASSERT_EQ(chains.size(), 1u);
  EXPECT_EQ(chains[0]->closed, 1);
  EXPECT_EQ(chains[0]->bounds.left, 1);
  EXPECT_EQ(chains[0]->bounds.bottom, 9);
}

TEST(OutlineChain, ClipCountsTheAreasFirstAndLastColumnsInside) {
  // an empty mask under the image area: each pixel of the area's first and last columns
  // counts inside (its neighbours keep their values), so each is ringed on its own; the
  // first and last rows are not
  Frag m = Mask(0, 0, 10, 10);
  Fill(m.get(), 0);
  Table tb;
  ASSERT_EQ(TraceOutlineChains(m.get(), RECT{2, 3, 6, 8}, 0, 1, &tb.t), 1);
  std::vector<std::tuple<LONG, LONG, LONG, LONG>> got, want;
  for (const OutlineChain *c : tb.Chains()) {
    EXPECT_EQ(c->closed, 1);
    got.emplace_back(c->bounds.left, c->bounds.top, c->bounds.right, c->bounds.bottom);
  }
  for (int x : {2, 5})
    for (int y = 3; y < 8; ++y) want.emplace_back(x - 1, y - 1, x + 2, y + 2);  // the unit square widened by 1
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
}

TEST(OutlineChain, ANoisyOutlineBeyondTheCapIsStillTraced) {
  // A comb: one solid row and a row of single-pixel teeth, 4 step bytes a tooth.
  const int w = 9000;
  Frag m = Mask(0, 0, w, 4);
  {
    ZkWA2000::WA *wa = GetMaskWA(m.get());
    ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = wa->GetAccess();
    std::fill_n(acc->GetWriteRow(0), w, 255);
    BYTE *teeth = acc->GetWriteRow(1);
    for (int x = 0; x < w; x += 2) teeth[x] = 255;
    wa->Release();
    FrgInternalDataChanged(m.get());
  }
  Table tb;
  ASSERT_EQ(TraceOutlineChains(m.get(), kNoArea, 0, 0, &tb.t), 1);
  // Every unit edge of the shape is in some chain: as many unit steps as inside pixels have
  // outside neighbours.
  Pixels p = Read(m.get());
  auto in = [&](int x, int y) { return p.At(x, y) >= 128; };
  long long edges = 0;
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x)
      if (in(x, y)) edges += !in(x - 1, y) + !in(x + 1, y) + !in(x, y - 1) + !in(x, y + 1);
  long long units = 0;
  for (const OutlineChain *c : tb.Chains())
    for (int i = 0; i < c->used; ++i) units += (c->steps[i] & 63) + 1;
  EXPECT_EQ(units, edges);
  EXPECT_GT(tb.Chains().size(), 1u);
}

TEST(OutlineChain, PaintsTheInsidePixelsAlongTheEdge) {
  // A 3 x 3 block at (5, 5) of a mask at (2, 1), painted white at 1:1 on black.
  Frag m = Mask(2, 1, 12, 12);
  for (int y = 5; y < 8; ++y)
    for (int x = 5; x < 8; ++x) Write(m.get(), x, y, 255);
  Table tb;
  ASSERT_EQ(TraceOutlineChains(m.get(), kNoArea, 0, 0, &tb.t), 1);

  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 20, -20, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void *bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bmp);
  PatBlt(dc, 0, 0, 20, 20, BLACKNESS);
  ASSERT_EQ(PaintOutlineChains(tb.t, POINT{2, 1}, ZKXFORM(), RECT{0, 0, 20, 20}, dc, 0, 1,
                               static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)), PATCOPY),
            1);
  GdiFlush();
  auto *px = static_cast<DWORD *>(bits);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      bool block = x >= 5 && x < 8 && y >= 5 && y < 8, centre = x == 6 && y == 6;
      EXPECT_EQ((px[y * 20 + x] & 0xFFFFFF) != 0, block && !centre) << x << "," << y;
    }
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
}

TEST(OutlineChain, PaintsOneWindowPixelInsideAtZoomWithRowsReversed) {
  // A 4 x 3 block at image (2, 1) of a 10-row image shown at zoom 2, row 0 at the bottom:
  // window columns 4 .. 11, rows 12 .. 17; the outline is the ring just inside them.
  Frag m = Mask(0, 0, 8, 6);
  for (int y = 1; y < 4; ++y)
    for (int x = 2; x < 6; ++x) Write(m.get(), x, y, 255);
  Table tb;
  ASSERT_EQ(TraceOutlineChains(m.get(), kNoArea, 0, 0, &tb.t), 1);
  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 24, -24, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void *bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bmp);
  PatBlt(dc, 0, 0, 24, 24, BLACKNESS);
  ZKXFORM xf(XFFACT(0, 40, 0, 20), XFFACT(0, 20, 10, 0));
  ASSERT_EQ(PaintOutlineChains(tb.t, POINT{0, 0}, xf, RECT{0, 0, 20, 10}, dc, 0, 1,
                               static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)), PATCOPY),
            1);
  GdiFlush();
  auto *px = static_cast<DWORD *>(bits);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      bool box = x >= 4 && x < 12 && y >= 12 && y < 18;
      bool ring = box && (x == 4 || x == 11 || y == 12 || y == 17);
      EXPECT_EQ((px[y * 24 + x] & 0xFFFFFF) != 0, ring) << x << "," << y;
    }
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
}
