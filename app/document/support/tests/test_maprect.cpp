// The redraw map against fake views: real (headless) windows whose visible image rectangle
// and point mapping the test sets, and a document that records what it composes and can hold
// the worker inside a cell.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "maprect.h"

namespace {

using Cells = std::vector<CMapRect::Cell>;

bool SameRect(const RECT &a, const RECT &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

struct FakeDoc : CMapRectDoc {
  std::mutex m;
  std::condition_variable cv;
  bool hold = false, inside = false;
  std::vector<RECT> composed;
  std::atomic<int> done{0};
  BOOL MapCompose(const RECT &rc) override {
    std::unique_lock<std::mutex> l(m);
    composed.push_back(rc);
    inside = true;
    cv.notify_all();
    cv.wait(l, [&] { return !hold; });
    inside = false;
    return TRUE;
  }
  LPARAM MapActiveLayer() override { return 0; }
  HWND MapMainFrame() override { return nullptr; }
  void MapCompositionDone() override { ++done; }
  void Hold() {
    std::lock_guard<std::mutex> l(m);
    hold = true;
  }
  void Release() {
    std::lock_guard<std::mutex> l(m);
    hold = false;
    cv.notify_all();
  }
  void WaitInside() {
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [&] { return inside; });
  }
  std::vector<RECT> Composed() {
    std::lock_guard<std::mutex> l(m);
    return composed;
  }
};

// A view at zoom 1 whose client point (x, y) shows image point (x + ox, height - 1 - y - oy).
struct FakeView : CMapRectView {
  HWND hwnd = nullptr;
  int imageH, ox, oy;
  FakeView(int sx, int sy, int w, int h, int imageHeight, int offX = 0, int offY = 0)
      : imageH(imageHeight), ox(offX), oy(offY) {
    static ATOM cls = [] {
      WNDCLASSA wc = {};
      wc.lpfnWndProc = DefWindowProcA;
      wc.lpszClassName = "MapRectTestView";
      return RegisterClassA(&wc);
    }();
    (void)cls;
    hwnd = CreateWindowExA(0, "MapRectTestView", "", WS_POPUP | WS_VISIBLE, sx, sy, w, h, nullptr, nullptr,
                           nullptr, nullptr);
  }
  ~FakeView() override {
    if (hwnd) DestroyWindow(hwnd);
  }
  HWND MapWindow() const override { return hwnd; }
  RECT MapClientRectToImage(const RECT &c) override {
    return {c.left + ox, imageH - (c.bottom + oy), c.right + ox, imageH - (c.top + oy)};
  }
  POINT MapClientPointToImage(POINT p) override { return {p.x + ox, imageH - 1 - p.y - oy}; }
  std::vector<std::pair<WPARAM, LPARAM>> direct;  // OnRectComposed called by the map itself
  LRESULT OnRectComposed(WPARAM wp, LPARAM lp) override {
    direct.emplace_back(wp, lp);
    return 0;
  }
  // The composed rectangles posted to this view so far, in order.
  std::vector<RECT> Posted() {
    std::vector<RECT> out;
    MSG msg;
    while (PeekMessageA(&msg, hwnd, WM_RECTCOMPOSED, WM_RECTCOMPOSED, PM_REMOVE))
      out.push_back({LONG(LOWORD(msg.wParam)), LONG(HIWORD(msg.wParam)), LONG(LOWORD(msg.lParam)),
                     LONG(HIWORD(msg.lParam))});
    return out;
  }
};

void WaitIdle(CMapRect &map) {
  while (map.WorkerRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  map.StopWorker();  // the token is back: the worker has ended
}

int IndexOf(CMapRect &map, const RECT &r) { return map.CellIndex(r); }

// The whole image queued, and the worker stopped while it composes the first cell.
void StopInsideTheFirstCell(FakeDoc &doc, CMapRect &map) {
  doc.Hold();
  map.Invalidate(nullptr);
  doc.WaitInside();
  std::thread stopper([&] { map.StopWorker(); });
  while (!map.StopRequested()) std::this_thread::yield();
  doc.Release();
  stopper.join();
}

// The address of a rectangle written in place (it lives to the end of the call).
const RECT *Rc(const RECT &r) { return &r; }

}  // namespace

TEST(RedrawMap, CellsCountedFromTheTop) {
  CMapRect map;
  map.SetImageSize(300, 300);
  EXPECT_EQ(map.CellCount(), 4);
  std::list<CMapRect::Cell> cells;
  map.SplitIntoCells({0, 0, 300, 300}, cells);
  const CMapRect::Cell want[] = {
      {0, {0, 44, 256, 300}}, {1, {256, 44, 300, 300}}, {2, {0, 0, 256, 44}}, {3, {256, 0, 300, 44}}};
  ASSERT_EQ(cells.size(), 4u);
  size_t i = 0;
  for (const auto &c : cells) {
    EXPECT_EQ(c.index, want[i].index);
    EXPECT_TRUE(SameRect(c.rc, want[i].rc)) << i;
    ++i;
  }
  struct Case {
    RECT rc;
    int index;
  } cases[] = {{{0, 0, 0, 5}, -1}, {{10, 299, 11, 300}, 0}, {{299, 0, 300, 1}, 3}, {{0, 0, 1, 1}, 2},
               {{0, 0, 1, 1000}, -1}, {{0, -600, 1, -500}, -1}};
  for (const Case &c : cases) EXPECT_EQ(map.CellIndex(c.rc), c.index) << c.rc.left << "," << c.rc.top;
  // clipped to the image; pieces of nothing are dropped
  cells.clear();
  map.SplitIntoCells({-50, -50, 10, 10}, cells);
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_TRUE(SameRect(cells.front().rc, {0, 0, 10, 10}));
  cells.clear();
  map.SplitIntoCells({400, 0, 500, 10}, cells);
  EXPECT_TRUE(cells.empty());
}

TEST(RedrawMap, MergingKeepsOneCellsRectanglesApart) {
  using L = std::list<CMapRect::Cell>;
  struct Case {
    const char *what;
    std::vector<RECT> in;
    std::vector<RECT> out;
  } cases[] = {
      {"inside an existing one: it moves to the back", {{0, 0, 10, 10}, {20, 20, 30, 30}, {2, 2, 5, 5}},
       {{20, 20, 30, 30}, {0, 0, 10, 10}}},
      {"covering existing ones", {{2, 2, 5, 5}, {6, 6, 8, 8}, {0, 0, 10, 10}}, {{0, 0, 10, 10}}},
      {"sharing a whole edge", {{0, 0, 10, 10}, {10, 0, 20, 10}}, {{0, 0, 20, 10}}},
      {"sharing an edge, then covering", {{0, 0, 10, 10}, {0, 10, 10, 20}, {0, 20, 10, 30}}, {{0, 0, 10, 30}}},
      {"sharing part of an edge only", {{0, 0, 10, 10}, {10, 0, 20, 5}}, {{0, 0, 10, 10}, {10, 0, 20, 5}}},
      {"overlapping: the parts outside", {{0, 0, 10, 10}, {5, 0, 15, 10}}, {{0, 0, 15, 10}}},
      {"the same twice", {{0, 0, 10, 10}, {0, 0, 10, 10}}, {{0, 0, 10, 10}}},
  };
  for (const Case &c : cases) {
    L list;
    for (const RECT &r : c.in) CMapRect::AddMerged({7, r}, list);
    ASSERT_EQ(list.size(), c.out.size()) << c.what;
    size_t i = 0;
    for (const auto &cell : list) EXPECT_TRUE(SameRect(cell.rc, c.out[i++])) << c.what;
  }
  // other cells' rectangles are left alone
  L list;
  CMapRect::AddMerged({1, {0, 0, 10, 10}}, list);
  CMapRect::AddMerged({2, {0, 0, 10, 10}}, list);
  EXPECT_EQ(list.size(), 2u);
  // an overlap leaves rectangles that cover the union without overlapping
  L pieces;
  CMapRect::AddMerged({0, {0, 0, 10, 10}}, pieces);
  CMapRect::AddMerged({0, {5, 5, 20, 20}}, pieces);
  long area = 0;
  for (const auto &a : pieces) {
    area += (a.rc.right - a.rc.left) * (a.rc.bottom - a.rc.top);
    for (const auto &b : pieces) {
      RECT r{std::max(a.rc.left, b.rc.left), std::max(a.rc.top, b.rc.top), std::min(a.rc.right, b.rc.right),
             std::min(a.rc.bottom, b.rc.bottom)};
      if (&a != &b) {
        EXPECT_TRUE(r.left >= r.right || r.top >= r.bottom);
      }
    }
  }
  EXPECT_EQ(area, 100 + 225 - 25);
}

// Without a view nothing is visible: all work waits, once per cell however often it is asked.
TEST(RedrawMap, RepeatedInvalidationOneEntryPerCell) {
  FakeDoc doc;
  CMapRect map(&doc);
  map.SetImageSize(600, 300);
  map.Invalidate(nullptr);
  map.Invalidate(nullptr);
  map.Invalidate(Rc({10, 10, 50, 50}));
  Cells d = map.Deferred();
  std::set<int> seen;
  for (const auto &c : d) EXPECT_TRUE(seen.insert(c.index).second) << c.index;
  EXPECT_EQ(seen.size(), 6u);
  EXPECT_TRUE(map.Pending().empty());
  EXPECT_TRUE(doc.Composed().empty());
  // FinishNow composes everything on this thread
  EXPECT_EQ(map.FinishNow(), 0);
  EXPECT_EQ(doc.Composed().size(), 6u);
  EXPECT_TRUE(map.Deferred().empty());
  EXPECT_EQ(doc.done.load(), 1);
}

// The cell under the pointer is composed and announced first, then the visible cells from the
// top row down.
TEST(RedrawMap, PointersCellFirst) {
  FakeDoc doc;
  CMapRect map(&doc);
  map.SetImageSize(600, 600);
  FakeView view(100, 100, 600, 600, 600);
  ASSERT_TRUE(view.hwnd);
  map.AddView(&view);
  map.Prioritize(&view);
  ASSERT_EQ(map.CurrentView(), &view);
  SetCursorPos(100 + 550, 100 + 550);  // image (550, 49): the bottom right cell, last in the queue
  map.Invalidate(nullptr);
  WaitIdle(map);
  std::vector<RECT> composed = doc.Composed();
  ASSERT_EQ(composed.size(), 9u);
  std::vector<int> order;
  for (const RECT &r : composed) order.push_back(IndexOf(map, r));
  EXPECT_EQ(order, std::vector<int>({8, 0, 1, 2, 3, 4, 5, 6, 7}));
  std::vector<RECT> posted = view.Posted();
  ASSERT_EQ(posted.size(), 9u);
  EXPECT_TRUE(SameRect(posted[0], {512, 0, 600, 88}));
  EXPECT_EQ(doc.done.load(), 1);
  SetCursorPos(0, 0);
  map.RemoveView(&view);
}

// Stopped while a cell is composed: the cell is not announced, stays current and is composed
// again (and announced) after the restart.
TEST(RedrawMap, StopMidCellRecomposesIt) {
  FakeDoc doc;
  CMapRect map(&doc);
  map.SetImageSize(512, 256);
  FakeView view(0, 0, 512, 256, 256);
  map.AddView(&view);
  map.Prioritize(&view);
  SetCursorPos(2000, 2000);
  StopInsideTheFirstCell(doc, map);
  ASSERT_EQ(doc.Composed().size(), 1u);
  const RECT first = doc.Composed()[0];
  EXPECT_EQ(map.CurrentCellIndex(), IndexOf(map, first));
  EXPECT_TRUE(view.Posted().empty());
  EXPECT_EQ(map.Pending().size(), 1u);
  map.Restart();
  WaitIdle(map);
  std::vector<RECT> composed = doc.Composed();
  ASSERT_EQ(composed.size(), 3u);
  EXPECT_TRUE(SameRect(composed[1], first));  // put back at the head
  std::vector<RECT> posted = view.Posted();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_TRUE(SameRect(posted[0], first));
  EXPECT_EQ(map.CurrentCellIndex(), -1);
  map.RemoveView(&view);
}

// Presenting announces the rectangle once to each view, whole (not cell by cell: the picture
// is there already), without composing it, and refuses while work is outstanding (a stopped
// worker's queue, a cell it was stopped inside): that work would be shown stale.
TEST(RedrawMap, PresentAnnouncesWithoutComposingOnlyWhenNothingIsOutstanding) {
  FakeDoc doc;
  CMapRect map(&doc);
  map.SetImageSize(512, 256);
  FakeView view(0, 0, 512, 256, 256);
  map.AddView(&view);
  map.Prioritize(&view);
  SetCursorPos(2000, 2000);
  ASSERT_TRUE(map.Present(nullptr));
  EXPECT_TRUE(doc.Composed().empty());
  std::vector<RECT> posted = view.Posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_TRUE(SameRect(posted[0], RECT{0, 0, 512, 256}));
  EXPECT_EQ(doc.done.load(), 1);

  // stopped inside the first cell of two: both outstanding
  StopInsideTheFirstCell(doc, map);
  EXPECT_FALSE(map.Present(nullptr));
  EXPECT_TRUE(view.Posted().empty());
  EXPECT_EQ(doc.done.load(), 1);
  map.Restart();
  WaitIdle(map);
  view.Posted();
  EXPECT_TRUE(map.Present(Rc({0, 0, 10, 10})));
  posted = view.Posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_TRUE(SameRect(posted[0], RECT{0, 0, 10, 10}));
  map.RemoveView(&view);
}

// A running worker takes new cells itself: starting it again never waits for it to drain.
TEST(RedrawMap, StartNeverWaitsForARunningWorker) {
  FakeDoc doc;
  CMapRect map(&doc);
  map.SetImageSize(512, 512);
  FakeView view(0, 0, 512, 512, 512);
  map.AddView(&view);
  map.Prioritize(&view);
  SetCursorPos(2000, 2000);
  doc.Hold();
  map.Invalidate(Rc({0, 256, 256, 512}));
  doc.WaitInside();
  auto second = std::async(std::launch::async, [&] { map.Invalidate(Rc({256, 0, 512, 256})); });
  const bool returned = second.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  doc.Release();
  second.wait();
  EXPECT_TRUE(returned) << "the interface thread waited for the worker";
  WaitIdle(map);
  EXPECT_EQ(doc.Composed().size(), 2u);
  EXPECT_EQ(view.Posted().size(), 2u);
  map.RemoveView(&view);
}

// A view scrolled elsewhere: its newly visible deferred cells are composed, and what it left
// waits in deferred.
TEST(RedrawMap, ScrolledViewTakesItsDeferredWork) {
  FakeDoc doc;
  CMapRect map(&doc);
  map.SetImageSize(1024, 256);
  FakeView view(0, 0, 256, 256, 256);  // shows x 0..256
  map.AddView(&view);
  map.Prioritize(&view);
  SetCursorPos(2000, 2000);
  map.Invalidate(nullptr);
  WaitIdle(map);
  ASSERT_EQ(doc.Composed().size(), 1u);
  EXPECT_EQ(map.Deferred().size(), 3u);
  view.ox = 768;  // now x 768..1024
  map.OnViewScrolled(&view);
  WaitIdle(map);
  std::vector<RECT> composed = doc.Composed();
  ASSERT_EQ(composed.size(), 2u);
  EXPECT_TRUE(SameRect(composed[1], {768, 0, 1024, 256}));
  Cells d = map.Deferred();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].index + d[1].index, 1 + 2);
  map.RemoveView(&view);
}

