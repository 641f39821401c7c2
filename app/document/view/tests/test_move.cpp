// The move tool: mouse drags and arrow keys move the active layer with its link group, one
// undo step for a drag and none for a click, locks refuse with their messages (once a drag).
#include "viewtest.h"

#include <cstring>

namespace {
CLayer *MoveGreyLayer(int x, int y, int w, int h, BYTE v) {
  ZkWA2000::WA *wa = new ZkWA2000::WA(16, w, h, nullptr, true);
  {
    auto acc = wa->GetAccess();
    for (int r = 0; r < h; ++r) std::memset(acc->GetWriteRow(r), v, size_t(w) * 3);
  }
  CLayer *l = new CLayer(wa, POINT{x, y}, FALSE, nullptr, 0);
  wa->Release();
  return l;
}

struct MoveFixture : ViewFixture {
  CLvex40Doc *d = nullptr;
  CLvex40View *v = nullptr;
  CLayer *top = nullptr, *second = nullptr;
  void SetUp() override {
    ViewFixture::SetUp();
    d = PatternDoc(40, 30);
    second = MoveGreyLayer(20, 20, 3, 3, 90);
    top = MoveGreyLayer(5, 5, 4, 3, 250);
    EXPECT_EQ(d->AddLayer(second, FALSE), 1);
    EXPECT_EQ(d->AddLayer(top, FALSE), 1);
    second->Release(), top->Release();
    d->SetActiveLayer(top, TRUE, FALSE);
    v = View(d, 40, 30);
    v->SetTracker(1);
    ::SetFocus(v->m_hWnd);
    LvClearMessageBoxes();
  }
  int Steps() { return d->Backups().UndoCount(); }
};
}  // namespace

TEST_F(MoveFixture, AClickRecordsNoStepAndADragRecordsOne) {
  const int before = Steps();
  LvDriverClick(6, 23);
  LvDriverPump(nullptr);
  EXPECT_EQ(Steps(), before);
  EXPECT_EQ(top->Rect().left, 5);
  LvDriverDrag(6, 23, 10, 25, 3);
  LvDriverPump(nullptr);
  EXPECT_EQ(Steps(), before + 1);
  EXPECT_EQ(top->Rect().left, 9);
  EXPECT_EQ(top->Rect().top, 3);  // window y down is image y up
  Settle(d);
  // image (10, 4) is window (10, 25); the old place shows the picture again
  EXPECT_EQ(Pixel(v, 10, 25), RGB(250, 250, 250));
  EXPECT_EQ(Pixel(v, 5, 22), PatternColour(5, 7));
}

namespace {
// the selection's bounds as x, lower y, width, height
std::vector<int> MoveSelectionBounds(CLvex40Doc *d) {
  LVRECT b{-1, -1, -1, -1};
  if (FRAGMENT *f = d->GetSelection()) {
    GetFragmentBoundRect(f, &b);
    DeleteFragment(f);
  }
  return {b.x, b.y, b.width, b.height};
}
}  // namespace

TEST_F(MoveFixture, TheSelectionFollowsTheMovedLayerAndComesBackWithUndo) {
  const LVRECT r{2, 4, 10, 6};
  FRAGMENT *rect = CreateRectFrg(&r, 0);
  d->SetSelection(rect, FALSE);
  DeleteFragment(rect);
  // dragged in several steps by 4 right and 2 down on the screen: 2 down in the picture
  LvDriverDrag(6, 23, 10, 25, 3);
  LvDriverPump(nullptr);
  ASSERT_EQ(top->Rect().left, 9);
  ASSERT_EQ(top->Rect().top, 3);
  EXPECT_EQ(MoveSelectionBounds(d), (std::vector<int>{6, 2, 10, 6}));
  // an arrow key moves it too
  LvDriverKeyPress(VK_UP);
  LvDriverPump(nullptr);
  EXPECT_EQ(MoveSelectionBounds(d), (std::vector<int>{6, 3, 10, 6}));
  ASSERT_EQ(d->UndoRedo(FALSE), 1);
  EXPECT_EQ(MoveSelectionBounds(d), (std::vector<int>{6, 2, 10, 6}));
  ASSERT_EQ(d->UndoRedo(FALSE), 1);
  CLayer *moved = d->GetActiveLayer();
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->Rect().left, 5);
  EXPECT_EQ(moved->Rect().top, 5);
  EXPECT_EQ(MoveSelectionBounds(d), (std::vector<int>{2, 4, 10, 6}));
  ASSERT_EQ(d->UndoRedo(TRUE), 1);
  EXPECT_EQ(MoveSelectionBounds(d), (std::vector<int>{6, 2, 10, 6}));
}

