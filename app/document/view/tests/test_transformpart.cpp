// Free transform of a layer's selected part and of the selection outline through a scripted
// handle object, the numeric transform of the selection, and the Navigator's thumbnail.
#include "viewtest.h"

#include <navigator.h>
#include <viewxform.h>

#include <cstring>

namespace {
// Moves the part by the mouse's travel; every release changes the geometry. The transformed
// work area is the source as it is.
class PartHandles : public TInterface {
 public:
  POINT down = {0, 0}, offset = {0, 0};
  RECT began = {};
  int Begin(CLvex40View *, const RECT &rc) override {
    began = rc;
    return 1;
  }
  void Position(POINT *out, const RECT &, int) override { out->x += offset.x, out->y += offset.y; }
  ZkWA2000::WA *Transform(ZkWA2000::WA *wa, int, int, const RECT &, int, int) override {
    return new ZkWA2000::WA(*wa, true);
  }
  int SetCursor(HWND, UINT, UINT) override { return 0; }
  void ButtonDown(int x, int y) override { down = POINT{x, y}; }
  void PointerMove(int, int) override {}
  void ButtonUp(int x, int y) override {
    offset.x += x - down.x, offset.y -= y - down.y;  // window y down is image y up
    geometryChanged = 1;
  }
  void DrawHandles(HDC) override {}
  void Scrolled(int, int) override {}
};

class NumericHost : public TestViewHost {
 public:
  NUMXFORM choice;
  int answer = IDOK;
  RECT shown = {};
  int NumericTransformDialog(const RECT &object, NUMXFORM *out) override {
    shown = object;
    *out = choice;
    return answer;
  }
};

struct PartFixture : ViewFixture {
  void Drag(int x0, int y0, int x1, int y1) {
    LvDriverMouseButton(0, TRUE, x0, y0);
    LvDriverMouseMove(x1, y1);
    LvDriverMouseButton(0, FALSE, x1, y1);
    LvDriverMouseMove(0, 0);  // away: the next press is no double click
    LvDriverPump(nullptr);
  }
  static void Select(CLvex40Doc *d, int x, int y, int w, int h) {
    LVRECT r = {x, y, w, h};
    FRAGMENT *f = CreateRectFrg(&r, 0);
    d->SetSelection(f, FALSE);
    DeleteFragment(f);
  }
  static LVRECT SelectionBounds(CLvex40Doc *d) {
    LVRECT b = {0, 0, 0, 0};
    if (FRAGMENT *s = d->GetSelection()) {
      GetFragmentBoundRect(s, &b);
      DeleteFragment(s);
    }
    return b;
  }
};

bool PxSame(const LVRECT &a, int x, int y, int w, int h) { return a.x == x && a.y == y && a.width == w && a.height == h; }
}  // namespace

TEST_F(PartFixture, APartMovesWithItsSelectionAndCommitsAsOneStep) {
  CLvex40Doc *d = PatternDoc(40, 30);
  CLvex40View *v = View(d, 40, 30);
  Select(d, 4, 4, 6, 5);
  const int steps = d->Backups().UndoCount();
  auto *h = new PartHandles;
  ASSERT_TRUE(v->BeginLayerTransform(h));
  EXPECT_EQ(h->began.left, 4);  // the handles around the part
  EXPECT_EQ(h->began.right, 10);
  Drag(10, 10, 13, 12);
  Drag(20, 20, 21, 20);
  EXPECT_EQ(d->Backups().UndoCount(), steps + 1);
  ASSERT_EQ(d->Layers()->GetLayerCount(), 2);
  EXPECT_TRUE(d->Layers()->GetLayerAt(0)->IsVisible());  // the source stays
  CLayer *part = d->Layers()->GetLayerAt(1);
  EXPECT_EQ(part->Rect().left, 4 + 4);
  EXPECT_EQ(part->Rect().top, 4 - 2);
  EXPECT_TRUE(PxSame(SelectionBounds(d), 8, 2, 6, 5));
  LvDriverKeyPress(VK_RETURN);
  LvDriverPump(nullptr);
  EXPECT_FALSE(v->IsTransformActive());
  EXPECT_EQ(d->Backups().UndoCount(), steps + 1);
  ASSERT_EQ(d->Layers()->GetLayerCount(), 2);
  EXPECT_EQ(d->GetActiveLayer(), d->Layers()->GetLayerAt(1));
  // the part shows the pattern's pixels at its new place
  Settle(d);
  EXPECT_EQ(Pixel(v, 8, 30 - 1 - 2), PatternColour(4, 4));
  // one undo: the layer and the selection as before
  ASSERT_EQ(d->UndoRedo(FALSE), 1);
  EXPECT_EQ(d->Layers()->GetLayerCount(), 1);
  EXPECT_TRUE(PxSame(SelectionBounds(d), 4, 4, 6, 5));
}

