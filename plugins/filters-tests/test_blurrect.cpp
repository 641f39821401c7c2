// The Gaussian blur's rectangle buffer: zero when made even over page memory the store kept
// from earlier work areas, and each strip's memory given back once, when the last of its
// rows is handed over, while the other rows stay readable.
#include <gtest/gtest.h>

#include <fraglib.h>

#include <vector>

#include "../../libs/rastercore/pagestore.h"
#include "../blurfx/blurfx.h"

namespace {

namespace probe = ZkWA2000::PageStoreProbe;

struct Kind {
  int bytes, type;
};
const Kind kKinds[] = {{1, 8}, {2, 32}, {3, 16}, {6, 64}};

TEST(BlurRect, ZeroWhenMadeOverKeptPageMemory) {
  for (const Kind &k : kKinds) {
    const int w = 37, h = 301;
    // a work area of the same strips, written all over and released: its pages are kept
    ZkWA2000::WA *dirty = NewWA(k.type, w, h, nullptr);
    ASSERT_TRUE(dirty);
    {
      ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = dirty->GetAccess();
      for (int y = 0; y < h; ++y) std::fill_n(acc->GetWriteRow(y), dirty->GetBPLine(), BYTE(0xA5));
    }
    dirty->Release();
    BlurRect *r = NewBlurRect(w, h, k.bytes);
    ASSERT_TRUE(r);
    for (int y = 0; y < h; ++y) {
      const BYTE *row = BlurRectRows(r)[y];
      ASSERT_EQ(BlurRectRow(r, y), row);
      for (int x = 0; x < w * k.bytes; ++x) ASSERT_EQ(row[x], 0) << "kind " << k.bytes << ", row " << y << ", byte " << x;
    }
    DeleteBlurRect(r);
  }
}

TEST(BlurRect, AStripGoesBackWithItsLastRowOnce) {
  const int w = 100, h = 250;  // strips of 109 rows of 300 bytes: 109, 109, 32
  const ULONGLONG start = probe::BytesInUse();
  BlurRect *r = NewBlurRect(w, h, 3);
  ASSERT_TRUE(r);
  const ULONGLONG made = probe::BytesInUse();
  ASSERT_GT(made, start);
  BYTE *kept = BlurRectRows(r)[110];
  kept[0] = 7;
  for (int y = 0; y < 108; ++y) BlurRectHandedOver(r, y);
  EXPECT_EQ(probe::BytesInUse(), made);  // the strip's last row is still to come
  EXPECT_EQ(BlurRectRow(r, 107), nullptr);
  EXPECT_NE(BlurRectRow(r, 108), nullptr);
  BlurRectHandedOver(r, 108);
  const ULONGLONG less = probe::BytesInUse();
  EXPECT_LT(less, made);
  // a row handed over again (as often as its strip has rows), or outside, changes nothing:
  // the next strip stays
  for (int k = 0; k < 109; ++k) BlurRectHandedOver(r, 109);
  for (int y : {108, 0, -1, h, 1000}) BlurRectHandedOver(r, y);
  EXPECT_EQ(probe::BytesInUse(), less);
  EXPECT_EQ(BlurRectRow(r, 110), kept);
  EXPECT_EQ(kept[0], 7);
  DeleteBlurRect(r);
  EXPECT_EQ(probe::BytesInUse(), start);
}

TEST(BlurRect, EmptyRectangles) {
  for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-3, 4}}) {
    BlurRect *r = NewBlurRect(w, h, 3);
    ASSERT_TRUE(r);
    EXPECT_EQ(BlurRectRow(r, 0), nullptr);
    BlurRectHandedOver(r, 0);
    DeleteBlurRect(r);
  }
}

}  // namespace
