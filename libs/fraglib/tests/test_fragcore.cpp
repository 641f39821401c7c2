// The generic fragment functions: validity, copies and sharing, the truth tables of
// drawing into masks with both inversions, masks made from fragments, point tests.
#include <cstring>
#include <climits>
#include <functional>
#include <random>

#include "fragtesting.h"

using namespace fragtest;

namespace {

// Checks the functions that work on any kind of fragment: what they return for unusable input, how
// references and copies behave, how drawing follows the sixteen truth tables, and how points,
// origins and inversions are answered. Expected results come from small shapes worked out by hand
// or, for the tables, from applying the set rule to selections read before drawing. The last test
// feeds in extreme numbers and mostly looks for survival rather than for particular results. Each
// test builds the fragments it needs.
TEST(FragCore, InvalidFragmentsGiveTheFailureValue) {
  LVRECT r{0, 0, 4, 4};
  Frag freed(CreateRectFrg(&r, 0));
  FRAGMENT *stale = freed.get();
  ASSERT_EQ(DeleteFragment(freed.release()), 0);

  FRGRECTREC bad8{}, badNeg{};
  bad8.h.type = 8;
  badNeg.h.type = -1;
  bad8.h.shareCount = badNeg.h.shareCount = 1;
  Frag mask = Mask(0, 0, 4, 4);
  for (FRAGMENT *f : {static_cast<FRAGMENT *>(nullptr), &bad8.h, &badNeg.h, stale}) {
    SCOPED_TRACE(f ? f == stale ? "freed" : "bad type" : "null");
    LVRECT out{7, 7, 7, 7};
    POINT p{1, 1};
    EXPECT_EQ(GetFragmentType(f), -1);
    EXPECT_EQ(ShareFragment(f), 0);
    EXPECT_EQ(DeleteFragment(f), 0);
    EXPECT_EQ(CreateFragmentIndirect(f), nullptr);
    EXPECT_EQ(GetFragmentBoundRect(f, &out), 0);
    EXPECT_EQ(SetFragmentOriginPoint(f, &p), 0);
    EXPECT_EQ(IsFrgInverted(f), 0);
    EXPECT_EQ(SetFrgInversion(f, 1), 0);
    EXPECT_EQ(PointInFragment(f, &p), 0);
    EXPECT_EQ(PutFragmentToMask(mask.get(), f, FRGC_ADD), 0);
    EXPECT_EQ(PutFragmentToMask(f, mask.get(), FRGC_ADD), 0);
    EXPECT_EQ(CreateMaskIndirect(f, nullptr), nullptr);
    EXPECT_EQ(EnableFrgEdgeAntialiasing(f, 1), 0);
    EXPECT_EQ(FrgInternalDataChanged(f), 0);
    EXPECT_EQ(InitSmoothEdge(f, 3), nullptr);
    EXPECT_EQ(GetComplexFrgItemNum(f), -1);
    EXPECT_EQ(AddToComplexFrg(f, mask.get(), FRGC_ADD), 0);
    EXPECT_EQ(GetPolygonFrgSize(f), -1);
    EXPECT_EQ(GetLineWidth(f), -1);
    EXPECT_EQ(GetMaskWA(f), nullptr);
    EXPECT_EQ(out.x, 7);
  }
  EXPECT_EQ(bad8.h.shareCount, 1);
  BYTE row[4];
  EdgeDistances d{};
  EXPECT_EQ(GetSmoothEdge(row, 0, 0, 4, 0, nullptr), 0);
  EXPECT_EQ(GetDistanceToEdges(&d, 0, 0, 4, nullptr), 0);
  EXPECT_EQ(EndSmoothEdge(nullptr), 0);
  EXPECT_EQ(GetFragmentNumber(), 8);
}

TEST(FragCore, CopiesResetShareAndSmoothingAndKeepInversion) {
  // The record is filled by hand on the stack, so it can carry a share count and smoothing bytes
  // that a newly created fragment would not have.
  FRGRECTREC rec{};
  rec.h.type = FRGT_RECT;
  rec.h.shareCount = 5;
  rec.h.inverted = 1;
  rec.h.swapping = 3;
  // A nonzero pattern in the smoothing state makes a copied byte show up in the comparison with
  // zeros below.
  std::memset(&rec.h.smooth, 0x5A, sizeof rec.h.smooth);
  rec.rect = LVRECT{1, 2, 3, 4};
  Frag f(CreateFragmentIndirect(&rec.h));
  ASSERT_TRUE(f);
  // The source says 5, but nobody else refers to the new copy, so its count starts at 1.
  EXPECT_EQ(f->shareCount, 1);
  EXPECT_EQ(f->inverted, 1);
  EXPECT_EQ(f->swapping, 3);
  SmoothEdgeState zero{};
  EXPECT_EQ(std::memcmp(&f->smooth, &zero, sizeof zero), 0);
  EXPECT_EQ(GetFragmentType(f.get()), FRGT_RECT);

  EXPECT_EQ(ShareFragment(f.get()), 1);
  // DeleteFragment returns the references that remain, so 1 means the fragment is still alive and
  // usable.
  EXPECT_EQ(DeleteFragment(f.get()), 1);  // shared twice: one left
  EXPECT_EQ(GetFragmentType(f.get()), FRGT_RECT);
  // release() gives up the pointer first, so the deleter of Frag does not delete the fragment a
  // second time.
  EXPECT_EQ(DeleteFragment(f.release()), 0);
}

TEST(FragCore, CopiesOwnTheirData) {
  POINT pts[] = {{0, 0}, {10, 0}, {10, 5}};
  Frag poly(CreatePolygonFrg(pts, 3, WINDING, 0));
  Frag copy(CreateFragmentIndirect(poly.get()));
  ASSERT_TRUE(copy);
  EXPECT_NE(GetPolygonFrgArray(copy.get()), GetPolygonFrgArray(poly.get()));
  // Adds a fourth point to the source alone; the copy must still report 3.
  AddPointToPolygonFrg(poly.get(), 0, 5);
  EXPECT_EQ(GetPolygonFrgSize(copy.get()), 3);
  poly.reset();  // the copy's points live on
  // Index 2 is the last original point, (10, 5), read after the source has been destroyed.
  EXPECT_EQ(GetPolygonFrgArray(copy.get())[2].y, 5);
}

// Which pixels the destination selects after PutFragmentToMask, against the set rule
// bit(t, a + 2b) with a = the mask selects the pixel and b = the fragment selects it.
TEST(FragCore, TruthTablesFoldBothInversions) {
  LVRECT rr{2, 1, 5, 5}, er{1, 2, 6, 6};
  POINT pp[] = {{1, 1}, {8, 3}, {3, 8}};
  // Each entry makes a new fragment per combination of table and inversions, so a flag set in one
  // round cannot leak into the next.
  struct Maker {
    const char *name;
    std::function<FRAGMENT *()> make;
  } makers[] = {
      {"rect", [&] { return CreateRectFrg(&rr, 0); }},
      {"ellipse", [&] { return CreateEllipticFrg(&er, 0); }},
      {"polygon", [&] { return CreatePolygonFrg(pp, 3, ALTERNATE, 0); }},
      {"mask",
       [&] {
         FRAGMENT *m = CreateEmptyMask(&rr);
         Fill(m, 255);
         // The hole gives the mask source an unselected pixel inside its own rectangle, which a
         // filled block would not test.
         Write(m, 3, 3, 0);
         return m;
       }},
  };
  for (const Maker &mk : makers) {
    for (int t = 0; t < 16; ++t)
      for (int maskInv = 0; maskInv < 2; ++maskInv)
        for (int frgInv = 0; frgInv < 2; ++frgInv) {
          SCOPED_TRACE(::testing::Message() << mk.name << " table " << t << " mask inv " << maskInv << " frg inv " << frgInv);
          Frag frg(mk.make());
          SetFrgInversion(frg.get(), frgInv);
          Frag mask = Mask(0, 0, 10, 10);
          for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 5; ++x) Write(mask.get(), x, y, 255);  // left half stored
          // Inverting after the writes leaves the stored bytes alone and makes the right half the
          // selected one.
          SetFrgInversion(mask.get(), maskInv);
          // the fragment's own pixels: a polygon's point test and its filling may
          // disagree on pixels its edges pass through
          LVRECT all{0, 0, 10, 10};
          Frag shape(CreateMaskIndirect(frg.get(), &all));
          ASSERT_TRUE(shape);
          // Both selections are recorded before drawing, because drawing changes the mask they are
          // read from.
          bool before[10][10], inside[10][10];
          for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
              before[y][x] = Selected(mask.get(), x, y);
              inside[y][x] = Selected(shape.get(), x, y);
            }
          ASSERT_EQ(PutFragmentToMask(mask.get(), frg.get(), t), 1);
          Pixels px = Read(mask.get());
          for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
              // With table 6, a pixel in just one of the two reads bit 1 or 2 and is selected,
              // while a pixel in both reads bit 3 and is not.
              bool want = (t >> (before[y][x] + 2 * inside[y][x])) & 1;
              ASSERT_EQ(Selected(mask.get(), x, y), want) << x << "," << y;
              // Without antialiasing the stored bytes must stay at the two ends, whatever the
              // table.
              ASSERT_TRUE(px.At(x, y) == 0 || px.At(x, y) == 255);
            }
          // what is stored never selects a pixel outside both shapes
          if (!before[0][9] && !inside[0][9]) {
            // When the table has bit 0 set, this pixel does become selected, but through the
            // mask's inversion flag and not through a stored 255.
            EXPECT_EQ(px.At(9, 0), 0);
          }
        }
  }
}

