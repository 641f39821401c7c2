// Mask fragments: creation, bounds, drawing one mask into another, origins, shared
// copies, swapping, and the inward ramp and edge distances of their soft edges.
#include "fragtesting.h"

using namespace fragtest;

namespace {

// Checks mask fragments from creation to soft edges. The first tests fix the rules for sizes,
// bounds, who owns the pixels and what moving does; the later ones open an edge state with
// InitSmoothEdge, read ramps or distances row by row and close it with EndSmoothEdge. Pixels are
// set and read in image coordinates through the helpers Write and Read, so expected values can be
// followed from the mask's origin.
TEST(FragMask, CreationSizesAndBounds) {
  Frag m = Mask(5, 6, 0, 0);
  ASSERT_TRUE(m);
  LVRECT r, b;
  ASSERT_TRUE(GetMaskRect(m.get(), &r));
  // A mask asked for with no size still gets one column and four rows.
  EXPECT_TRUE(r.x == 5 && r.y == 6 && r.width == 1 && r.height == 4);
  ASSERT_TRUE(GetFragmentBoundRect(m.get(), &b));
  // A mask without set pixels has a bound of size 0 x 0 whose position lies away from the mask, so
  // callers have to look at the size before using x and y.
  EXPECT_TRUE(b.x == 5 + 32767 && b.y == 5 && b.width == 0 && b.height == 0);
  EXPECT_EQ(Read(m.get()).Count(0), 4);

  Frag m3 = Mask(0, 0, 7, 3);
  ASSERT_TRUE(GetMaskRect(m3.get(), &r));
  // Three rows were asked for, but four is the least a mask gets here.
  EXPECT_EQ(r.height, 4);
  EXPECT_EQ(Mask(0, 0, -1, 5), nullptr);
  EXPECT_EQ(Mask(0, 0, 5, -1), nullptr);
  EXPECT_EQ(CreateEmptyMask(nullptr), nullptr);
  EXPECT_EQ(GetMaskRect(m3.get(), nullptr), 0);
  EXPECT_EQ(Mask(0, 0, 1 << 30, 1 << 30), nullptr);  // too large: refused, not a crash

  Write(m3.get(), 2, 1, 9);
  Write(m3.get(), 4, 2, 1);
  ASSERT_TRUE(GetFragmentBoundRect(m3.get(), &b));
  // Any nonzero byte counts, even 1. The pixels (2, 1) and (4, 2) span 3 columns and 2 rows.
  EXPECT_TRUE(b.x == 2 && b.y == 1 && b.width == 3 && b.height == 2);
}

TEST(FragMask, CopiesOfWorkAreas) {
  ZkWA2000::WA *colour = NewWA(16, 4, 4, nullptr);
  ASSERT_NE(colour, nullptr);
  // A work area made with 16 is refused as a mask source, while the one made with 8 below is
  // accepted.
  EXPECT_EQ(CreateMaskCopyWA(colour, 0, 0), nullptr);
  colour->Release();
  EXPECT_EQ(NewWA(8, 0, 5, nullptr), nullptr);
  EXPECT_EQ(CreateMaskCopyWA(nullptr, 0, 0), nullptr);
  EXPECT_EQ(CreateMaskUsingWA(nullptr, 0, 0), nullptr);

  ZkWA2000::WA *grey = NewWA(8, 6, 5, nullptr);
  {
    ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = grey->GetAccess();
    acc->GetWriteRow(2)[3] = 200;
  }
  Frag copy(CreateMaskCopyWA(grey, 10, 20)), using_(CreateMaskUsingWA(grey, 1, 2));
  // The creator's reference is dropped while using_ still works on the work area, so the fragment
  // must hold a reference of its own.
  grey->Release();
  ASSERT_TRUE(copy && using_);
  // Work area pixel (3, 2) shows up at the mask's origin plus that offset: (13, 22) here and (4,
  // 4) for the other mask.
  EXPECT_EQ(Read(copy.get()).At(13, 22), 200);
  EXPECT_EQ(Read(using_.get()).At(4, 4), 200);
  Write(using_.get(), 4, 4, 0);  // the copy has pixels of its own
  EXPECT_EQ(Read(copy.get()).At(13, 22), 200);
}

TEST(FragMask, DrawingMasksIntoMasks) {
  Frag src = Mask(2, 2, 3, 4);
  Fill(src.get(), 255);
  for (int table : {FRGC_REPLACE, FRGC_ADD}) {
    Frag dst = Mask(0, 0, 8, 8);
    // The value 100 differs from both 0 and 255, so pixels left alone can be told from cleared and
    // drawn ones.
    Fill(dst.get(), 100);
    ASSERT_EQ(PutFragmentToMask(dst.get(), src.get(), table), 1);
    Pixels px = Read(dst.get());
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        bool in = x >= 2 && x < 5 && y >= 2 && y < 6;
        // Outside the source, replacing clears the pixel and adding keeps its 100; inside, both
        // give 255.
        ASSERT_EQ(px.At(x, y), in ? 255 : table == FRGC_REPLACE ? 0 : 100) << table << " " << x << "," << y;
      }
  }
  // a source far away: replacing clears everything and writes nothing else
  Frag far = Mask(-2000000000, 2000000000, 4, 4);
  Fill(far.get(), 255);
  Frag dst = Mask(0, 0, 8, 8);
  Fill(dst.get(), 100);
  ASSERT_EQ(PutFragmentToMask(dst.get(), far.get(), FRGC_REPLACE), 1);
  EXPECT_EQ(Read(dst.get()).Count(0), 64);
}

