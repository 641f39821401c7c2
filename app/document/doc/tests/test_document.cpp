// The document: active layer and its messages, mask mode, the change bracket, invalidation,
// the layer, selection and work-area operations.
#include "doctest.h"

#include <maprect.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

struct DocFixture : ::testing::Test {
  FakeDocHost host;
  RedrawLog log;
  CLvex40Doc *doc = nullptr;
  FakeImageView v1{0xB01}, v2{0xB02};

  void SetUp() override {
    doc = new CLvex40Doc;
    doc->SetRedraw(std::unique_ptr<CDocRedraw>(new FakeRedraw(&log)));
    ASSERT_EQ(doc->OnCreateImage(2, 40, 30, 72 | (72 << 16), RGB(255, 255, 255)), 1);
    host.active = doc;
    doc->AddImageView(&v1);
    doc->AddImageView(&v2);
    doc->SetActiveImageView(&v2);
  }
  void TearDown() override {
    doc->RemoveImageView(&v1);
    doc->RemoveImageView(&v2);
    delete doc;
  }
  CLayer *AddSolid(int x, int y, int w, int h, BYTE v, const char *name) {
    CLayer *l = SolidLayer(16, x, y, w, h, v, name);
    EXPECT_EQ(doc->AddLayer(l, TRUE), 1);
    l->Release();
    return l;
  }
};

TEST(DocEmpty, WithoutLayersEverythingAnswersNothing) {
  FakeDocHost host;
  CLvex40Doc doc;
  EXPECT_EQ(doc.GetActiveLayer(), nullptr);
  EXPECT_EQ(doc.SetActiveLayer(nullptr, TRUE, FALSE), 0);
  EXPECT_EQ(doc.InvalidateImageRect(nullptr, 1, 1), 0);
  CLayer *l = SolidLayer(16, 0, 0, 4, 4, 9);
  EXPECT_EQ(doc.AddLayer(l, TRUE), 0);
  EXPECT_EQ(doc.DeleteLayer(l, TRUE, TRUE), 0);
  EXPECT_EQ(doc.GetWorkArea(0), nullptr);
  EXPECT_EQ(doc.Backups().UndoCount(), 0);
  l->Release();
}

TEST_F(DocFixture, ActiveLayerMessages) {
  CLayer *bottom = doc->Layers()->GetLayerAt(0);
  CLayer *top = AddSolid(0, 0, 10, 10, 50, "top");  // the new layer is active
  host.sent.clear();
  // the active layer again: nothing; forced: both messages with its index
  EXPECT_EQ(doc->SetActiveLayer(top, FALSE, FALSE), 0);
  EXPECT_TRUE(host.Of(WM_LV_ACTIVELAYER).empty());
  doc->SetActiveLayer(top, TRUE, FALSE);
  auto m = host.Of(WM_LV_ACTIVELAYER);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].wp, 0u);
  EXPECT_EQ(m[0].lp, 1);
  EXPECT_EQ(m[1].wp, 1u);
  EXPECT_EQ(m[1].lp, 1);
  EXPECT_EQ(m[0].window, host.activeWindow);
  // a change: old index before, new after
  host.sent.clear();
  doc->SetActiveLayer(bottom, FALSE, FALSE);
  m = host.Of(WM_LV_ACTIVELAYER);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].lp, 1);
  EXPECT_EQ(m[1].lp, 0);
  EXPECT_EQ(doc->GetActiveLayer(), bottom);
  // none: -1 after; and a document that is not the active one sends nothing
  host.sent.clear();
  doc->SetActiveLayer(nullptr, FALSE, FALSE);
  m = host.Of(WM_LV_ACTIVELAYER);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[1].lp, -1);
  host.active = nullptr;
  host.sent.clear();
  doc->SetActiveLayerByIndex(1, FALSE, FALSE);
  EXPECT_TRUE(host.Of(WM_LV_ACTIVELAYER).empty());
  EXPECT_EQ(doc->GetActiveLayer(), top);
  EXPECT_EQ(doc->SetActiveLayerByIndex(7, FALSE, FALSE), 0);
}

