// Free transform through a scripted handle object: previews on every release, one undo step
// however many, Esc restores, Enter without a change records nothing, 0x4E3 by the flat state
// noted at the latest preview.
#include "viewtest.h"

#include <cstring>

namespace {
// Moves the part by the mouse's travel; every release changes the geometry.
class ScriptedHandles : public TInterface {
 public:
  // Points at a counter that lives in the fixture, so a test can read the count without touching
  // the handle object.
  int *draws;
  POINT down = {0, 0}, offset = {0, 0};
  RECT began = {};
  explicit ScriptedHandles(int *drawCount) : draws(drawCount) {}
  int Begin(CLvex40View *, const RECT &rc) override {
    began = rc;
    return 1;
  }
  // Adds the total travel to the point already in out. The expected positions hold only if each
  // preview starts from the untransformed place; starting from the previous preview would count
  // earlier drags twice.
  void Position(POINT *out, const RECT &, int) override { out->x += offset.x, out->y += offset.y; }
  // images grey 128, masks opaque
  ZkWA2000::WA *Transform(ZkWA2000::WA *wa, int, int, const RECT &, int imageFlag, int) override {
    WAINFO i = wa->GetInfo();
    ZkWA2000::WA *out = new ZkWA2000::WA(i.type, i.width, i.height, nullptr, true);
    auto acc = out->GetAccess();
    // Fills whole rows by bytesPerLine, so one loop serves every pixel type, for images and masks
    // alike.
    for (int y = 0; y < i.height; ++y) std::memset(acc->GetWriteRow(y), imageFlag ? 128 : 255, size_t(i.bytesPerLine));
    return out;
  }
  int SetCursor(HWND, UINT, UINT) override { return 0; }
  void ButtonDown(int x, int y) override { down = POINT{x, y}; }
  void PointerMove(int, int) override {}
  void ButtonUp(int x, int y) override {
    // Travel accumulates over drags: a press at (10, 10) released at (13, 12) adds 3 to x and
    // takes 2 from y.
    offset.x += x - down.x, offset.y -= y - down.y;  // window y down is image y up
    geometryChanged = 1;
  }
  void DrawHandles(HDC) override { ++*draws; }
  void Scrolled(int, int) override {}
};

// Notes the wParam of each flat state message, then hands every message to the base class so the
// view still behaves normally.
class FlatNoteView : public CLvex40View {
 public:
  std::vector<WPARAM> flatNotes;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_LV_FLATSTATE) flatNotes.push_back(wParam);
    return CLvex40View::WindowProc(msg, wParam, lParam);
  }
};

// Type 16 holds three bytes a pixel, so w * 3 bytes of v give an even grey. The caller owns the
// returned reference and must release it.
CLayer *TransformGreyLayer(int x, int y, int w, int h, BYTE v) {
  ZkWA2000::WA *wa = new ZkWA2000::WA(16, w, h, nullptr, true);
  {
    // The inner block ends the write access before the work area goes to the layer.
    auto acc = wa->GetAccess();
    for (int r = 0; r < h; ++r) std::memset(acc->GetWriteRow(r), v, size_t(w) * 3);
  }
  CLayer *l = new CLayer(wa, POINT{x, y}, FALSE, nullptr, 0);
  wa->Release();
  return l;
}

struct TransformFixture : ViewFixture {
  int draws = 0;
  // The frame has the size of the 40 x 30 documents, so window and image columns match. The focus
  // is needed for the driver's key presses to reach the view.
  FlatNoteView *Make(CLvex40Doc *d) {
    HWND f = Frame(40, 30);
    auto *v = new FlatNoteView;
    EXPECT_TRUE(v->CreateForDocument(d, CWnd::FromHandle(f), RECT{0, 0, 40, 30}));
    v->Activate();
    ::SetFocus(v->m_hWnd);
    Settle(d);
    return v;
  }
  void Drag(int x0, int y0, int x1, int y1) {
    LvDriverMouseButton(0, TRUE, x0, y0);
    LvDriverMouseMove(x1, y1);
    LvDriverMouseButton(0, FALSE, x1, y1);
    LvDriverMouseMove(0, 0);  // away: the next press is no double click
    LvDriverPump(nullptr);
  }
};
}  // namespace

