// Editing the tiling: edges under the pointer, erasing, moving edges, completing cut lines,
// moving and resizing a slice with its neighbours; random gestures keep a tiling and leave a
// copy of the stack (as an undo step keeps it) as it was.
#include <random>

#include "sliceedit.h"
#include "webtest.h"

namespace {

::testing::AssertionResult SeTiles(const std::vector<CSlice *> &set, int W, int H) {
  std::vector<int> cover(size_t(W) * size_t(H), 0);
  for (CSlice *s : set) {
    const RECT &r = s->Data()->rect;
    if (r.left < 0 || r.top < 0 || r.right > W || r.bottom > H || r.right <= r.left || r.bottom <= r.top)
      return ::testing::AssertionFailure() << "slice " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) ++cover[size_t(y) * size_t(W) + size_t(x)];
  }
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (cover[size_t(y) * size_t(W) + size_t(x)] != 1)
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << " covered "
                                             << cover[size_t(y) * size_t(W) + size_t(x)] << " times";
  return ::testing::AssertionSuccess();
}

struct SeStack {
  CLayersManager *mgr;
  SeStack(int W, int H, const std::vector<RECT> &rects) : mgr(new CLayersManager(16, nullptr, W, H, 96 | (96u << 16), 0, TRUE)) {
    for (CSlice *s : mgr->Slices()) delete s;
    mgr->Slices().clear();
    for (const RECT &r : rects) mgr->Slices().push_back(new CSlice(r.left, r.top, r.right, r.bottom));
    SortSlices(mgr->Slices());
  }
  ~SeStack() { mgr->Release(); }
  std::vector<CSlice *> &Set() { return mgr->Slices(); }
  CSlice *At(LONG x, LONG y) {
    for (CSlice *s : Set()) {
      const RECT &r = s->Data()->rect;
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return s;
    }
    return nullptr;
  }
};

std::vector<RECT> SeRects(const std::vector<CSlice *> &set) {
  std::vector<RECT> out;
  for (CSlice *s : set) out.push_back(s->Data()->rect);
  return out;
}
bool SeSame(const RECT &a, const RECT &b) { return EqualRect(&a, &b) != 0; }
bool SeSame(const std::vector<RECT> &a, const std::vector<RECT> &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!SeSame(a[i], b[i])) return false;
  return true;
}

}  // namespace

TEST(WebSliceEdges, EdgesUnderThePointer) {
  // two slices one above the other: 0..20 wide, the lower 0..10 high, the upper 10..30
  SeStack st(20, 30, {{0, 0, 20, 10}, {0, 10, 20, 30}});
  SliceMapping m;
  m.width = 20, m.height = 30;
  // the shared edge lies at window row 20 at 1:1; 3 rows above it count, 3 below do not
  const struct {
    LONG wy;
    BOOL found;
  } rows[] = {{17, TRUE}, {16, FALSE}, {20, TRUE}, {22, TRUE}, {23, FALSE}, {0, FALSE}, {29, FALSE}};
  for (const auto &c : rows) {
    SliceEdge e;
    POINT image = {5, 30 - 1 - c.wy};
    EXPECT_EQ(FindSliceEdge(st.Set(), m, POINT{5, c.wy}, image, &e), c.found) << c.wy;
    if (c.found) {
      EXPECT_TRUE(e.horizontal && e.y == 10 && e.x == 0 && e.length == 20) << c.wy;
    }
  }
  // at 2:1 (p = 0.5) and scrolled by 7 the edge lies at 40 - 7
  m.p = 0.5, m.scrollY = 7;
  SliceEdge e;
  EXPECT_TRUE(FindSliceEdge(st.Set(), m, POINT{10, 33}, POINT{5, 10}, &e));
  EXPECT_FALSE(FindSliceEdge(st.Set(), m, POINT{10, 40}, POINT{5, 6}, &e));
}