TEST_F(DocFixture, MaskModeEntersOnlyWithAMaskAndLeavesOnce) {
  CLayer *l = doc->GetActiveLayer();
  host.sent.clear();
  doc->EnterMaskMode(TRUE);
  EXPECT_EQ(doc->EditMode(), 0);
  EXPECT_TRUE(host.Of(WM_LV_MASKMODE).empty());
  ASSERT_EQ(l->AddMask(TRUE), 0);
  doc->EnterMaskMode(TRUE);
  EXPECT_EQ(doc->EditMode(), 2);
  auto m = host.Of(WM_LV_MASKMODE);
  ASSERT_EQ(m.size(), 2u);  // every view
  EXPECT_EQ(m[0].wp, 1u);
  EXPECT_EQ(m[0].lp, 0);
  EXPECT_EQ(host.Of(WM_LV_VIEWNOTE).size(), 2u);  // the edited work area changed (code 0)
  // the edited work area is now the mask
  ZkWA2000::WA *e = doc->GetEditReadWA();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetType(), 8);
  e->Release();
  EXPECT_EQ(doc->GetActiveMaskWA(), nullptr);
  host.sent.clear();
  doc->LeaveMaskMode(FALSE);
  doc->LeaveMaskMode(FALSE);
  m = host.Of(WM_LV_MASKMODE);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].wp, 0u);
  EXPECT_EQ(doc->EditMode(), 0);
}

TEST_F(DocFixture, ChangeBracket) {
  struct Case {
    BOOL activeOnly, maskOnly, isActiveDoc;
    size_t calls;
  } cases[] = {
      {TRUE, FALSE, TRUE, 2},   // the usual bracket
      {TRUE, FALSE, FALSE, 0},  // another document is active
      {FALSE, FALSE, FALSE, 2},
      {FALSE, TRUE, TRUE, 0},   // mask-only while editing the image
  };
  for (const Case &c : cases) {
    host.preview.clear();
    host.active = c.isActiveDoc ? doc : nullptr;
    doc->BeginLayerChange(c.activeOnly, c.maskOnly, nullptr);
    doc->EndLayerChange(c.activeOnly, c.maskOnly, nullptr);
    ASSERT_EQ(host.preview.size(), c.calls);
    if (c.calls) {
      EXPECT_EQ(host.preview[0], 0);
      EXPECT_EQ(host.preview[1], 1);
    }
  }
}

TEST_F(DocFixture, InvalidateImageRect) {
  log.queued.clear();
  RECT a{0, 0, 5, 5}, b{10, 10, 20, 12};
  // queued; the modified rectangle grows only while the source copies are valid
  EXPECT_EQ(doc->InvalidateImageRect(&a, 0, 0), 1);
  ASSERT_EQ(log.queued.size(), 1u);
  EXPECT_TRUE(SameRect(log.queued[0], a));
  EXPECT_TRUE(SameRect(doc->ModifiedRect(), RECT{}));
  ASSERT_EQ(doc->PrepareSourceWA(), 1);
  doc->InvalidateImageRect(&a, 0, 0);
  doc->InvalidateImageRect(&b, 0, 0);
  EXPECT_TRUE(SameRect(doc->ModifiedRect(), RECT{0, 0, 20, 12}));
  // composed now: the active view first, nothing queued
  log.queued.clear();
  v1.invalidated.clear();
  v2.invalidated.clear();
  EXPECT_EQ(doc->InvalidateImageRect(nullptr, 1, 1), 1);
  EXPECT_TRUE(log.queued.empty());
  ASSERT_EQ(v2.invalidated.size(), 1u);
  EXPECT_TRUE(SameRect(v2.invalidated[0], RECT{0, 0, 40, 30}));
  EXPECT_EQ(v1.invalidated.size(), 1u);
  // the image-changed notice goes once, posted, active view first
  host.sent.clear();
  doc->PostImageChanged();
  doc->PostImageChanged();
  auto m = host.Of(WM_LV_VIEWNOTE);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_TRUE(m[0].posted);
  EXPECT_EQ(m[0].wp, 8u);
  EXPECT_EQ(m[0].window, v2.wnd);
  // closing: nothing
  doc->BeginClosing();
  log.queued.clear();
  EXPECT_EQ(doc->InvalidateImageRect(&a, 0, 0), 0);
  EXPECT_TRUE(log.queued.empty());
  EXPECT_GE(log.closes, 1);
}