TEST_F(TransformFixture, SeveralPreviewsAndEscRestoreWithOneUndo) {
  CLvex40Doc *d = PatternDoc(40, 30);
  CLayer *top = TransformGreyLayer(5, 5, 4, 3, 250);
  ASSERT_EQ(d->AddLayer(top, FALSE), 1);
  d->SetActiveLayer(top, TRUE, FALSE);
  top->Release();
  FlatNoteView *v = Make(d);
  // Read after the layer is added, so only steps made by the transform count against it.
  const int steps = d->Backups().UndoCount();
  ASSERT_TRUE(v->BeginLayerTransform(new ScriptedHandles(&draws)));
  EXPECT_EQ(TransformWindow(), v->m_hWnd);
  EXPECT_EQ(draws, 1);
  Drag(10, 10, 13, 12);
  Drag(20, 20, 21, 20);
  Drag(5, 5, 6, 4);
  EXPECT_EQ(d->Backups().UndoCount(), steps + 1);
  ASSERT_EQ(d->Layers()->GetLayerCount(), 3);  // the source hidden under the preview
  EXPECT_FALSE(d->Layers()->GetLayerAt(1)->IsVisible());
  // The three drags add 3, 1 and 1 to the left edge at 5, giving 10.
  EXPECT_EQ(d->Layers()->GetLayerAt(2)->Rect().left, 5 + 3 + 1 + 1);
  LvDriverKeyPress(VK_ESCAPE);
  LvDriverPump(nullptr);
  EXPECT_FALSE(v->IsTransformActive());
  EXPECT_EQ(TransformWindow(), nullptr);
  ASSERT_EQ(d->Layers()->GetLayerCount(), 2);
  CLayer *back = d->Layers()->GetLayerAt(1);
  EXPECT_TRUE(back->IsVisible());
  EXPECT_EQ(back->Rect().left, 5);
  EXPECT_EQ(back->Rect().top, 5);
  EXPECT_EQ(d->Backups().UndoCount(), steps);
  Settle(d);
  // Window row 23 is image row 30 - 1 - 23 = 6, inside the restored layer's columns 5 to 8 and
  // rows 5 to 7.
  EXPECT_EQ(Pixel(v, 6, 23), RGB(250, 250, 250));  // image (6, 6)
}

TEST_F(TransformFixture, EnterBeforeAnyChangeRecordsNothing) {
  CLvex40Doc *d = PatternDoc(40, 30);
  FlatNoteView *v = Make(d);
  const int steps = d->Backups().UndoCount();
  ASSERT_TRUE(v->BeginLayerTransform(new ScriptedHandles(&draws)));
  LvDriverKeyPress(VK_RETURN);
  LvDriverPump(nullptr);
  EXPECT_FALSE(v->IsTransformActive());
  EXPECT_EQ(d->Backups().UndoCount(), steps);
  EXPECT_EQ(d->Layers()->GetLayerCount(), 1);
  EXPECT_TRUE(v->flatNotes.empty());
  // a second transform may start; without a handle object none does
  EXPECT_FALSE(v->BeginLayerTransform(nullptr));
}

TEST_F(TransformFixture, ACommittedPreviewReplacesTheLayerAndTellsTheFlatState) {
  CLvex40Doc *d = PatternDoc(40, 30);
  FlatNoteView *v = Make(d);
  // Starting flat makes the later change attributable to the transform.
  ASSERT_TRUE(d->Layers()->IsFlat());
  ASSERT_TRUE(v->BeginLayerTransform(new ScriptedHandles(&draws)));
  EXPECT_FALSE(v->BeginLayerTransform(new ScriptedHandles(&draws)));  // one at a time
  Drag(10, 10, 13, 12);
  LvDriverKeyPress(VK_RETURN);
  LvDriverPump(nullptr);
  EXPECT_FALSE(v->IsTransformActive());
  ASSERT_EQ(d->Layers()->GetLayerCount(), 1);
  // The layer began at (0, 0), and the drag of (3, 2) in the window puts it at (3, -2).
  EXPECT_EQ(d->Layers()->GetLayerAt(0)->Rect().left, 3);
  EXPECT_EQ(d->Layers()->GetLayerAt(0)->Rect().top, -2);
  EXPECT_FALSE(d->Layers()->IsFlat());
  ASSERT_EQ(v->flatNotes.size(), 1u);
  EXPECT_EQ(v->flatNotes[0], 0u);
  Settle(d);
  // Window (20, 10) is image (20, 19), which the moved layer still covers, so the grey from
  // Transform shows.
  EXPECT_EQ(Pixel(v, 20, 10), RGB(128, 128, 128));
}