TEST(WebSliceEdges, ErasingMergesWithTheUpperFields) {
  SeStack st(20, 30, {{0, 0, 20, 10}, {0, 10, 20, 30}});
  st.At(0, 20)->Data()->url = "upper";
  st.At(0, 0)->Data()->url = "lower";
  SliceEdge e{TRUE, 0, 10, 20};
  std::vector<CSlice *> a, b;
  CollectEdgeSides(st.Set(), e, FALSE, a, b, nullptr, nullptr);
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(MergeAcrossEdge(st.Set(), TRUE, a, b), -1);
  ASSERT_EQ(st.Set().size(), 1u);
  EXPECT_TRUE(SeSame(st.Set()[0]->Data()->rect, RECT{0, 0, 20, 30}));
  EXPECT_STREQ(st.Set()[0]->Data()->url, "upper");

  // the upper slice wider than the lower one: the merged part and the uncovered parts
  SeStack w(30, 20, {{0, 10, 30, 20}, {0, 0, 10, 10}, {10, 0, 20, 10}, {20, 0, 30, 10}});
  SliceEdge wide{TRUE, 0, 10, 30};
  NarrowSliceEdge(w.Set(), &wide, POINT{15, 10});
  EXPECT_EQ(wide.x, 10);
  EXPECT_EQ(wide.length, 10);
  CollectEdgeSides(w.Set(), wide, FALSE, a, b, nullptr, nullptr);
  MergeAcrossEdge(w.Set(), TRUE, a, b);
  EXPECT_TRUE(SeTiles(w.Set(), 30, 20));
  std::vector<RECT> want = {{0, 10, 10, 20}, {10, 0, 20, 20}, {20, 10, 30, 20}, {0, 0, 10, 10}, {20, 0, 30, 10}};
  EXPECT_TRUE(SeSame(SeRects(w.Set()), want));
}

TEST(WebSliceEdges, AnEdgeMovesAlongItsWholeLineWithinItsLimits) {
  // 2 x 2 grid of 10 x 10 cells
  SeStack st(20, 20, {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 10, 10, 20}, {10, 10, 20, 20}});
  SliceEdge e{TRUE, 0, 10, 10};  // the left cell's side only
  std::vector<CSlice *> a, b;
  LONG s0, s1;
  CollectEdgeSides(st.Set(), e, TRUE, a, b, &s0, &s1);
  EXPECT_EQ(a.size(), 2u);
  EXPECT_EQ(b.size(), 2u);
  EXPECT_EQ(s0, 0);
  EXPECT_EQ(s1, 20);
  LONG down, up;
  EdgeDragLimits(e, a, b, &down, &up);
  EXPECT_EQ(down, 9);
  EXPECT_EQ(up, 9);
  EXPECT_EQ(ClampEdgeMove(15, down, up), 9);
  EXPECT_EQ(ClampEdgeMove(-15, down, up), -9);
  MoveSliceEdge(TRUE, 4, a, b);
  std::vector<RECT> want = {{0, 14, 10, 20}, {10, 14, 20, 20}, {0, 0, 10, 14}, {10, 0, 20, 14}};
  SortSlices(st.Set());
  EXPECT_TRUE(SeSame(SeRects(st.Set()), want));
}

TEST(WebSliceEdges, CutLinesReachTheEdgesOfTheSlicesUnderTheirEnds) {
  // three columns 0..10, 10..25, 25..40 of a 40 x 20 image
  SeStack st(40, 20, {{0, 0, 10, 20}, {10, 0, 25, 20}, {25, 0, 40, 20}});
  const struct {
    POINT a, b;
    BOOL cut;
    POINT wantA, wantB;
  } cases[] = {
      {{12, 8}, {20, 8}, TRUE, {10, 8}, {25, 8}},     // inside the middle column
      {{20, 8}, {3, 8}, TRUE, {0, 8}, {25, 8}},       // drawn right to left, two columns
      {{-5, 8}, {90, 8}, TRUE, {0, 8}, {40, 8}},      // clamped into the image
      {{15, 3}, {15, 9}, TRUE, {15, 0}, {15, 20}},    // vertical: the whole column height
      {{15, 30}, {15, 25}, FALSE, {15, 20}, {15, 20}},  // nothing left after clamping
  };
  for (const auto &c : cases) {
    POINT a = c.a, b = c.b;
    EXPECT_EQ(CompleteCutLine(&st.Set(), 40, 20, &a, &b), c.cut);
    if (!c.cut) continue;
    EXPECT_TRUE(a.x == c.wantA.x && a.y == c.wantA.y && b.x == c.wantB.x && b.y == c.wantB.y)
        << a.x << "," << a.y << " " << b.x << "," << b.y;
  }
}

