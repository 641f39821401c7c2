// Row sources and the 2x zoom.
#include <gtest/gtest.h>

#include <vector>

#include "imagesinks.h"
#include "rowsource.h"

namespace {

// A source of rows given top first.
struct Rows : Image {
  std::vector<std::vector<BYTE>> rows;
  int bpp, next = 0;
  Rows(std::vector<std::vector<BYTE>> r, int b) : rows(std::move(r)), bpp(b) {}
  int GetWidth() override { return int(rows[0].size()) / bpp; }
  int GetHeight() override { return int(rows.size()); }
  int GetRowsLeft() override { return int(rows.size()) - next; }
  int GetBytesPerPixel() override { return bpp; }
  void GetRow(BYTE *dst) override { std::copy(rows[size_t(next)].begin(), rows[size_t(next)].end(), dst), ++next; }
};

std::vector<std::vector<BYTE>> All(Image &img) {
  std::vector<std::vector<BYTE>> out;
  while (img.GetRowsLeft() > 0) {
    out.emplace_back(size_t(img.GetWidth() * img.GetBytesPerPixel()), 0xEE);
    img.GetRow(out.back().data());
  }
  return out;
}

}  // namespace

TEST(ZoomTables, Shapes) {
  using namespace zoomtables;
  struct Anchor {
    int d, q;
  } anchors[] = {{0, 0},     {1, 60},     {2, 80},     {8, 128},     {16, 154},    {64, 204},   {255, 254},
                 {-1, 39},   {-2, 71},    {-8, 125},   {-16, 151},   {-64, 203},   {-255, 253}};
  for (const Anchor &a : anchors) EXPECT_EQ(Quantize(a.d), a.q) << a.d;
  for (int d = 1; d <= 255; ++d) {
    ASSERT_EQ(Quantize(d) % 2, 0) << d;
    ASSERT_EQ(Quantize(-d) % 2, 1) << d;
    if (d > 1) {
      ASSERT_GE(Quantize(d), Quantize(d - 1));
      ASSERT_GE(Quantize(-d), Quantize(-(d - 1)));
    }
  }
  for (int k = -254; k <= 254; ++k) {
    if ((k & 1) || k >= -1) {
      ASSERT_EQ(StepA(k), -120) << k;
      ASSERT_EQ(StepB(k), -120) << k;
    } else if (k <= -114) {
      ASSERT_EQ(StepA(k), k + 136) << k;
      ASSERT_EQ(StepB(k), k + 136) << k;
    }
  }
  struct Step {
    int k, a, b;
  } steps[] = {{-80, 54, 54}, {-64, 70, 56}, {-28, 100, -999}, {-24, 100, -999}, {-30, -999, 64},
               {-10, 74, 72}, {-8, 64, 64},  {-6, 52, 52},     {-4, 28, 28},     {-2, -60, -60}};
  for (const Step &s : steps) {
    if (s.a != -999) {
      EXPECT_EQ(StepA(s.k), s.a) << s.k;
    }
    if (s.b != -999) {
      EXPECT_EQ(StepB(s.k), s.b) << s.k;
    }
  }
  struct Corr {
    int s, c;
  } corr[] = {{-120, 0}, {134, 0}, {135, -1}, {136, 1}, {174, 1}, {175, -2}, {195, -3}, {207, -4}, {215, -5},
              {297, -42}, {298, 42}, {329, -101}, {330, 101}, {341, -141}, {342, 141}, {353, -195}, {354, 195}};
  for (const Corr &c : corr) EXPECT_EQ(Correction(c.s), c.c) << c.s;
}

// Flat areas come out as exact doubling, in both directions; height 1 gives two rows.
TEST(Zoom, FlatAreasDoubleExactly) {
  for (int bpp : {1, 3}) {
    SCOPED_TRACE(bpp);
    std::vector<BYTE> row(size_t(4 * bpp));
    for (size_t i = 0; i < row.size(); ++i) row[i] = BYTE(bpp == 1 ? 77 : 30 + i % 3 * 50);
    Rows src({row}, bpp);
    HZoom h(&src);
    VZoom v(&h);
    EXPECT_EQ(v.GetWidth(), 8);
    EXPECT_EQ(v.GetHeight(), 2);
    auto out = All(v);
    ASSERT_EQ(out.size(), 2u);
    for (const auto &r : out)
      for (int x = 0; x < 8; ++x)
        for (int c = 0; c < bpp; ++c) ASSERT_EQ(r[size_t(x * bpp + c)], row[size_t(c)]) << x;
  }
}

// Across an edge the outputs step apart; each output pair straddles its source sample.
TEST(Zoom, EdgesStayInPlace) {
  Rows src({{10, 10, 10, 200, 200, 200}}, 1);
  HZoom h(&src);
  auto out = All(h);
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0].size(), 12u);
  EXPECT_EQ(out[0][0], 10);
  EXPECT_EQ(out[0][1], 10);
  EXPECT_EQ(out[0][10], 200);
  EXPECT_EQ(out[0][11], 200);
  // rows of a taller source: the first and last rows keep their values
  Rows tall({{5}, {5}, {250}, {250}}, 1);
  VZoom v(&tall);
  auto col = All(v);
  ASSERT_EQ(col.size(), 8u);
  EXPECT_EQ(col[0][0], 5);
  EXPECT_EQ(col[7][0], 250);
}

// Near black or white the stepped-apart pair stops at 0 or 255: enlarged dark noise shows no
// white specks, bright noise no black ones.
TEST(Zoom, StepsStopAtBlackAndWhite) {
  const struct {
    int base;
    bool dark;
  } cases[] = {{0, true}, {216, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.base);
    uint32_t seed = 5;
    std::vector<std::vector<BYTE>> rows(16, std::vector<BYTE>(16));
    for (auto &r : rows)
      for (BYTE &b : r) {
        seed = seed * 1103515245u + 12345u;
        b = BYTE(c.base + int(seed >> 16) % 40);
      }
    Rows src(rows, 1);
    VZoom v(&src);
    HZoom h(&v);
    for (const auto &r : All(h))
      for (BYTE b : r) {
        if (c.dark) ASSERT_LT(b, 160);
        else ASSERT_GT(b, 95);
      }
  }
}

// A 48-bit work area gives 3 bytes a pixel, the high bytes of its samples, top row first.
TEST(Zoom, WorkAreaRows) {
  ZkWA2000::WA *wa = CreateWA(64, 2, 2, nullptr);
  ASSERT_TRUE(wa);
  {
    auto acc = wa->GetAccess();
    for (int y = 0; y < 2; ++y) {
      BYTE *r = acc->GetWriteRow(y);
      for (int i = 0; i < 6; ++i) {
        r[2 * i] = BYTE(0x11 * i);
        r[2 * i + 1] = BYTE(16 * y + i);  // high byte
      }
    }
  }
  WAImage img(wa);
  wa->Release();
  EXPECT_EQ(img.GetBytesPerPixel(), 3);
  auto rows = All(img);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], std::vector<BYTE>({16, 17, 18, 19, 20, 21}));  // the top row is the last stored
  EXPECT_EQ(rows[1], std::vector<BYTE>({0, 1, 2, 3, 4, 5}));
  ZkWA2000::WA *bits = CreateWA(1, 8, 1, nullptr);
  WAImage none(bits);
  bits->Release();
  EXPECT_EQ(none.GetBytesPerPixel(), 0);
  EXPECT_EQ(none.GetRowsLeft(), 0);
}