// Closing one of two views: the work only it showed waits in deferred; the closed view is no
// longer current, so the worker never reaches it.
TEST(RedrawMap, ClosingOneOfTwoViews) {
  FakeDoc doc;
  CMapRect map(&doc);
  map.SetImageSize(512, 256);
  FakeView left(0, 0, 256, 256, 256), right(600, 0, 256, 256, 256, 256);
  map.AddView(&left);
  map.AddView(&right);
  map.Prioritize(&right);
  SetCursorPos(2000, 2000);
  doc.Hold();
  map.Invalidate(nullptr);
  doc.WaitInside();  // the right cell (the current view's) is being composed
  map.Invalidate(Rc({256, 0, 512, 256}));
  map.RemoveView(&right);
  EXPECT_EQ(map.CurrentView(), nullptr);
  EXPECT_FALSE(map.HasView(&right));
  Cells d = map.Deferred();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].index, 1);
  for (const auto &c : map.Pending()) EXPECT_NE(c.index, 1);
  doc.Release();
  WaitIdle(map);
  EXPECT_TRUE(right.Posted().empty());  // nothing reaches the view after it left
  map.RemoveView(&left);
}

// Destroying a view and then the document (the map with it) while the worker composes.
TEST(RedrawMap, ViewAndDocumentGoWhileTheWorkerRuns) {
  FakeDoc doc;
  auto *map = new CMapRect(&doc);
  map->SetImageSize(1024, 1024);
  auto *view = new FakeView(0, 0, 1024, 1024, 1024);
  map->AddView(view);
  map->Prioritize(view);
  SetCursorPos(2000, 2000);
  doc.Hold();
  map->Invalidate(nullptr);
  doc.WaitInside();
  map->RemoveView(view);
  delete view;
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    doc.Release();
  });
  delete map;  // stops the worker and waits for it
  release.join();
  EXPECT_LE(doc.Composed().size(), 2u);
}