TEST_F(PartFixture, CancellingAPartRestoresLayersAndSelection) {
  CLvex40Doc *d = PatternDoc(40, 30);
  CLvex40View *v = View(d, 40, 30);
  Select(d, 4, 4, 6, 5);
  const int steps = d->Backups().UndoCount();
  ASSERT_TRUE(v->BeginLayerTransform(new PartHandles));
  Drag(10, 10, 13, 12);
  Drag(20, 20, 22, 22);
  LvDriverKeyPress(VK_ESCAPE);
  LvDriverPump(nullptr);
  EXPECT_FALSE(v->IsTransformActive());
  EXPECT_EQ(d->Backups().UndoCount(), steps);
  EXPECT_EQ(d->Layers()->GetLayerCount(), 1);
  EXPECT_TRUE(PxSame(SelectionBounds(d), 4, 4, 6, 5));
}

TEST_F(PartFixture, TheSelectionOutlineTransformsWithOneSetSelectionStep) {
  CLvex40Doc *d = PatternDoc(40, 30);
  CLvex40View *v = View(d, 40, 30);
  EXPECT_FALSE(v->BeginSelectionTransform(new PartHandles));  // no selection, no transform
  Select(d, 4, 4, 6, 5);
  const int steps = d->Backups().UndoCount();
  ASSERT_TRUE(v->BeginSelectionTransform(new PartHandles));
  Drag(10, 10, 13, 12);
  Drag(20, 20, 21, 20);
  EXPECT_EQ(d->Backups().UndoCount(), steps + 1);
  EXPECT_STREQ(d->StepState().name, "Set Selection");
  EXPECT_EQ(d->Layers()->GetLayerCount(), 1);  // no layer changes
  EXPECT_TRUE(PxSame(SelectionBounds(d), 8, 2, 6, 5));
  LvDriverKeyPress(VK_RETURN);
  LvDriverPump(nullptr);
  EXPECT_FALSE(v->IsTransformActive());
  EXPECT_TRUE(PxSame(SelectionBounds(d), 8, 2, 6, 5));
  ASSERT_EQ(d->UndoRedo(FALSE), 1);
  EXPECT_TRUE(PxSame(SelectionBounds(d), 4, 4, 6, 5));
}