TEST(WebSliceEdges, HandleCodes) {
  const RECT r = {20, 20, 60, 50};
  const struct {
    POINT p;
    int code;
  } cases[] = {{{40, 35}, 1},  {{16, 35}, 10}, {{63, 35}, 11}, {{40, 16}, 12}, {{17, 18}, 13}, {{63, 22}, 14},
               {{40, 53}, 15}, {{22, 48}, 16}, {{58, 53}, 17}, {{16, 16}, 13}, {{15, 35}, 0},  {{40, 55}, 0},
               {{64, 35}, 0},  {{40, 30}, 1}};
  for (const auto &c : cases) EXPECT_EQ(SliceHandleAt(r, c.p), c.code) << c.p.x << "," << c.p.y;
}

TEST(WebSliceEdges, MovesAndResizesStopAtTheNeighboursAndTheBorder) {
  // a 5-pixel-wide slice right of P: P's right edge goes 4 pixels further at most
  SeStack st(40, 20, {{0, 0, 20, 20}, {20, 0, 25, 20}, {25, 0, 40, 20}});
  CSlice *p = st.At(0, 0);
  std::vector<SliceNeighbour> nb, anchors;
  CollectSliceNeighbours(st.Set(), p, nb, anchors);
  RECT start = p->Data()->rect, n = {0, 0, 32, 20};
  ConstrainSliceRect(anchors, start, &n, SLICEHANDLE_RIGHT, FALSE, 40, 20);
  EXPECT_TRUE(SeSame(n, RECT{0, 0, 24, 20}));
  EXPECT_TRUE(ApplySliceRect(p, nb, start, n));
  EXPECT_TRUE(SeTiles(st.Set(), 40, 20));
  EXPECT_TRUE(SeSame(st.At(24, 0)->Data()->rect, RECT{24, 0, 25, 20}));
  // moving a slice on the left border keeps its left edge at 0 (its right edge follows)
  p = st.At(0, 0);
  CollectSliceNeighbours(st.Set(), p, nb, anchors);
  start = p->Data()->rect, n = RECT{3, 0, 27, 20};
  ConstrainSliceRect(anchors, start, &n, SLICEHANDLE_MOVE, FALSE, 40, 20);
  EXPECT_EQ(n.left, 0);
  EXPECT_TRUE(SeTiles(st.Set(), 40, 20));
  // the only slice: it is its own anchor and nothing moves it
  SeStack one(10, 10, {{0, 0, 10, 10}});
  CollectSliceNeighbours(one.Set(), one.Set()[0], nb, anchors);
  ASSERT_EQ(anchors.size(), 1u);
  EXPECT_EQ(anchors[0].slice, one.Set()[0]);
}