TEST(FragMask, PointTestOriginAndSharedCopies) {
  Frag m = Mask(10, 10, 6, 6);
  Write(m.get(), 12, 13, 1);
  // The mask covers x from 10 to 15, so right lies one column past it. Such points count as not
  // selected, and as selected once the mask is inverted.
  POINT in{12, 13}, zero{11, 13}, right{16, 13};
  EXPECT_EQ(PointInFragment(m.get(), &in), 1);
  EXPECT_EQ(PointInFragment(m.get(), &zero), 2);
  EXPECT_EQ(PointInFragment(m.get(), &right), 2);
  SetFrgInversion(m.get(), 1);
  EXPECT_EQ(PointInFragment(m.get(), &in), 2);
  EXPECT_EQ(PointInFragment(m.get(), &right), 1);

  // the given point is where the selected pixels' top-left goes
  POINT o{100, 200};
  ASSERT_EQ(SetFragmentOriginPoint(m.get(), &o), 1);
  LVRECT b, r;
  ASSERT_TRUE(GetFragmentBoundRect(m.get(), &b));
  EXPECT_TRUE(b.x == 100 && b.y == 200 && b.width == 1 && b.height == 1);
  ASSERT_TRUE(GetMaskRect(m.get(), &r));
  // The set pixel sits 2 columns and 3 rows into the mask, so putting it at (100, 200) places the
  // mask itself at (98, 197).
  EXPECT_TRUE(r.x == 98 && r.y == 197);

  Frag shared(CreateMaskIndirect(m.get(), &r));
  ASSERT_TRUE(shared);
  EXPECT_EQ(IsFrgInverted(shared.get()), 1);
  EXPECT_EQ(Read(shared.get()).At(100, 200), 1);
  Write(shared.get(), 100, 200, 0);
  // Writes are tried in both directions, since a change to either mask must not reach the other.
  EXPECT_EQ(Read(m.get()).At(100, 200), 1);
  Write(m.get(), 98, 197, 7);
  EXPECT_EQ(Read(shared.get()).At(98, 197), 0);
}

TEST(FragMask, SwappingSwitchesArePaired) {
  Frag m = Mask(0, 0, 4, 4);
  EXPECT_EQ(EnableSwappingFrg(m.get(), 1), 1);
  EXPECT_EQ(EnableSwappingFrg(m.get(), 1), 1);
  EXPECT_EQ(m->swapping, 1);
  EXPECT_EQ(EnableSwappingFrg(m.get(), 0), 1);
  EXPECT_EQ(m->swapping, 0);
  EXPECT_EQ(EnableFrgEdgeAntialiasing(m.get(), 1), 0);
}

TEST(FragMask, RampOfAFullSquare) {
  Frag m = Mask(0, 0, 20, 20);
  Fill(m.get(), 255);
  FrgEdgeState *s = InitSmoothEdge(m.get(), 5);
  ASSERT_NE(s, nullptr);
  BYTE row[24];
  // The row comes before the column in this call: y is 10 and x starts at -2, so row[2] is the
  // mask's first column.
  ASSERT_EQ(GetSmoothEdge(row, 10, -2, 24, 5, s), 1);
  // Over 5 pixels each step is 255 / 5 = 51, so full coverage is reached at x = 4. The row holds
  // 255 minus coverage, which the loop undoes.
  const int want[] = {0, 0, 51, 102, 153, 204, 255, 255};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(255 - row[i], want[i]) << i;
  EXPECT_EQ(255 - row[2 + 19], 51);   // the right edge
  EXPECT_EQ(255 - row[23], 0);        // outside
  EXPECT_EQ(GetSmoothEdge(row, 10, 0, 4, 0, s), 1);  // width 0 reads the mask
  EXPECT_EQ(row[0], 0);
  EXPECT_EQ(EndSmoothEdge(s), 0);

  // width 4 ramps over 5 pixels, width 1 is the mask itself
  s = InitSmoothEdge(m.get(), 4);
  ASSERT_EQ(GetSmoothEdge(row, 10, 0, 3, 4, s), 1);
  // With 4 steps the first value would be 63; 51 shows that the ramp has 5.
  EXPECT_EQ(255 - row[0], 51);
  EndSmoothEdge(s);
  s = InitSmoothEdge(m.get(), 1);
  ASSERT_EQ(GetSmoothEdge(row, 10, 0, 3, 1, s), 1);
  EXPECT_EQ(255 - row[0], 255);
  EndSmoothEdge(s);

  // a state opened without a ramp has none to read
  s = InitSmoothEdge(m.get(), 0);
  EXPECT_EQ(GetSmoothEdge(row, 10, 0, 3, 5, s), 0);
  // Written after the state was opened, yet a read with width 0 must deliver it.
  Write(m.get(), 3, 10, 77);
  ASSERT_EQ(GetSmoothEdge(row, 10, 0, 4, 0, s), 1);
  EXPECT_EQ(row[3], 255 - 77);
  EndSmoothEdge(s);
}