TEST(NumericTransformMask, SizeSkewRotationAndPosition) {
  ZkWA2000::WA *mask = new ZkWA2000::WA(8, 10, 4, nullptr, true);
  {
    auto acc = mask->GetAccess();
    for (int y = 0; y < 4; ++y) std::memset(acc->GetWriteRow(y), 255, 10);
  }
  const RECT rect = {20, 30, 30, 34};
  struct Case {
    const char *what;
    NUMXFORM c;
    LVRECT expect;
  } cases[] = {
      {"nothing", NUMXFORM{}, {20, 30, 10, 4}},
      {"moved", [] { NUMXFORM c; c.positionOn = 1, c.offset = POINT{5, -2}; return c; }(), {25, 28, 10, 4}},
      {"halved about the centre", [] { NUMXFORM c; c.scaleOn = 1, c.width = 4, c.height = 2; return c; }(),
       {23, 31, 4, 2}},
      {"mirrored", [] { NUMXFORM c; c.scaleOn = 1, c.width = -10, c.height = 4; return c; }(), {20, 30, 10, 4}},
      {"quarter turn", [] { NUMXFORM c; c.rotateOn = 1, c.angle = 90; return c; }(), {23, 27, 4, 10}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    FRAGMENT *f = NumericTransformMask(mask, rect, k.c);
    ASSERT_NE(f, nullptr);
    LVRECT b;
    ASSERT_TRUE(GetFragmentBoundRect(f, &b));
    EXPECT_TRUE(PxSame(b, k.expect.x, k.expect.y, k.expect.width, k.expect.height))
        << b.x << "," << b.y << " " << b.width << "x" << b.height;
    DeleteFragment(f);
  }
  NUMXFORM bad;
  bad.scaleOn = 1, bad.width = 0, bad.height = 3;
  EXPECT_EQ(NumericTransformMask(mask, rect, bad), nullptr);
  mask->Release();
}

TEST_F(PartFixture, NumericTransformOfTheSelectionIsOneStep) {
  NumericHost host;
  SetViewHost(&host);
  CLvex40Doc *d = PatternDoc(40, 30);
  CLvex40View *v = View(d, 40, 30);
  Select(d, 4, 4, 6, 5);
  const int steps = d->Backups().UndoCount();
  host.answer = IDCANCEL;
  v->OnNumericTransform();
  EXPECT_EQ(d->Backups().UndoCount(), steps);
  // the dialog is shown the rectangle with its rows counted from the picture's top (the
  // selection's rows 4..8 from the bottom of 30 are rows 21..25 from the top) and a positive
  // offset moves down
  EXPECT_EQ(host.shown.left, 4);
  EXPECT_EQ(host.shown.top, 21);
  EXPECT_EQ(host.shown.right, 10);
  EXPECT_EQ(host.shown.bottom, 26);
  host.answer = IDOK;
  host.choice.positionOn = 1, host.choice.offset = POINT{10, 3};
  v->OnNumericTransform();
  EXPECT_EQ(d->Backups().UndoCount(), steps + 1);
  EXPECT_STREQ(d->StepState().name, "Set Selection");
  EXPECT_TRUE(PxSame(SelectionBounds(d), 14, 1, 6, 5));
  SetViewHost(&viewHost);
}

TEST_F(PartFixture, TheNavigatorThumbnailShowsTheComposite) {
  CLvex40Doc *d = PatternDoc(40, 30);
  CLvex40View *v = View(d, 40, 30);
  HWND main = Frame(600, 500, 200, 100);
  CNavigatorProfile profile;
  CNavigatorWnd nav(&profile);
  ASSERT_TRUE(nav.CreatePalette(main));
  ::ShowWindow(nav.m_hWnd, SW_SHOWNOACTIVATE);  // made hidden; its owner shows it
  nav.SetDocument(v);
  ::InvalidateRect(nav.m_hWnd, nullptr, TRUE);
  ::UpdateWindow(nav.m_hWnd);
  ASSERT_NE(nav.m_thumbnail, nullptr);
  const RECT img = nav.m_image;
  ASSERT_FALSE(IsRectEmpty(&img));
  // inside the red mark: the picture's top left is pattern pixel (0, 29), bottom right (39, 0)
  const int w = img.right - img.left, h = img.bottom - img.top;
  POINT client = {0, 0};
  ::ClientToScreen(nav.m_hWnd, &client);
  RECT win = {};
  ::GetWindowRect(nav.m_hWnd, &win);
  auto at = [&](int x, int y) {
    return LvGetWindowSurfacePixel(nav.m_hWnd, client.x - win.left + img.left + x, client.y - win.top + img.top + y);
  };
  auto near = [](COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= 12 && std::abs(GetGValue(a) - GetGValue(b)) <= 24 &&
           std::abs(GetBValue(a) - GetBValue(b)) <= 12;
  };
  EXPECT_TRUE(near(at(3, 3), PatternColour(0, 29))) << std::hex << at(3, 3);
  EXPECT_TRUE(near(at(w - 4, h - 4), PatternColour(39, 0))) << std::hex << at(w - 4, h - 4);
  // a new image size drops the thumbnail; it is made again when painted
  nav.DropThumbnail();
  EXPECT_EQ(nav.m_thumbnail, nullptr);
  ::InvalidateRect(nav.m_hWnd, nullptr, TRUE);
  ::UpdateWindow(nav.m_hWnd);
  EXPECT_NE(nav.m_thumbnail, nullptr);
  ::DestroyWindow(nav.m_hWnd);
}

TEST_F(PartFixture, TheMoveToolWithCtrlMovesACopyOfTheSelectedPart) {
  CLvex40Doc *d = PatternDoc(40, 30);
  {
    // a layer of its own over the picture (the picture's own layer keeps its place)
    ZkWA2000::WA *wa = PatternWA(10, 10);
    CLayer *l = new CLayer(wa, POINT{0, 0}, FALSE, nullptr, 0);
    wa->Release();
    ASSERT_EQ(d->AddLayer(l, FALSE), 1);
    l->Release();
  }
  CLvex40View *v = View(d, 40, 30);
  v->SetTracker(1);
  ::SetFocus(v->m_hWnd);
  Select(d, 4, 4, 6, 5);
  const int steps = d->Backups().UndoCount();
  CLayer *source = d->GetActiveLayer();
  LvDriverKey(VK_LCONTROL, TRUE);
  LvDriverDrag(6, 23, 10, 25, 3);  // image (6, 6) by (4, -2)
  LvDriverKey(VK_LCONTROL, FALSE);
  LvDriverPump(nullptr);
  // one step: the new layer; it moved without a step of its own
  EXPECT_EQ(d->Backups().UndoCount(), steps + 1);
  ASSERT_EQ(d->Layers()->GetLayerCount(), 3);
  CLayer *copy = d->GetActiveLayer();
  ASSERT_NE(copy, source);
  EXPECT_EQ(copy->Rect().left, 4 + 4);
  EXPECT_EQ(copy->Rect().top, 4 - 2);
  EXPECT_EQ(source->Rect().left, 0);  // the source stays where it was
  Settle(d);
  EXPECT_EQ(Pixel(v, 8, 30 - 1 - 2), PatternColour(4, 4));
  v->SetTracker(0);
}