TEST(FragCore, TablesFifteenAndFiveAndNonMaskDestinations) {
  LVRECT r{1, 1, 2, 2};
  Frag rect(CreateRectFrg(&r, 0));
  Frag mask = Mask(0, 0, 4, 4);
  Write(mask.get(), 0, 0, 255);
  ASSERT_EQ(PutFragmentToMask(mask.get(), rect.get(), 15), 1);
  // Table 15 selects everything. The mask expresses that as no stored pixels plus inversion, so
  // even the byte written at (0, 0) is cleared.
  EXPECT_EQ(Read(mask.get()).Count(0), 16);
  EXPECT_EQ(IsFrgInverted(mask.get()), 1);

  Frag m2 = Mask(0, 0, 4, 4);
  Write(m2.get(), 2, 2, 255);
  ASSERT_EQ(PutFragmentToMask(m2.get(), rect.get(), 5), 1);
  // Table 5 has bits 0 and 2, so the result is the opposite of the mask whatever the fragment
  // covers. Flipping the flag is enough, and the one stored pixel stays.
  EXPECT_EQ(Read(m2.get()).Count(255), 1);
  EXPECT_EQ(IsFrgInverted(m2.get()), 1);
  ASSERT_EQ(PutFragmentToMask(m2.get(), rect.get(), 5), 1);
  // Applying table 5 again flips the flag back.
  EXPECT_EQ(IsFrgInverted(m2.get()), 0);

  Frag other(CreateRectFrg(&r, 0));
  // Only a mask can be drawn into; a rectangle as destination is refused.
  EXPECT_EQ(PutFragmentToMask(other.get(), rect.get(), FRGC_ADD), 0);
}