TEST_F(DocFixture, ImageFileNameKeeps259Characters) {
  std::string longName(300, 'a');
  doc->SetImageFileName(longName.c_str());
  ASSERT_NE(doc->ImageFileName(), nullptr);
  EXPECT_EQ(std::strlen(doc->ImageFileName()), 259u);
  // a two-byte character across the cut is left out whole
  std::string utf = std::string(258, 'b') + "\xC3\xA9" + "cc";
  doc->SetImageFileName(utf.c_str());
  EXPECT_EQ(std::strlen(doc->ImageFileName()), 258u);
  doc->SetImageFileName("x.png");
  EXPECT_STREQ(doc->ImageFileName(), "x.png");
  doc->SetImageFileName(nullptr);
  EXPECT_EQ(doc->ImageFileName(), nullptr);
}

TEST_F(DocFixture, AddLayerRecordsItsStepAndRefusesAnotherType) {
  CLayer *grey = SolidLayer(8, 0, 0, 5, 5, 1);
  EXPECT_EQ(doc->AddLayer(grey, TRUE), 0);
  EXPECT_EQ(doc->Backups().UndoCount(), 0);
  grey->Release();
  log.queued.clear();
  host.preview.clear();
  CLayer *l = AddSolid(3, 4, 10, 6, 80, "a");
  EXPECT_EQ(doc->Backups().UndoCount(), 1);
  EXPECT_STREQ(doc->StepState().name, "Add layer");
  EXPECT_EQ(doc->GetActiveLayer(), l);
  ASSERT_EQ(log.queued.size(), 1u);
  EXPECT_TRUE(SameRect(log.queued[0], RECT{3, 4, 13, 10}));
  EXPECT_EQ(host.preview.front(), 0);
  EXPECT_EQ(host.preview.back(), 1);
  // flat before, layered after
  auto f = host.Of(WM_LV_FLATSTATE);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].wp, 0u);
}

TEST_F(DocFixture, DeleteLayer) {
  CLayer *only = doc->GetActiveLayer();
  EXPECT_EQ(doc->DeleteLayer(only, TRUE, TRUE), 0);
  EXPECT_EQ(doc->Backups().UndoCount(), 0);
  CLayer *top = AddSolid(0, 0, 8, 8, 3, "t");
  host.sent.clear();
  log.queued.clear();
  EXPECT_EQ(doc->DeleteLayer(top, TRUE, TRUE), 1);
  EXPECT_EQ(doc->Layers()->GetLayerCount(), 1);
  EXPECT_STREQ(doc->StepState().name, "Delete layer");
  EXPECT_EQ(doc->GetActiveLayer(), only);
  auto f = host.Of(WM_LV_FLATSTATE);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].wp, 1u);
  ASSERT_FALSE(log.queued.empty());
  EXPECT_TRUE(SameRect(log.queued.back(), RECT{0, 0, 8, 8}));
}

TEST_F(DocFixture, DuplicateAndInsert) {
  CLayer *base = doc->GetActiveLayer();
  CLayer *copy = doc->DuplicateLayer(base);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(doc->Layers()->GetLayerIndex(copy), 1);
  EXPECT_EQ(doc->GetActiveLayer(), copy);
  EXPECT_STREQ(doc->StepState().name, "Copy layer");
  EXPECT_STRNE(copy->GetName(), base->GetName());
  CLayer *below = SolidLayer(16, 1, 1, 2, 2, 7, "below");
  EXPECT_EQ(doc->InsertLayerBelow(copy, below, FALSE, TRUE, TRUE), 1);
  EXPECT_EQ(doc->Layers()->GetLayerIndex(below), 1);
  EXPECT_STREQ(doc->StepState().name, "Insert layer");
  EXPECT_EQ(doc->GetActiveLayer(), copy);
  below->Release();
  EXPECT_EQ(below->RefCount(), 1);  // the stack's own
}

TEST_F(DocFixture, SelectionSteps) {
  LVRECT r{1, 1, 5, 5};
  FRAGMENT *f = CreateRectFrg(&r, 0);
  host.sent.clear();
  doc->SetSelection(f, TRUE);
  EXPECT_EQ(doc->Backups().UndoCount(), 1);
  EXPECT_STREQ(doc->StepState().name, "Set Selection");
  auto m = host.Of(WM_LV_VIEWNOTE);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].window, v2.wnd);  // the active view first
  EXPECT_EQ(m[0].wp, 4u);
  EXPECT_EQ(reinterpret_cast<FRAGMENT *>(m[0].lp), f);
  // the same fragment again: no step, no message
  host.sent.clear();
  doc->SetSelection(f, TRUE);
  EXPECT_EQ(doc->Backups().UndoCount(), 1);
  EXPECT_TRUE(host.sent.empty());
  FRAGMENT *g = doc->GetSelection();
  EXPECT_EQ(g, f);
  DeleteFragment(g);
  doc->ClearSelection(TRUE);
  EXPECT_EQ(doc->GetSelection(), nullptr);
  EXPECT_STREQ(doc->StepState().name, "Free Selection");
  EXPECT_EQ(host.Of(WM_LV_VIEWNOTE).back().wp, 6u);
  DeleteFragment(f);
}