// Random gestures of every kind: the slices tile the image after each, and a copy of the stack
// made before (as an undo step holds it) keeps the set it had.
TEST(WebSliceEdges, RandomGesturesKeepATilingAndTheCopy) {
  std::mt19937 rng(5021);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int run = 0; run < 40; ++run) {
    const int W = pick(10, 48), H = pick(10, 48);
    SeStack st(W, H, {{0, 0, W, H}});
    std::vector<CSlice *> &set = st.Set();
    std::string trail;
    for (int step = 0; step < 40; ++step) {
      CLayersManager *copy = new CLayersManager(static_cast<const CLayersManager *>(st.mgr));
      struct SeRelease {
        CLayersManager *m;
        ~SeRelease() { m->Release(); }
      } keep{copy};
      const std::vector<RECT> before = SeRects(set);
      const int op = pick(0, 4);
      std::string dbg;
      trail += std::to_string(op) + " ";
      CSlice *s = set[size_t(pick(0, int(set.size()) - 1))];
      const RECT r = s->Data()->rect;
      SliceMapping m;
      m.width = W, m.height = H;
      if (op == 0) {  // a drawn slice or a cut line, as the create mode makes them
        if (pick(0, 1)) {
          int l = pick(0, W - 1), t = pick(0, H - 1);
          PlaceUserSlice(new CSlice(l, t, pick(l + 1, W), pick(t + 1, H)), set);
          SortSlices(set);
        } else {
          POINT a = {pick(0, W), pick(0, H)}, b = {pick(0, W), a.y};
          if (pick(0, 1)) b = POINT{a.x, pick(0, H)};
          if (CompleteCutLine(&set, W, H, &a, &b)) CarveSlices(&set, a.x, a.y, b.x, b.y, nullptr);
          SortSlices(set);
        }
      } else if (op == 1 || op == 2) {  // an edge grabbed near one of the slice's sides
        const int side = pick(0, 3);
        POINT image = {pick(int(r.left), int(r.right) - 1), pick(int(r.top), int(r.bottom) - 1)};
        if (side == 0) image.y = r.top;
        if (side == 1) image.y = r.bottom - 1;
        if (side == 2) image.x = r.left;
        if (side == 3) image.x = r.right - 1;
        POINT window = {image.x, H - 1 - image.y};
        SliceEdge e;
        if (!FindSliceEdge(set, m, window, image, &e)) continue;
        std::vector<CSlice *> a, b;
        if (op == 1) {  // moved along its whole line
          CollectEdgeSides(set, e, TRUE, a, b, nullptr, nullptr);
          LONG lo, hi;
          EdgeDragLimits(e, a, b, &lo, &hi);
          MoveSliceEdge(e.horizontal, ClampEdgeMove(pick(-W, W), lo, hi), a, b);
        } else {  // erased, as much of it as the pointer's segment or its whole line
          NarrowSliceEdge(set, &e, image);
          CollectEdgeSides(set, e, pick(0, 1), a, b, nullptr, nullptr);
          MergeAcrossEdge(set, e.horizontal, a, b);
        }
      } else {  // the slice moved or resized by a handle
        static const int handles[] = {1, 10, 11, 12, 13, 14, 15, 16, 17};
        const int handle = handles[pick(0, 8)];
        std::vector<SliceNeighbour> nb, anchors;
        CollectSliceNeighbours(set, s, nb, anchors);
        if (anchors.size() == 1 && anchors[0].slice == s) continue;
        RECT n = r;
        const int dx = pick(-W / 2, W / 2), dy = pick(-H / 2, H / 2);
        const bool left = handle == 10 || handle == 13 || handle == 16, right = handle == 11 || handle == 14 || handle == 17;
        const bool upper = handle >= 12 && handle <= 14, lower = handle >= 15;
        if (handle == 1) n.left += dx, n.right += dx, n.top += dy, n.bottom += dy;
        // the rubber band keeps the slice a pixel wide and high
        if (left) n.left = std::min<LONG>(n.left + dx, r.right - 1);
        if (right) n.right = std::max<LONG>(n.right + dx, r.left + 1);
        if (upper) n.bottom = std::max<LONG>(n.bottom + dy, r.top + 1);
        if (lower) n.top = std::min<LONG>(n.top + dy, r.bottom - 1);
        dbg = "handle " + std::to_string(handle) + " n " + std::to_string(n.left) + "," + std::to_string(n.top) + "," + std::to_string(n.right) + "," + std::to_string(n.bottom);
        ConstrainSliceRect(anchors, r, &n, handle, pick(0, 1), W, H);
        dbg += " -> " + std::to_string(n.left) + "," + std::to_string(n.top) + "," + std::to_string(n.right) + "," + std::to_string(n.bottom) + " anchors " + std::to_string(anchors.size()) + " nb " + std::to_string(nb.size());
        ApplySliceRect(s, nb, r, n);
      }
      if (!SeTiles(set, W, H)) {
        std::string b;
        for (const RECT &x : before) b += std::to_string(x.left) + "," + std::to_string(x.top) + "," + std::to_string(x.right) + "," + std::to_string(x.bottom) + " ";
        b += " | slice " + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," + std::to_string(r.bottom) + " W " + std::to_string(W) + " H " + std::to_string(H) + " after: ";
        for (const RECT &x : SeRects(set)) b += std::to_string(x.left) + "," + std::to_string(x.top) + "," + std::to_string(x.right) + "," + std::to_string(x.bottom) + " ";
        FAIL() << b << " op " << op << " " << dbg;
      }
      EXPECT_TRUE(SeSame(SeRects(copy->Slices()), before)) << "run " << run << " ops " << trail;
    }
  }
}
