// The rectangle helpers, checked against the Windows rules for RECT.
#include <gtest/gtest.h>

#include "lvrect.h"

namespace {

// Compares the fields directly, so the checks do not rest on EqualLVRect, which is itself under
// test; two empty rectangles at different positions count as different here.
bool Same(const LVRECT &a, const LVRECT &b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

TEST(LVRect, ConvertsToAndFromRect) {
  LVRECT in{10, 20, 5, 0};
  RECT r{};
  EXPECT_EQ(LVRectToRect(&r, &in), &in);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right, 15);
  EXPECT_EQ(r.bottom, 20);

  // Right and bottom lie before left and top, so the sizes come out negative: 1 - 3 = -2 and 2 - 4
  // = -2. The conversion must neither swap the edges nor clamp to 0.
  RECT w{3, 4, 1, 2};
  LVRECT out{};
  RectToLVRect(&out, &w);
  EXPECT_TRUE(Same(out, LVRECT{3, 4, -2, -2}));
}

TEST(LVRect, NullPointersDoNothing) {
  LVRECT r{1, 2, 3, 4};
  RECT w{9, 9, 9, 9};
  EXPECT_EQ(LVRectToRect(nullptr, &r), &r);
  EXPECT_EQ(LVRectToRect(&w, nullptr), nullptr);
  EXPECT_EQ(w.left, 9);
  RectToLVRect(&r, nullptr);
  RectToLVRect(nullptr, &w);
  EXPECT_TRUE(Same(r, LVRECT{1, 2, 3, 4}));
  EXPECT_EQ(IntersectLVRect(nullptr, &r, &r), 0);
  // With a null input the call must return 0 and leave its output alone; r is the output here and
  // in the union below, and the last check of this test compares it with its starting value.
  EXPECT_EQ(IntersectLVRect(&r, nullptr, &r), 0);
  EXPECT_EQ(UnionLVRect(&r, &r, nullptr), 0);
  OffsetLVRect(nullptr, 1, 1);
  SetLVRectEmpty(nullptr);
  EXPECT_EQ(EqualLVRect(&r, nullptr), 0);
  EXPECT_TRUE(Same(r, LVRECT{1, 2, 3, 4}));
}

struct PairCase {
  LVRECT a, b;
  // Tested only as zero or nonzero, as is unionResult.
  int intersectResult;
  LVRECT intersection;
  int unionResult;
  LVRECT united;
};

class LVRectPairs : public ::testing::TestWithParam<PairCase> {};

TEST_P(LVRectPairs, IntersectAndUnion) {
  const PairCase &c = GetParam();
  // The 7s make a skipped write visible: an empty result must be stored as all zeros, even when
  // the call returns 0.
  LVRECT out{7, 7, 7, 7};
  EXPECT_EQ(IntersectLVRect(&out, &c.a, &c.b) != 0, c.intersectResult != 0);
  EXPECT_TRUE(Same(out, c.intersection)) << out.x << "," << out.y << "," << out.width << "," << out.height;
  out = LVRECT{7, 7, 7, 7};
  EXPECT_EQ(UnionLVRect(&out, &c.a, &c.b) != 0, c.unionResult != 0);
  EXPECT_TRUE(Same(out, c.united)) << out.x << "," << out.y << "," << out.width << "," << out.height;
  // the output may be one of the inputs
  LVRECT a = c.a;
  IntersectLVRect(&a, &a, &c.b);
  EXPECT_TRUE(Same(a, c.intersection));
  // Reloaded because the intersection above overwrote a.
  a = c.a;
  UnionLVRect(&a, &a, &c.b);
  EXPECT_TRUE(Same(a, c.united));
}

// In the overlapping case x runs from max(0, 5) = 5 to min(10, 15) = 10 and y from max(0, -5) = 0
// to min(10, 5) = 5, giving {5, 0, 5, 5}. A width or height of 0 or less makes an input empty.
INSTANTIATE_TEST_SUITE_P(
    Table, LVRectPairs,
    ::testing::Values(
        // disjoint
        PairCase{{0, 0, 10, 10}, {20, 20, 5, 5}, 0, {0, 0, 0, 0}, 1, {0, 0, 25, 25}},
        // overlapping
        PairCase{{0, 0, 10, 10}, {5, -5, 10, 10}, 1, {5, 0, 5, 5}, 1, {0, -5, 15, 15}},
        // touching edges do not intersect (right and bottom are exclusive)
        PairCase{{0, 0, 10, 10}, {10, 0, 5, 10}, 0, {0, 0, 0, 0}, 1, {0, 0, 15, 10}},
        // one empty input is ignored by the union and empties the intersection
        PairCase{{0, 0, 0, 0}, {5, 5, 2, 2}, 0, {0, 0, 0, 0}, 1, {5, 5, 2, 2}},
        PairCase{{5, 5, 2, 2}, {1, 1, -3, 4}, 0, {0, 0, 0, 0}, 1, {5, 5, 2, 2}},
        // two empty inputs
        PairCase{{3, 3, 0, 5}, {1, 1, 4, 0}, 0, {0, 0, 0, 0}, 0, {0, 0, 0, 0}},
        // containment
        PairCase{{-10, -10, 100, 100}, {1, 2, 3, 4}, 1, {1, 2, 3, 4}, 1, {-10, -10, 100, 100}}));

TEST(LVRect, OffsetEmptyEqual) {
  LVRECT r{1, 2, 3, 4};
  // Only the position moves: 1 - 5 = -4 and 2 + 10 = 12.
  OffsetLVRect(&r, -5, 10);
  EXPECT_TRUE(Same(r, LVRECT{-4, 12, 3, 4}));
  LVRECT same{-4, 12, 3, 4}, other{-4, 12, 3, 5};
  EXPECT_EQ(EqualLVRect(&r, &same), 1);
  EXPECT_EQ(EqualLVRect(&r, &other), 0);
  SetLVRectEmpty(&r);
  EXPECT_TRUE(Same(r, LVRECT{0, 0, 0, 0}));
}

}  // namespace