TEST_F(DocFixture, WorkAreasByKind) {
  CLayer *l = doc->GetActiveLayer();
  ASSERT_EQ(l->AddMask(TRUE), 0);
  ZkWA2000::WA *src = SolidWA(16, 40, 30, 1, 2, 3), *srcMask = SolidWA(8, 40, 30, 9);
  EXPECT_EQ(doc->SetWorkArea(1, src), 1);
  EXPECT_EQ(doc->SetWorkArea(5, srcMask), 1);
  EXPECT_EQ(doc->SetWorkArea(2, src), 0);  // no writing of the composite or the merged image
  EXPECT_EQ(doc->SetWorkArea(4, src), 0);
  struct Case {
    int kind, type;
    ZkWA2000::WA *same;
  } cases[] = {{0, 16, nullptr}, {1, 16, src}, {2, 16, nullptr}, {3, 8, nullptr}, {4, 16, nullptr}, {5, 8, srcMask}};
  for (const Case &c : cases) {
    ZkWA2000::WA *wa = doc->GetWorkArea(c.kind);
    ASSERT_NE(wa, nullptr) << c.kind;
    EXPECT_EQ(wa->GetType(), c.type) << c.kind;
    EXPECT_EQ(wa->GetW(), 40);
    if (c.same) {
      EXPECT_EQ(wa, c.same);
    }
    wa->Release();
  }
  EXPECT_EQ(doc->GetWorkArea(6), nullptr);
  // kind 4 is the merged image over white: a fresh copy each time
  ZkWA2000::WA *m1 = doc->GetWorkArea(4), *m2 = doc->GetWorkArea(4);
  EXPECT_NE(m1, m2);
  m1->Release();
  m2->Release();
  // a position outside the stack changes nothing
  EXPECT_EQ(doc->ReplaceLayerImage(src, 1), 0);
  EXPECT_EQ(doc->ReplaceLayerImage(src, -1), 0);
  int stops = log.stops;
  EXPECT_EQ(doc->ReplaceLayerImage(src, 0), 1);
  EXPECT_GT(log.stops, stops);  // the worker stops before a layer's work area is replaced
  src->Release();
  srcMask->Release();
}

}  // namespace