TEST_F(MoveFixture, AFloatingSelectionIsLimitedToTheLayerBeforeItMoves) {
  const LVRECT r{0, 0, 40, 30};
  FRAGMENT *all = CreateRectFrg(&r, 0);
  d->SetSelection(all, FALSE);
  DeleteFragment(all);
  d->SetSelectionFloating(TRUE);
  LvDriverKeyCombo(VK_SHIFT, VK_RIGHT);
  LvDriverPump(nullptr);
  ASSERT_EQ(top->Rect().left, 15);
  // the layer's 4 x 3 pixels at (5, 5), moved with it
  EXPECT_EQ(MoveSelectionBounds(d), (std::vector<int>{15, 5, 4, 3}));
  EXPECT_FALSE(d->IsSelectionFloating());
  ASSERT_EQ(d->UndoRedo(FALSE), 1);
  EXPECT_EQ(MoveSelectionBounds(d), (std::vector<int>{0, 0, 40, 30}));
}

TEST_F(MoveFixture, ArrowKeysMoveTheLinkGroupAndLocksRefuse) {
  top->SetLinkGroup(3), second->SetLinkGroup(3);
  second->SetPositionLock(TRUE);
  LvDriverKeyCombo(VK_SHIFT, VK_UP);
  LvDriverPump(nullptr);
  ASSERT_EQ(LvGetMessageBoxCount(), 1);
  LVMSGBOXRECORD box;
  LvGetMessageBox(0, &box);
  EXPECT_STREQ(box.text, "Could not complete your request because linked layers are locked.");
  EXPECT_EQ(top->Rect().top, 5);
  EXPECT_EQ(second->Rect().top, 20);
  second->SetPositionLock(FALSE);
  top->SetPositionLock(TRUE);
  LvDriverKeyPress(VK_LEFT);
  LvDriverPump(nullptr);
  ASSERT_EQ(LvGetMessageBoxCount(), 2);
  LvGetMessageBox(1, &box);
  EXPECT_STREQ(box.text, "Could not complete your request because the layer is locked.");
  top->SetPositionLock(FALSE);
  const int before = Steps();
  LvDriverKeyCombo(VK_SHIFT, VK_UP);
  LvDriverKeyPress(VK_DOWN);
  LvDriverKeyPress(VK_LEFT);
  LvDriverPump(nullptr);
  EXPECT_EQ(top->Rect().top, 5 + 10 - 1);
  EXPECT_EQ(second->Rect().top, 20 + 10 - 1);
  EXPECT_EQ(top->Rect().left, 4);
  EXPECT_EQ(second->Rect().left, 19);
  EXPECT_EQ(Steps(), before + 3);  // each key press is one step
}

TEST_F(MoveFixture, ADragOfALockedLayerSaysSoOnceAndMovesNothing) {
  top->SetPositionLock(TRUE);
  const int before = Steps();
  LvDriverDrag(6, 23, 16, 27, 5);
  LvDriverPump(nullptr);
  ASSERT_EQ(LvGetMessageBoxCount(), 1);
  LVMSGBOXRECORD box;
  LvGetMessageBox(0, &box);
  EXPECT_STREQ(box.text, "Could not complete your request because the layer is locked.");
  EXPECT_EQ(top->Rect().left, 5);
  EXPECT_EQ(top->Rect().top, 5);
  EXPECT_EQ(Steps(), before);
  // the next drag is refused again, once
  LvDriverDrag(16, 27, 6, 23, 5);
  LvDriverPump(nullptr);
  EXPECT_EQ(LvGetMessageBoxCount(), 2);
  EXPECT_EQ(top->Rect().left, 5);
}