TEST(FragMask, EdgeDistances) {
  Frag m = Mask(0, 0, 12, 8);
  // The two strokes form a cross that meets at (5, 4), with arms of different lengths so that
  // swapped directions show up.
  for (int x = 3; x <= 9; ++x) Write(m.get(), x, 4, 255);
  for (int y = 2; y <= 6; ++y) Write(m.get(), 5, y, 255);
  FrgEdgeState *s = InitSmoothEdge(m.get(), 0);
  ASSERT_NE(s, nullptr);
  int l[12], u[12], r[12], d[12];
  // The preset 99 reveals which entries a call leaves unwritten.
  for (int i = 0; i < 12; ++i) u[i] = r[i] = d[i] = 99;
  EdgeDistances ed{l, u, r, d};
  ASSERT_EQ(GetDistanceToEdges(&ed, 4, 0, 12, s), 1);
  // From (5, 4) the cross reaches x = 3 and x = 9, and y = 2 and y = 6. Distances count the steps
  // to the last set pixel, so a pixel on the edge has 0.
  EXPECT_EQ(l[5], 2);
  EXPECT_EQ(r[5], 4);
  EXPECT_EQ(u[5], 2);
  EXPECT_EQ(d[5], 2);
  EXPECT_EQ(l[3], 0);
  EXPECT_EQ(u[3], 0);
  // A left distance of -1 marks a pixel that is not selected; the other three entries then mean
  // nothing.
  EXPECT_EQ(l[2], -1);
  EXPECT_EQ(u[2], 99);  // untouched
  EXPECT_EQ(l[11], -1);
  ASSERT_EQ(GetDistanceToEdges(&ed, 3, 0, 12, s), 1);  // a zero byte inside the bound
  EXPECT_EQ(l[4], -1);
  // In row 3 only the vertical stroke is present, one step below its top at y = 2.
  EXPECT_EQ(u[5], 1);
  ASSERT_EQ(GetDistanceToEdges(&ed, 0, 0, 12, s), 1);  // above the bound
  EXPECT_EQ(l[5], -1);
  EXPECT_EQ(GetDistanceToEdges(&ed, 4, 0, 0, s), 0);
  SetFrgInversion(m.get(), 1);
  // An inverted mask offers no distances, even through a state opened before the inversion.
  EXPECT_EQ(GetDistanceToEdges(&ed, 4, 0, 12, s), 0);
  EndSmoothEdge(s);

  Frag blank = Mask(0, 0, 5, 5);
  s = InitSmoothEdge(blank.get(), 0);
  ASSERT_NE(s, nullptr);
  // A blank mask is no failure: the call succeeds and marks the pixels with -1.
  ASSERT_EQ(GetDistanceToEdges(&ed, 2, 0, 5, s), 1);
  EXPECT_EQ(l[2], -1);
  EndSmoothEdge(s);
}

// Other shapes are served through a temporary mask that the edge state keeps.
TEST(FragMask, PolygonSoftEdgeThroughAMask) {
  POINT sq[] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};
  Frag poly(CreatePolygonFrg(sq, 4, ALTERNATE, 0));
  FrgEdgeState *s = InitSmoothEdge(poly.get(), 5);
  ASSERT_NE(s, nullptr);
  BYTE row[4];
  ASSERT_EQ(GetSmoothEdge(row, 10, -1, 4, 5, s), 1);
  // Row 10 is read from x = -1, so the first byte is outside and the next two are the first steps
  // of the same 51-per-pixel ramp a full mask has.
  EXPECT_EQ(255 - row[0], 0);
  EXPECT_EQ(255 - row[1], 51);
  EXPECT_EQ(255 - row[2], 102);
  EndSmoothEdge(s);
}

}  // namespace