namespace {

// File > New's image: its one layer is named like any other first layer, not left blank (the
// Layers palette and Layer Options show the name).
TEST(DocNewImage, TheFirstLayerHasAName) {
  FakeDocHost host;
  CLvex40Doc doc;
  ASSERT_EQ(doc.OnCreateImage(2, 30, 20, 72 | (72 << 16), RGB(255, 255, 255)), 1);
  ASSERT_NE(doc.GetActiveLayer(), nullptr);
  EXPECT_STREQ(LPCSTR(doc.GetActiveLayer()->GetName()), "Layer 1");
}

// A paletted image whose edited image is replaced by one of another type (Image > Convert)
// gets a new composite: it shows the new pixels, not an empty picture.
TEST(DocRedrawMap, ReplacedPalettedImageIsComposedAgain) {
  struct Case {
    int type;
    BYTE v0, v1, v2;
    int bytes;
  };
  const Case cases[] = {{16, 10, 20, 30, 3}, {8, 77, 77, 77, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    FakeDocHost host;
    CLvex40Doc doc;
    ZkWA2000::WA *pal = SolidWA(4, 20, 10, 3);
    ASSERT_EQ(doc.OnCreateImage(0, reinterpret_cast<INT_PTR>(pal), 0, 0, 0), 1);
    pal->Release();
    ASSERT_TRUE(doc.Layers()->IsPaletted());
    doc.UpdateComposite(FALSE);
    ZkWA2000::WA *next = SolidWA(c.type, 20, 10, c.v0, c.v1, c.v2);
    ASSERT_EQ(doc.ReplaceEditWA(next), 1);
    next->Release();
    doc.UpdateComposite(FALSE);
    ZkWA2000::WA *comp = doc.GetCompositeWA();
    ASSERT_NE(comp, nullptr);
    ASSERT_EQ(comp->GetType(), c.type);
    {
      auto acc = comp->GetReadAccess();
      const BYTE want[3] = {c.v0, c.v1, c.v2};
      for (int y : {0, 9})
        for (int x : {0, 19}) EXPECT_EQ(0, memcmp(acc->GetReadRow(y) + x * c.bytes, want, size_t(c.bytes))) << x << "," << y;
    }
    comp->Release();
  }
}

// Image > Convert to a paletted or monochrome type over a document of layers: the host hands
// the conversion the merged picture (kind 4, over white, the image's size), and the indexed
// result taking the edited image's place flattens the stack first, within the step the
// caller recorded, so one undo gives the layers back. A picture of a layer's size is refused
// and leaves the layers as they were.
TEST(DocIndexed, IndexedPictureTakesTheFlattenedStacksPlace) {
  FakeDocHost host;
  CLvex40Doc doc;
  ASSERT_EQ(doc.OnCreateImage(2, 40, 30, 72 | (72 << 16), RGB(255, 255, 255)), 1);
  host.active = &doc;
  CLayer *top = SolidLayer(16, 5, 10, 10, 10, 50, "top");
  ASSERT_EQ(doc.AddLayer(top, TRUE), 1);  // the active layer, smaller than the image
  top->Release();
  ZkWA2000::WA *merged = doc.GetWorkArea(4);
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->GetW(), 40);
  EXPECT_EQ(merged->GetH(), 30);
  {
    auto acc = merged->GetReadAccess();
    EXPECT_EQ(acc->GetReadRow(0)[0], 255);           // the white image beside the layer
    EXPECT_EQ(acc->GetReadRow(15)[10 * 3], 50);      // the top layer
  }
  merged->Release();
  struct Case {
    int w, h, accepted;
  } cases[] = {{10, 10, 0}, {40, 30, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.w);
    ZkWA2000::WA *pal = SolidWA(4, c.w, c.h, 7);
    ASSERT_EQ(doc.CreateBackup("Convert to 8-bit paletted"), 1);
    host.sent.clear();
    EXPECT_EQ(doc.SetWorkArea(0, pal), c.accepted);
    CLayersManager *m = doc.Layers();
    EXPECT_EQ(m->GetLayerCount(), c.accepted ? 1 : 2);
    EXPECT_EQ(m->IsPaletted(), c.accepted ? TRUE : FALSE);
    EXPECT_EQ(doc.ImageWidth(), 40);
    EXPECT_EQ(doc.ImageHeight(), 30);
    ZkWA2000::WA *edited = doc.GetWorkArea(0);
    EXPECT_EQ(edited == pal, c.accepted != 0);
    if (edited) edited->Release();
    EXPECT_EQ(host.Of(WM_LV_FLATSTATE).size(), c.accepted ? 1u : 0u);
    pal->Release();
    ASSERT_EQ(doc.UndoRedo(FALSE), 1);
    m = doc.Layers();
    ASSERT_EQ(m->GetLayerCount(), 2);
    EXPECT_FALSE(m->IsPaletted());
    const RECT &r = m->GetLayerAt(1)->Rect();
    EXPECT_TRUE(SameRect(r, RECT{5, 10, 15, 20}));
  }
}

TEST(DocRedrawMap, ClosingStopsTheWorkerForGood) {
  FakeDocHost host;
  CLvex40Doc *doc = new CLvex40Doc;  // the redraw map of cells and worker by default
  ASSERT_EQ(doc->OnCreateImage(2, 600, 300, 72 | (72 << 16), RGB(1, 2, 3)), 1);
  CMapRect *map = doc->Redraw()->Map();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->CellCount(), 6);  // 3 x 2 cells of 256
  RECT r{0, 0, 600, 300};
  doc->InvalidateImageRect(&r, 0, 0);
  doc->UpdateComposite(FALSE);  // every queued cell composed here
  EXPECT_TRUE(map->Pending().empty());
  EXPECT_TRUE(map->Deferred().empty());
  doc->InvalidateImageRect(&r, 0, 0);
  doc->BeginClosing();
  EXPECT_FALSE(map->WorkerRunning());
  EXPECT_EQ(doc->InvalidateImageRect(&r, 0, 0), 0);
  doc->Redraw()->RestartWorker();  // a closed map starts nothing
  EXPECT_FALSE(map->WorkerRunning());
  delete doc;
}