TEST_F(MoveFixture, APressOnAGuideDragsTheGuideNotTheLayer) {
  d->Layers()->Guides().push_back(GuideInfo{24 * 32, 0});  // vertical, x = 24
  v->SetShowGuides(TRUE);
  LvDriverDrag(25, 10, 30, 12, 2);
  LvDriverPump(nullptr);
  ASSERT_EQ(d->Layers()->Guides().size(), 1u);
  EXPECT_EQ(d->Layers()->Guides()[0].position, 30 * 32);
  EXPECT_EQ(top->Rect().left, 5);
}

TEST_F(MoveFixture, AMouseMoveSnapsToAGuideAndAKeyMoveDoesNot) {
  d->Layers()->Guides().push_back(GuideInfo{15 * 32, 0});
  v->SetShowGuides(TRUE);
  v->m_snapGuides = 1;
  // dragged by 7 the layer's right edge (9) lands at 16, 1 from the guide, nearer than its
  // left edge (12, 3 away): the right edge snaps onto the guide
  LvDriverDrag(6, 23, 13, 23, 2);
  LvDriverPump(nullptr);
  EXPECT_EQ(top->Rect().right, 15);
  EXPECT_EQ(top->Rect().left, 11);
  LvDriverKeyPress(VK_RIGHT);
  LvDriverPump(nullptr);
  EXPECT_EQ(top->Rect().left, 12);
}

TEST_F(MoveFixture, TheContextMenuListsTheLayersUnderThePointer) {
  // image (21, 21) lies in the second layer and the background: window (21, 8)
  static std::vector<std::string> items;
  LVMENUCHOOSER old = LvSetMenuChooser(
      [](HMENU menu, UINT, int, int, HWND, void *) -> UINT {
        items.clear();
        for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
          char text[64] = "";
          ::GetMenuStringA(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
          items.push_back(text);
        }
        return 0;
      },
      nullptr);
  second->SetName("second");
  d->Layers()->GetLayerAt(0)->SetName("background");
  ::SendMessageA(v->m_hWnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(21, 8));
  EXPECT_EQ(items, (std::vector<std::string>{"second", "background"}));
  EXPECT_EQ(d->GetActiveLayer(), top);  // nothing chosen
  LvSetMenuChooser(old, nullptr);
  // a scripted choice: command n activates the layer at position n - 1
  LvScriptMenuChoice(1);
  ::SendMessageA(v->m_hWnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(21, 8));
  EXPECT_EQ(d->GetActiveLayer(), d->Layers()->GetLayerAt(0));
  LvScriptMenuChoice(2);
  ::SendMessageA(v->m_hWnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(21, 8));
  EXPECT_EQ(d->GetActiveLayer(), second);
  // no menu with a painting tool current, nor while the left button drags (a stroke, a
  // selection's outline): the menu's loop would take the drag's release
  old = LvSetMenuChooser(
      [](HMENU, UINT, int, int, HWND, void *) -> UINT {
        items.push_back("menu");
        return 1;
      },
      nullptr);
  struct {
    const char *name;
    BOOL brush;
    WPARAM keys;
  } cases[] = {{"a painting tool current", TRUE, MK_RBUTTON}, {"the left button down", FALSE, MK_RBUTTON | MK_LBUTTON}};
  for (auto &c : cases) {
    items.clear();
    viewHost.brush = c.brush;
    ::SendMessageA(v->m_hWnd, WM_RBUTTONDOWN, c.keys, MAKELPARAM(21, 8));
    EXPECT_TRUE(items.empty()) << c.name;
    EXPECT_EQ(d->GetActiveLayer(), second) << c.name;
  }
  viewHost.brush = FALSE;
  ::SendMessageA(v->m_hWnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(21, 8));
  EXPECT_EQ(items, std::vector<std::string>{"menu"});
  EXPECT_EQ(d->GetActiveLayer(), d->Layers()->GetLayerAt(0));
  LvSetMenuChooser(old, nullptr);
}