TEST(FragCore, MaskOfAnInvertedEllipseKeepsThePlainShapeInverted) {
  LVRECT r{10, 20, 8, 8};
  Frag ell(CreateEllipticFrg(&r, 1));
  // With a null rectangle the mask takes the fragment's own bound, checked against r below.
  Frag m(CreateMaskIndirect(ell.get(), nullptr));
  ASSERT_TRUE(m);
  EXPECT_EQ(GetFragmentType(m.get()), FRGT_MASK);
  EXPECT_EQ(IsFrgInverted(m.get()), 1);
  LVRECT mr;
  ASSERT_TRUE(GetMaskRect(m.get(), &mr));
  EXPECT_TRUE(EqualLVRect(&mr, &r));
  Pixels px = Read(m.get());
  EXPECT_EQ(px.At(14, 24), 255);  // the centre is stored
  EXPECT_EQ(px.At(10, 20), 0);    // the corner is not
  EXPECT_FALSE(Selected(m.get(), 14, 24));
  EXPECT_TRUE(Selected(m.get(), 10, 20));
}

TEST(FragCore, PointTestsAndAntialiasSwitches) {
  Frag empty(CreateEmptyFrg(0)), emptyInv(CreateEmptyFrg(1));
  POINT p{5, 5};
  // The answer is 2 for a point that is not selected, 1 for one that is and 0 for failure, so the
  // result must not be used as a plain truth value.
  EXPECT_EQ(PointInFragment(empty.get(), &p), 2);
  EXPECT_EQ(PointInFragment(emptyInv.get(), &p), 1);
  EXPECT_EQ(PointInFragment(empty.get(), nullptr), 0);

  LVRECT r{0, 0, 4, 4};
  Frag rect(CreateRectFrg(&r, 0));
  EXPECT_EQ(EnableFrgEdgeAntialiasing(rect.get(), 1), 0);
  // The second call still returns 0, so a rectangle does not remember the setting. The polygon
  // below returns 1 when switched off, the state it had before.
  EXPECT_EQ(EnableFrgEdgeAntialiasing(rect.get(), 1), 0);
  POINT pts[] = {{0, 0}, {4, 0}, {4, 4}};
  Frag poly(CreatePolygonFrg(pts, 3, ALTERNATE, 0));
  EXPECT_EQ(EnableFrgEdgeAntialiasing(poly.get(), 1), 0);
  EXPECT_EQ(EnableFrgEdgeAntialiasing(poly.get(), 0), 1);

  // a line has no point test of its own: answered through a mask
  Frag line(CreateLineFrg(0, 5, 10, 5, 3, 0, 0));
  EnableFrgEdgeAntialiasing(line.get(), 1);
  // The line runs along y = 5 with width 3, so (4, 5) is on its axis and (4, 9) is well clear of
  // it.
  EXPECT_TRUE(Selected(line.get(), 4, 5));
  EXPECT_FALSE(Selected(line.get(), 4, 9));
}