// The layer drag: the visible parts are composed at once on this thread, the view told
// directly; what no view shows wholly waits in deferred; no worker runs.
TEST(RedrawMap, LayerDragComposesVisiblePartsAtOnce) {
  FakeDoc doc;
  CMapRect map(&doc);
  map.SetImageSize(512, 256);
  FakeView view(0, 0, 300, 256, 256);  // x 0..300: the left cell whole, the right one in part
  map.AddView(&view);
  map.InvalidateVisibleNow(nullptr);  // no current view yet: nothing
  EXPECT_TRUE(map.Immediate().empty());
  map.Prioritize(&view);
  SetCursorPos(2000, 2000);
  map.StopWorker();
  map.InvalidateVisibleNow(nullptr);
  Cells now = map.Immediate();
  ASSERT_EQ(now.size(), 2u);
  EXPECT_TRUE(SameRect(now[0].rc, {0, 0, 256, 256}));
  EXPECT_TRUE(SameRect(now[1].rc, {256, 0, 300, 256}));
  map.InvalidateDeferredOnly(nullptr);
  Cells d = map.Deferred();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_TRUE(SameRect(d[0].rc, {300, 0, 512, 256}));
  map.DrawVisibleNow();
  EXPECT_TRUE(map.Immediate().empty());
  ASSERT_EQ(view.direct.size(), 2u);
  WPARAM wp;
  LPARAM lp;
  CMapRect::PackRect({256, 0, 300, 256}, &wp, &lp);
  EXPECT_EQ(view.direct[1], std::make_pair(wp, lp));
  EXPECT_EQ(doc.Composed().size(), 2u);
  EXPECT_EQ(doc.done.load(), 1);
  EXPECT_FALSE(map.WorkerRunning());
  map.RemoveView(&view);
}