// The composite drawn whole into a bitmap (the Navigator's thumbnail) shows the cells that no
// view shows as they are now: the worker leaves those, so the drawing composes them first.
TEST(DocRedrawMap, CompositeDrawnWholeShowsWorkNoViewShows) {
  FakeDocHost host;
  CLvex40Doc doc;
  ASSERT_EQ(doc.OnCreateImage(2, 600, 300, 72 | (72 << 16), RGB(1, 2, 3)), 1);
  CMapRect *map = doc.Redraw()->Map();
  ASSERT_NE(map, nullptr);
  doc.UpdateComposite(FALSE);
  CLayer *grey = SolidLayer(16, 0, 0, 600, 300, 200, "grey");
  ASSERT_EQ(doc.AddLayer(grey, FALSE), 1);
  grey->Release();
  ASSERT_FALSE(map->Deferred().empty());  // no view: the change waits as work no view shows
  HDC screen = GetDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(screen, 6, 3);
  ReleaseDC(nullptr, screen);
  ASSERT_EQ(doc.DrawCompositeToBitmap(bm), 1);
  EXPECT_TRUE(map->Deferred().empty());
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  for (int x : {0, 5})
    for (int y : {0, 2}) EXPECT_EQ(GetPixel(dc, x, y), RGB(200, 200, 200)) << x << "," << y;
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bm);
}

// A stack whose composing runs out of memory the next `failures` times, as the work area's
// pages do when none can be had (the exception the page store throws).
struct ShortStack : CLayersManager {
  std::atomic<int> failures{0};
  ShortStack(int w, int h, COLORREF bg) : CLayersManager(16, nullptr, w, h, 72 | (72 << 16), bg, FALSE) {}
  void ComposeRect(const RECT *rc) override {
    if (failures > 0) {
      --failures;
      throw ZkWA2000::OutOfMemory();
    }
    CLayersManager::ComposeRect(rc);
  }
};

// A window showing the whole image at zoom 1, for the redraw map.
struct WholeImageView : CMapRectView {
  HWND hwnd;
  int w, h;
  WholeImageView(int width, int height) : w(width), h(height) {
    static ATOM cls = [] {
      WNDCLASSA wc = {};
      wc.lpfnWndProc = DefWindowProcA;
      wc.lpszClassName = "DocRedrawTestView";
      return RegisterClassA(&wc);
    }();
    (void)cls;
    hwnd = CreateWindowExA(0, "DocRedrawTestView", "", WS_POPUP | WS_VISIBLE, 0, 0, w, h, nullptr, nullptr, nullptr,
                           nullptr);
  }
  ~WholeImageView() override { DestroyWindow(hwnd); }
  HWND MapWindow() const override { return hwnd; }
  RECT MapClientRectToImage(const RECT &c) override { return {c.left, h - c.bottom, c.right, h - c.top}; }
  POINT MapClientPointToImage(POINT p) override { return {p.x, h - 1 - p.y}; }
  LRESULT OnRectComposed(WPARAM, LPARAM) override { return 0; }
  // the left edges of the rectangles announced so far
  std::vector<int> Announced() {
    std::vector<int> out;
    MSG msg;
    while (PeekMessageA(&msg, hwnd, WM_RECTCOMPOSED, WM_RECTCOMPOSED, PM_REMOVE)) out.push_back(LOWORD(msg.wParam));
    return out;
  }
};

void WaitForTheWorker(CMapRect *map) {
  while (map->WorkerRunning()) Sleep(1);
}

