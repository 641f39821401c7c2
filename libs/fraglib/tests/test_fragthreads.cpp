// Two threads read soft edges and edge distances of their own fragments at once (as the
// user-interface thread and the preview thread do): each edge state keeps its own ramp
// and chord table, so neither sees the other's. Run under ThreadSanitizer by hand.
#include <atomic>
#include <thread>

#include "fragtesting.h"

using namespace fragtest;

namespace {

struct Rows {
  std::vector<std::vector<BYTE>> smooth;
  std::vector<std::vector<int>> left, up;
};

// Every row of the fragment's soft edge of the given width, and its distances.
Rows ReadAll(FRAGMENT *f, int width, int size) {
  Rows r;
  FrgEdgeState *s = InitSmoothEdge(f, width);
  EXPECT_NE(s, nullptr);
  if (!s) return r;
  for (int y = -1; y <= size; ++y) {
    std::vector<BYTE> row(size + 2);
    EXPECT_EQ(GetSmoothEdge(row.data(), y, -1, size + 2, width, s), 1);
    r.smooth.push_back(row);
    std::vector<int> l(size + 2), u(size + 2), rt(size + 2), d(size + 2);
    EdgeDistances ed{l.data(), u.data(), rt.data(), d.data()};
    if (GetDistanceToEdges(&ed, y, -1, size + 2, s)) {
      r.left.push_back(l);
      r.up.push_back(u);
    }
  }
  EndSmoothEdge(s);
  return r;
}

TEST(FragThreads, EdgeStatesOfTwoThreadsStayApart) {
  // thread A: a square mask with a wide ramp and a circle of 21; thread B: a triangle
  // with a narrow ramp and a circle of 37
  Frag maskA = Mask(0, 0, 40, 40), maskB = Mask(0, 0, 40, 40);
  LVRECT sq{5, 5, 30, 30};
  Frag rect(CreateRectFrg(&sq, 0));
  POINT tri[] = {{2, 2}, {38, 10}, {12, 36}};
  Frag poly(CreatePolygonFrg(tri, 3, ALTERNATE, 0));
  PutFragmentToMask(maskA.get(), rect.get(), FRGC_ADD);
  PutFragmentToMask(maskB.get(), poly.get(), FRGC_ADD);
  LVRECT ca{0, 0, 21, 21}, cb{0, 0, 37, 37};
  Frag circleA(CreateEllipticFrg(&ca, 0)), circleB(CreateEllipticFrg(&cb, 0));

  const Rows wantA = ReadAll(maskA.get(), 9, 40), wantB = ReadAll(maskB.get(), 3, 40);
  const Rows wantCA = ReadAll(circleA.get(), 4, 21), wantCB = ReadAll(circleB.get(), 2, 37);
  ASSERT_NE(wantA.smooth, wantB.smooth);

  std::atomic<int> mismatches{0};
  auto worker = [&](FRAGMENT *mask, int width, const Rows *want, FRAGMENT *circle, int cw, int d, const Rows *wantC) {
    for (int i = 0; i < 40; ++i) {
      Rows got = ReadAll(mask, width, 40);
      if (got.smooth != want->smooth || got.left != want->left || got.up != want->up) ++mismatches;
      Rows c = ReadAll(circle, cw, d);
      if (c.smooth != wantC->smooth || c.left != wantC->left || c.up != wantC->up) ++mismatches;
    }
  };
  std::thread a(worker, maskA.get(), 9, &wantA, circleA.get(), 4, 21, &wantCA);
  std::thread b(worker, maskB.get(), 3, &wantB, circleB.get(), 2, 37, &wantCB);
  a.join();
  b.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