TEST(FragCore, OriginMovesAndMarksTheSmoothingState) {
  LVRECT r{3, 4, 5, 6};
  Frag rect(CreateRectFrg(&r, 0));
  POINT p{-7, 9};
  ASSERT_EQ(SetFragmentOriginPoint(rect.get(), &p), 1);
  LVRECT b;
  ASSERT_TRUE(GetFragmentBoundRect(rect.get(), &b));
  // The new origin replaces the old one and is not added to it: x is -7, not 3 - 7. The size stays
  // as it was.
  EXPECT_EQ(b.x, -7);
  EXPECT_EQ(b.y, 9);
  EXPECT_EQ(b.width, 5);
  // The move is also noted in the smoothing state.
  EXPECT_EQ(rect->smooth.moved, 1);
  EXPECT_EQ(SetFragmentOriginPoint(rect.get(), nullptr), 0);
  EXPECT_EQ(GetFragmentBoundRect(rect.get(), nullptr), 0);
}

}  // namespace

namespace {

// Sizes and coordinates at the ends of the 32-bit range, from tools, scripts and files:
// every function answers, nothing is written outside the mask (the sanitizers watch).
TEST(FragCore, ExtremeNumbersNeverCrash) {
  // Neighbours of the limits are included because adding or subtracting 1 there is where
  // coordinate arithmetic overflows.
  const int ends[] = {INT_MIN, INT_MIN + 1, -1000000, -1, 0, 1, 3, 1000000, INT_MAX - 1, INT_MAX};
  std::mt19937 rng(5);
  auto pick = [&] { return ends[rng() % (sizeof ends / sizeof *ends)]; };
  for (int round = 0; round < 60; ++round) {
    std::vector<Frag> frags;
    LVRECT r{pick(), pick(), pick(), pick()};
    frags.emplace_back(CreateRectFrg(&r, round & 1));
    frags.emplace_back(CreateEllipticFrg(&r, round & 1));
    POINT pts[] = {{pick(), pick()}, {pick(), pick()}, {pick(), pick()}, {pick(), pick()}};
    // Uses 1 to 4 points, so degenerate polygons of one or two points are tried as well, and
    // switches between the two fill modes.
    frags.emplace_back(CreatePolygonFrg(pts, 1 + round % 4, 1 + round % 2, round & 1));
    // Every third round takes an extreme width, the others 1 to 9, and every fifth round draws a
    // dotted line.
    frags.emplace_back(CreateLineFrg(pick(), pick(), pick(), pick(), round % 3 ? 1 + round % 9 : pick(), round % 5 == 4 ? PS_DOT : 0, 0));
    for (Frag &f : frags) {
      ASSERT_TRUE(f);
      EnableFrgEdgeAntialiasing(f.get(), round % 2);
      Frag mask = Mask(-3, -3, 9, 7);
      // The results are ignored on purpose, since a shape may miss this small mask or be refused.
      for (int t : {FRGC_ADD, FRGC_SUBTRACT, FRGC_XOR}) PutFragmentToMask(mask.get(), f.get(), t);
      POINT p{pick(), pick()};
      PointInFragment(f.get(), &p);
      LVRECT b{};
      // a soft edge of a shape without one of its own renders its whole bound: keep it small
      const bool small = GetFragmentBoundRect(f.get(), &b) && (long long)b.width * b.height < 200000;
      // Rectangles are tried at any size, other shapes only when small. A null state just skips
      // the block.
      if (FrgEdgeState *s = small || f->type == FRGT_RECT ? InitSmoothEdge(f.get(), round % 7) : nullptr) {
        BYTE row[8];
        int l[8], u[8], rt[8], d[8];
        EdgeDistances ed{l, u, rt, d};
        // Masking with 7 gives a ramp width from 0 to 7 even for negative picks: -1 becomes 7 and
        // INT_MIN becomes 0. The count of 8 matches the arrays above.
        GetSmoothEdge(row, pick(), pick(), 8, pick() & 7, s);
        GetDistanceToEdges(&ed, pick(), pick(), 8, s);
        GetSmoothEdge(row, 1, -2, 8, round % 7, s);
        EndSmoothEdge(s);
      }
      POINT o{pick(), pick()};
      // Moved last, after the edge state has been closed.
      SetFragmentOriginPoint(f.get(), &o);
    }
  }
}

}  // namespace