// Memory running out while the worker composes a cell: the program goes on (nothing on the
// worker could take the exception), the cell is neither announced nor lost, the cells memory
// allows are composed, and a later change composes the one left.
TEST(DocRedrawMap, ACellWithoutMemoryIsComposedByALaterRedraw) {
  struct Case {
    const char *what;
    int failures;
    std::vector<int> announced;  // left edges of the cells announced
  } cases[] = {{"the first cell", 1, {256}}, {"every cell", 1000, {}}};
  for (const Case &c : cases) {
    FakeDocHost host;
    CLvex40Doc doc;
    ShortStack *stack = new ShortStack(512, 256, RGB(10, 20, 30));
    ASSERT_EQ(doc.OnCreateImage(3, 0, reinterpret_cast<INT_PTR>(stack), 0, 0), 1);
    stack->Release();
    doc.UpdateComposite(FALSE);
    CMapRect *map = doc.Redraw()->Map();
    WholeImageView view(512, 256);
    map->AddView(&view);
    map->Prioritize(&view);
    SetCursorPos(3000, 3000);  // the cells in their order: the left one first
    ZkWA2000::WA *img = doc.GetActiveLayer()->GetImage();
    {
      WAPIX px(img, 1);
      for (int y = 0; y < 256; ++y) memset(px.GetAccessToRow(y), 200, 512 * 3);
    }
    img->Release();
    stack->failures = c.failures;
    RECT all{0, 0, 512, 256};
    doc.InvalidateImageRect(&all, FALSE, FALSE);
    WaitForTheWorker(map);
    EXPECT_EQ(view.Announced(), c.announced) << c.what;
    EXPECT_EQ(map->Pending().size(), 2 - c.announced.size()) << c.what;
    ZkWA2000::WA *comp = doc.GetCompositeWA();
    EXPECT_EQ(comp->GetReadAccess()->GetReadRow(100)[3 * 10], 30) << c.what;  // the left cell: the old picture
    comp->Release();

    stack->failures = 0;  // memory again: a later change takes what was left
    RECT small{300, 10, 310, 20};
    doc.InvalidateImageRect(&small, FALSE, FALSE);
    WaitForTheWorker(map);
    EXPECT_TRUE(map->Pending().empty()) << c.what;
    std::vector<int> later = view.Announced();
    EXPECT_NE(std::find(later.begin(), later.end(), 0), later.end()) << c.what;
    comp = doc.GetCompositeWA();
    for (int x : {10, 400}) EXPECT_EQ(comp->GetReadAccess()->GetReadRow(100)[3 * x], 200) << c.what << " " << x;
    comp->Release();
    map->RemoveView(&view);
  }
}

}  // namespace

namespace {

TEST_F(DocFixture, TransferLayers) {
  CLayer *bottom = doc->GetActiveLayer();
  CLayer *top = AddSolid(10, 5, 8, 6, 60, "top");
  CLayer *hidden = AddSolid(0, 0, 4, 4, 90, "hidden");
  hidden->SetVisible(FALSE);
  doc->SetActiveLayer(top, FALSE, FALSE);
  struct Case {
    BOOL allVisible, merged;
    int count;
  } cases[] = {{FALSE, FALSE, 3}, {TRUE, FALSE, 2}, {FALSE, TRUE, 1}};
  for (const Case &c : cases) {
    CLayersManager *t = doc->BuildTransferLayers(c.allVisible, nullptr, FALSE, c.merged);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetLayerCount(), c.count);
    EXPECT_EQ(t->Document(), nullptr);
    EXPECT_EQ(t->Width(), c.merged ? 8 : 40);  // merged: a stack the size of the active layer
    t->Release();
  }
  // a selection: the bounds' size, each layer cut and moved to the corner
  LVRECT r{12, 6, 4, 3};
  FRAGMENT *f = CreateRectFrg(&r, 0);
  doc->SetSelection(f, FALSE);
  FRAGMENT *mask = doc->SelectionToMask();
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(GetFragmentType(mask), 6);
  CLayersManager *t = doc->BuildTransferLayers(TRUE, mask, FALSE, FALSE);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Width(), 4);
  EXPECT_EQ(t->Height(), 3);
  ASSERT_EQ(t->GetLayerCount(), 2);  // the hidden one left out
  const RECT &got = t->GetLayerAt(1)->Rect();
  // (a mask fragment is at least 4 rows high: its extra row covers nothing)
  EXPECT_TRUE(got.left == 0 && got.top == 0 && got.right == 4 && got.bottom >= 3)
      << got.left << "," << got.top << "," << got.right << "," << got.bottom;
  t->Release();
  (void)bottom;
  DeleteFragment(mask);
  DeleteFragment(f);
  doc->ClearSelection(FALSE);
  EXPECT_EQ(doc->SelectionToMask(), nullptr);
}

}  // namespace
