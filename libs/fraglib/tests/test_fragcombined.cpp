// Combined fragments against a set oracle: random joins of plain and inverted shapes
// into plain and inverted combinations, checked pixel by pixel while the cached mask
// grows; and the stored tables of the worked cases.
#include <random>
#include <vector>

#include "fragtesting.h"

using namespace fragtest;

namespace {

// Checks combined fragments in two ways: against a model that applies the same joins pixel by
// pixel, and against results worked out by hand. In the random test a Grid follows the combination
// through each join and inversion, and is compared with the point test on some steps and with
// masks at the end. The other tests cover the normalised tables, creation, bounds, moving and
// drawing into a mask. Each test builds its own fragments, so they can run in any order.
constexpr int kLo = -6, kHi = 46;  // the grid the oracle keeps, beyond every shape

// One char per pixel, 0 or 1, in 52 rows of 52. At takes image coordinates and does not check
// them: (0, 0) lands at index 6 * 52 + 6 = 318.
struct Grid {
  std::vector<char> v = std::vector<char>((kHi - kLo) * (kHi - kLo), 0);
  char &At(int x, int y) { return v[(y - kLo) * (kHi - kLo) + (x - kLo)]; }
};

// The pixels a fragment selects over the grid, read from a mask of it.
Grid SelectionOf(FRAGMENT *f) {
  LVRECT all{kLo, kLo, kHi - kLo, kHi - kLo};
  Frag m(CreateMaskIndirect(f, &all));
  EXPECT_TRUE(m);
  Grid g;
  for (int y = kLo; y < kHi; ++y)
    for (int x = kLo; x < kHi; ++x) g.At(x, y) = Selected(m.get(), x, y);
  return g;
}

// The braces evaluate the four random calls from left to right, so a seed gives the same rectangle
// on each run. The triangle is built from that rectangle too, with its second corner 2 below the
// top.
FRAGMENT *RandomShape(std::mt19937 &rng) {
  std::uniform_int_distribution<int> pos(-4, 36), size(1, 14), kind(0, 2);
  LVRECT r{pos(rng), pos(rng), size(rng), size(rng)};
  switch (kind(rng)) {
    case 0:
      return CreateRectFrg(&r, 0);
    case 1:
      return CreateEllipticFrg(&r, 0);
    default: {
      POINT p[] = {{r.x, r.y}, {r.x + r.width, r.y + 2}, {r.x + 3, r.y + r.height}};
      return CreatePolygonFrg(p, 3, ALTERNATE, 0);
    }
  }
}

TEST(FragCombined, RandomJoinsAgreeWithTheSetOracle) {
  std::mt19937 rng(20261214);
  for (int run = 0; run < 8; ++run) {
    SCOPED_TRACE(run);
    Frag c(CreateComplexFrg(0, nullptr));
    ASSERT_TRUE(c);
    Grid cur;
    if (run % 3 == 0) {  // start from an inverted (everything selected) combination
      // The flag and the model have to change together: an empty combination selects nothing, so
      // inverting it selects the whole grid.
      SetFrgInversion(c.get(), 1);
      for (char &b : cur.v) b = 1;
    }
    for (int step = 0; step < 8; ++step) {
      SCOPED_TRACE(step);
      Frag item(RandomShape(rng));
      SetFrgInversion(item.get(), rng() % 3 == 0);
      const int table = (int)(rng() % 16);
      // Taken after the item's inversion was set, so the model sees the pixels the item really
      // selects and needs no inversion rule of its own.
      Grid in = SelectionOf(item.get());
      ASSERT_EQ(AddToComplexFrg(c.get(), item.get(), table), 1);
      // The bit number is 1 for a pixel already selected plus 2 for one in the item. With table 2,
      // a pixel only in the combination reads bit 1 and stays, while one in both reads bit 3 and
      // is dropped.
      for (size_t i = 0; i < cur.v.size(); ++i) cur.v[i] = (table >> (cur.v[i] + 2 * in.v[i])) & 1;
      // every stored table has bit 0 clear
      FRGITEM it;
      // The index equals step because each join must store one item, whatever its table.
      ASSERT_EQ(GetComplexFrgItem(c.get(), step, &it), 1);
      EXPECT_EQ(it.table & 1, 0);
      // The item's own inversion has to be folded into the table, so what is stored is the plain
      // shape.
      EXPECT_EQ(IsFrgInverted(it.item), 0);
      // The getter hands out a reference, which is released here.
      DeleteFragment(it.item);
      if (rng() % 4 == 0) {  // invert the whole combination now and then
        SetFrgInversion(c.get(), !IsFrgInverted(c.get()));
        for (char &b : cur.v) b = !b;
      }
      // Steps 1, 3, 5 and 7 are not compared, so the next comparison covers two joins at once, and
      // step 7 is first seen by the checks after the loop.
      if (step % 2 == 1) continue;  // let items pile up before the cache is used again
      for (int y = kLo; y < kHi; ++y)
        for (int x = kLo; x < kHi; ++x) ASSERT_EQ(Selected(c.get(), x, y), cur.At(x, y) != 0) << x << "," << y;
    }
    // a copy and a cache built from scratch agree with the incremental one
    Frag copy(CreateFragmentIndirect(c.get()));
    FrgInternalDataChanged(c.get());
    Grid fresh = SelectionOf(c.get()), copied = SelectionOf(copy.get());
    // Whole vectors can be compared because both sides hold strictly 0 or 1.
    EXPECT_EQ(fresh.v, cur.v);
    EXPECT_EQ(copied.v, cur.v);
  }
}

TEST(FragCombined, StoredTablesOfTheWorkedCases) {
  LVRECT a{0, 0, 10, 10}, b{5, 5, 10, 10};
  Frag ra(CreateRectFrg(&a, 0)), rb(CreateRectFrg(&b, 0)), rbInv(CreateRectFrg(&b, 1));
  FRGITEM it;

  Frag c(CreateComplexFrg(0, nullptr));
  ASSERT_EQ(AddToComplexFrg(c.get(), ra.get(), FRGC_ADD), 1);
  ASSERT_EQ(AddToComplexFrg(c.get(), rb.get(), FRGC_SUBTRACT), 1);
  // The squares cover 0 to 9 and 5 to 14 on both axes, so the three points lie in the first only,
  // in both, and in the second only.
  EXPECT_TRUE(Selected(c.get(), 2, 2));
  EXPECT_FALSE(Selected(c.get(), 7, 7));
  EXPECT_FALSE(Selected(c.get(), 12, 12));

  Frag inv(CreateComplexFrg(0, nullptr));
  SetFrgInversion(inv.get(), 1);
  ASSERT_EQ(AddToComplexFrg(inv.get(), ra.get(), FRGC_ADD), 1);
  ASSERT_EQ(GetComplexFrgItem(inv.get(), 0, &it), 1);
  // The stored pixels are the complement of the selected ones, so a union must remove the item
  // from them: keep where stored and not in the item, which is bit 1 alone, or 2.
  EXPECT_EQ(it.table, 2);
  DeleteFragment(it.item);
  EXPECT_EQ(IsFrgInverted(inv.get()), 1);

  Frag c13(CreateComplexFrg(0, nullptr));
  ASSERT_EQ(AddToComplexFrg(c13.get(), ra.get(), 13), 1);
  ASSERT_EQ(GetComplexFrgItem(c13.get(), 0, &it), 1);
  // Table 13 is binary 1101, and its bit 0 would select pixels outside both. The complement 15 -
  // 13 = 2 is stored instead, and the combination turns inverted to make up for it.
  EXPECT_EQ(it.table, 2);
  DeleteFragment(it.item);
  EXPECT_EQ(IsFrgInverted(c13.get()), 1);

  Frag ci(CreateComplexFrg(0, nullptr));
  ASSERT_EQ(AddToComplexFrg(ci.get(), rbInv.get(), FRGC_ADD), 1);
  ASSERT_EQ(GetComplexFrgItem(ci.get(), 0, &it), 1);
  // A union with the inverted square selects what the plain square leaves out, which is table 11.
  // Bit 0 is set, so 15 - 11 = 4 is stored and the combination is inverted.
  EXPECT_EQ(it.table, 4);
  // Read before the release below: one reference belongs to the combination and one to this
  // caller.
  const int before = it.item->shareCount;
  DeleteFragment(it.item);
  EXPECT_EQ(before, 2);
  EXPECT_EQ(IsFrgInverted(ci.get()), 1);
  EXPECT_EQ(GetComplexFrgItem(ci.get(), 1, &it), 0);
  EXPECT_EQ(GetComplexFrgItem(ci.get(), -1, &it), 0);
  EXPECT_EQ(GetComplexFrgItem(ci.get(), 0, nullptr), 0);
}

TEST(FragCombined, CreationBoundsMovesAndMasks) {
  EXPECT_EQ(CreateComplexFrg(-1, nullptr), nullptr);
  EXPECT_EQ(CreateComplexFrg(2, nullptr), nullptr);
  LVRECT a{10, 10, 5, 5}, b{30, 0, 2, 2};
  Frag ra(CreateRectFrg(&a, 0)), rb(CreateRectFrg(&b, 0));
  FRGITEM items[] = {{FRGC_ADD, ra.get()}, {FRGC_ADD, rb.get()}};
  Frag c(CreateComplexFrg(2, items));
  ASSERT_TRUE(c);
  EXPECT_EQ(GetComplexFrgItemNum(c.get()), 2);
  LVRECT bound;
  ASSERT_TRUE(GetFragmentBoundRect(c.get(), &bound));
  // The squares span x from 10 to 31 and y from 0 to 14, hence 22 by 15.
  EXPECT_TRUE(bound.x == 10 && bound.y == 0 && bound.width == 22 && bound.height == 15);
  FRGITEM bad[] = {{FRGC_ADD, ra.get()}, {FRGC_ADD, nullptr}};
  // A single null item makes the whole creation fail.
  EXPECT_EQ(CreateComplexFrg(2, bad), nullptr);

  Frag m(GetComplexFrgMask(c.get()));
  ASSERT_TRUE(m);
  // The squares do not overlap, so 25 + 4 pixels are set.
  EXPECT_EQ(Read(m.get()).Count(255), 29);
  POINT o{110, 100};
  // The bound's corner goes from (10, 0) to (110, 100), so both items shift by 100 on each axis.
  ASSERT_EQ(SetFragmentOriginPoint(c.get(), &o), 1);
  EXPECT_TRUE(Selected(c.get(), 110, 110));
  EXPECT_TRUE(Selected(c.get(), 130, 100));
  EXPECT_FALSE(Selected(c.get(), 10, 10));

  // an empty combination: nothing, or everything when inverted
  Frag none(CreateComplexFrg(0, nullptr));
  EXPECT_FALSE(Selected(none.get(), 0, 0));
  SetFrgInversion(none.get(), 1);
  EXPECT_TRUE(Selected(none.get(), 0, 0));
  Frag nm(GetComplexFrgMask(none.get()));
  LVRECT mr;
  ASSERT_TRUE(GetMaskRect(nm.get(), &mr));
  // An empty combination still yields a mask, of the smallest size, 1 by 4.
  EXPECT_TRUE(mr.x == 0 && mr.y == 0 && mr.width == 1 && mr.height == 4);
  // A combination cannot become an item of itself.
  EXPECT_EQ(AddToComplexFrg(none.get(), none.get(), FRGC_ADD), 0);
}

TEST(FragCombined, DrawsIntoMasksThroughItsCache) {
  LVRECT a{2, 2, 4, 4};
  Frag ra(CreateRectFrg(&a, 0));
  Frag c(CreateComplexFrg(0, nullptr));
  AddToComplexFrg(c.get(), ra.get(), FRGC_ADD);
  SetFrgInversion(c.get(), 1);  // everything but the square
  Frag mask = Mask(0, 0, 8, 8);
  ASSERT_EQ(PutFragmentToMask(mask.get(), c.get(), FRGC_ADD), 1);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(Selected(mask.get(), x, y), !(x >= 2 && x < 6 && y >= 2 && y < 6)) << x << "," << y;
  EXPECT_EQ(EnableFrgEdgeAntialiasing(c.get(), 1), 0);
  EXPECT_EQ(EnableSwappingFrg(c.get(), 1), 1);
  EXPECT_EQ(EnableSwappingFrg(c.get(), 0), 1);
}

}  // namespace
